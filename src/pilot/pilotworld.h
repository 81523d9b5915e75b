// The pilot's world (`World`): the game's state as the pilot sees it, stepped forward one frame at
// a time by one function of the keys, with the game's order of control, motion and collisions. No
// clock and no I/O; the model fills a World, the plan and the tests step it.
#pragma once

#include <cstdint>

#include "rules/arithmetic.h"
#include "rules/constants.h"
#include "rules/generator.h"
#include "rules/ship.h"

namespace pilot {

// The shortest signed difference a - b on a wrapping axis, for the pilot's distances; a tie
// at half the period counts forward (the game's own reckoning is rules::ShortestWay).
inline int WrapDelta(int a, int b, int period) {
    int d = rules::Wrap(a - b, period);
    return d > period / 2 ? d - period : d;
}

// A body that moves by whole internal units per frame and wraps on both axes.
struct Body {
    int x = 0, y = 0;    // internal units
    int vx = 0, vy = 0;  // internal units per frame
};

inline Body Advance(const Body& b, int frames) {
    Body out = b;
    out.x = rules::Wrap(b.x + b.vx * frames, rules::FIELD_X);
    out.y = rules::Wrap(b.y + b.vy * frames, rules::FIELD_Y);
    return out;
}

const int MAX_ASTEROIDS = 40;
const int TRACKED_SAUCER_SHOTS = 8;  // saucer shots as tracked from the screen

struct AsteroidState {
    Body body;
    int size = rules::SIZE_LARGE;
    int id = 0;      // the model's track identity
    int spread = 0;  // internal units per frame: the range of velocities the screen allows
    bool alive = false;
    int bornFrame = 0;  // an asteroid still to come (the next wave) can be hit from this frame on
    int margin = 0;     // internal units its place may be off by on one axis
    // Internal units its place may be off by either way, across and up, where the screen's
    // steps cannot tell the offsets apart (an even velocity never shows the lowest bit).
    int offsetX = 0, offsetY = 0;
};

struct ShotState {
    Body body;
    bool used = false;
    int framesLeft = 0;  // frames it will still be drawn, this one included
};

struct ShipState {
    int x = rules::SHIP_START_X, y = rules::SHIP_START_Y;  // internal units
    int vx = 0, vy = 0;                                    // signed 8.8 internal units per frame
    int direction = 0;                                     // 0 .. 255, 0 = +x, 64 = +y
    bool alive = false;
};

struct SaucerState {
    Body body;
    bool present = false;
    bool small = false;
};

struct World {
    int frame = 0;         // frame number of this state
    int thrustParity = 0;  // thrust and friction act in the frames with (frame & 1) equal to it
    bool previousFire = false;
    int shotLife = rules::SHOT_LIFE_MIN;  // frames a new shot is drawn
    int shotLifeByPhase[rules::SHOT_LIFE_PHASES] =
        {};  // by its first frame & 3 where known, else 0
    int shotLifeAt(int firstFrame) const {
        const int known = shotLifeByPhase[firstFrame & (rules::SHOT_LIFE_PHASES - 1)];
        return known > 0 ? known : shotLife;
    }
    ShipState ship;
    ShotState shots[rules::SHOT_SLOTS];
    ShotState saucerShots[TRACKED_SAUCER_SHOTS];
    SaucerState saucer;
    int asteroidCount = 0;
    AsteroidState asteroids[MAX_ASTEROIDS];
};

const int HIT_BY_NOTHING = -1;
const int HIT_BY_SAUCER = -2;
const int HIT_BY_SAUCER_SHOT = -3;
const int HIT_BY_OWN_SHOT = -4;

// What one frame's collisions did.
struct StepEvents {
    int points = 0;
    int asteroidsHit = 0;
    std::uint64_t asteroidsShot = 0;  // bit per asteroid index hit by a player shot
    bool saucerHit = false;
    bool saucerShot = false;  // by a player shot
    bool shipHit = false;
    int shipHitBy = HIT_BY_NOTHING;  // an asteroid index or one of the HIT_BY_ codes
    // Every asteroid hit, by anything, in the order of the collisions (the order its fragments
    // are made in).
    static const int MAX_HITS = rules::SHOT_SLOTS + TRACKED_SAUCER_SHOTS + 2;
    int hitOrder[MAX_HITS] = {};
    int hitCount = 0;
    // What each player shot took in this frame, by slot: 1 + the asteroid's index,
    // SHOT_TOOK_SAUCER, or 0 for nothing.
    static const int SHOT_TOOK_SAUCER = -1;
    int shotTook[rules::SHOT_SLOTS] = {};
};

// One frame of the game with `keys` held: rotation, hyperspace (the ship leaves), fire on a
// press edge into the highest free slot, thrust and friction; then shots, saucer and asteroids
// move; then the collisions. A hit asteroid vanishes: its fragments are random.
StepEvents StepWorld(World& world, std::uint8_t keys);

// An asteroid's place known to no more than this either way (internal units) is too loose for
// SureHit to weigh.
const int MAX_SURE_OFFSET = 4;

// Whether a shot that meets `asteroid` in this frame (both after their moves) would meet it in
// this frame wherever within its offsets the asteroid is: in every place now and in none the frame
// before. Where it is not sure the split may come a frame sooner or later, after another idle
// call, and its fragments are others.
bool SureHit(const Body& shot, const AsteroidState& asteroid);

}  // namespace pilot
