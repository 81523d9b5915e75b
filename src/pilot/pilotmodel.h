// The model: what the pilot knows of the game from the screen alone. Positions in internal
// units and exact velocities recovered from the frames where screen coordinates step, the
// ship's exact direction byte, its own shots from the keys it sent, the saucer and its
// shots, and the delay between a key and its first sight on the screen.
#pragma once

#include <cstdint>
#include <vector>

#include "pilotlock.h"
#include "pilotsaucer.h"
#include "pilotworld.h"
#include "rules/constants.h"

class GameStatus;

namespace pilot {

// Motion along one axis from whole screen units: every (velocity, sub-unit offset) pair that
// agrees with all sightings since the first. One pair left means the motion is exact.
class AxisFit {
public:
    static const int V_MAX = 31;  // internal units per frame, either way
    static const int OFFSETS = 8;
    static const int PAIRS = (2 * V_MAX + 1) * OFFSETS;
    static const int WORDS = (PAIRS + 63) / 64;

    // First sighting at screen unit `coord` (0-based on this axis) in `frame`.
    void start(int coord, int frame, int period);
    // Keeps the pairs that also give `coord` in `frame`; false (and unchanged) if none does.
    bool observe(int coord, int frame);
    int count() const { return count_; }
    // The velocity is known and every offset left gives the same screen units for ever: the
    // steps of a velocity repeat every 8 frames, and some never tell offsets apart (16 units a
    // frame none at all, 6 units a frame not 0 from 1).
    bool exact() const { return count_ > 0 && vmin_ == vmax_ && lastDt_ >= OFFSETS; }
    int offsetSpread() const { return omax_ - omin_; }
    // Some pair left gives `coord` in `frame`: what observe() would keep, without keeping it.
    bool accepts(int coord, int frame) const;
    // Some pair left has velocity `v`.
    bool allows(int v) const;
    // Keeps only the pairs with velocity `v` (a velocity known from elsewhere); false, and
    // unchanged, if no pair has it.
    bool restrictTo(int v);
    int position(int frame) const;  // internal units, the mean of the pairs (exact if one)
    int velocity() const;           // internal units per frame, the mean of the pairs
    int spread() const { return vmax_ - vmin_; }  // velocity range of the pairs

private:
    void summarize();
    std::uint64_t bits_[WORDS] = {};
    int base_ = 0;  // internal position of sub-unit offset 0 at the first sighting
    int frame0_ = 0;
    int period_ = rules::FIELD_X;
    int count_ = 0;
    long sumV_ = 0, sumO_ = 0;
    int vmin_ = 0, vmax_ = 0;
    int omin_ = 0, omax_ = 0;
    int lastDt_ = 0;  // frames from the first sighting to the last
};

struct AsteroidTrack {
    int id = 0;
    int size = rules::SIZE_LARGE;
    int shape = 0;
    AxisFit x, y;
    int firstFrame = 0;
    int order = 0;  // its place among the asteroids of the last display list (the slot order)
    bool velocityFromLock = false;  // its fits hold only the velocity the generator gave it
    bool lockContradicted = false;  // a sighting ruled that velocity out
    bool exact() const { return x.exact() && y.exact(); }
    Body at(int frame) const;
};

struct OwnShot {
    Body body;           // at `frame`
    int frame = 0;       // last frame it was seen (or predicted)
    int firstFrame = 0;  // first frame it was drawn
    int lastFrame = 0;   // last frame it can be drawn
};

// A shot of the saucer's: its velocity bounded from the whole screen units it stepped
// since its first sighting.
struct SaucerShot {
    int sx = 0, sy = 0;  // last sighting, screen units, y 0-based
    int lastFrame = 0;
    int firstFrame = 0;
    int movedX = 0, movedY = 0;  // screen units moved since the first sighting, unwrapped
    int vxLow = -rules::SHOT_SPEED_LIMIT,
        vxHigh = rules::SHOT_SPEED_LIMIT;  // internal units per frame
    int vyLow = -rules::SHOT_SPEED_LIMIT, vyHigh = rules::SHOT_SPEED_LIMIT;
    bool exact = false;  // its velocity known from the saucer's draw at its birth
    bool moving() const { return lastFrame > firstFrame; }
    int vx() const { return (vxLow + vxHigh) / 2; }
    int vy() const { return (vyLow + vyHigh) / 2; }
};

struct KeyRecord {
    int frame = -1;  // the frame these keys answered
    std::uint8_t keys = 0;
    int tag = -1;  // the ping byte of their key datagram; -1 not known
};

// The echo of a frame datagram: the tag of the newest key datagram the host had.
struct EchoRecord {
    int frame = -1;
    int tag = -1;
};

// The direction bytes (bit set over 0 .. 255) that the game draws with the ship vectors
// whose difference is (dx, dy); empty for a view no direction gives.
struct DirectionSet {
    std::uint64_t bits[4] = {};
    bool has(int d) const { return ((bits[d >> 6] >> (d & 63)) & 1) != 0; }
    void add(int d) { bits[d >> 6] |= std::uint64_t{1} << (d & 63); }
    int count() const;
    int first() const;  // -1 if empty
    bool empty() const { return count() == 0; }
};
DirectionSet DirectionsOfView(int dx, int dy);
// The view (difference of the two long ship vectors) the game draws for a direction byte.
void ViewOfDirection(int direction, int& dx, int& dy);

class PilotModel {
public:
    static const int MIN_DELAY = 1;
    static const int MAX_DELAY = 3;
    static const int DEFAULT_DELAY = 2;  // the game's frame cycle

    // Starts a game: nothing known but the rules.
    void reset();
    // Takes in the newest decoded frame; `status.frameno` is its frame number, unless
    // `frameNumber` gives it.
    void update(const GameStatus& status);
    void update(const GameStatus& status, int frameNumber);
    // The keys sent in answer to the frame last taken in, and their datagram's tag (-1 not
    // known).
    void answered(std::uint8_t keys, int tag = -1);

    // Frames between the answer to a frame and its first sight on the screen.
    int delay() const { return delay_; }
    // The keys the game holds in `frame`, as far as they are sent already: the keys of the
    // datagram the host echoed for that frame's pass where its echo has come and names one
    // of the answers (a lost datagram leaves the game on the keys before it), else the
    // answer `delay` frames before.
    std::uint8_t keysInEffect(int frame) const;
    // The world as it is now (frame of the last update), for the prediction.
    World world() const;

    int frame = 0;  // the last frame taken in
    bool shipPresent = false;
    ShipState ship;               // position exact while it has not thrust
    bool directionKnown = false;  // ship.direction is exact
    bool saucerPresent = false;
    bool saucerSmall = false;
    AxisFit saucerX, saucerY;
    std::vector<AsteroidTrack> asteroids;
    std::vector<OwnShot> ownShots;
    std::vector<SaucerShot> saucerShots;
    int thrustParity = 0;  // frames with (frame & 1) equal to it apply thrust and friction
    int shotLifeMin = rules::SHOT_LIFE_MIN;  // frames a shot is drawn, as seen
    int shotLifeMax = rules::SHOT_LIFE_MAX;
    // A shot's life hangs on the frame it is fired in, by the game's 4-frame count-down: the
    // life seen of a shot that expired, by its first frame & 3 (0 while none was seen).
    // Learned anew each game, whose frame counter may stand otherwise against the numbers.
    int shotLifeByPhase[rules::SHOT_LIFE_PHASES] = {};
    int framesWithoutShip = 0;
    // Asteroids in the game's count: those in flight and those still exploding.
    int asteroidCount() const;
    // The last frame each asteroid explosion in view is drawn.
    const std::vector<int>& explosionEnds() const { return explosionEnds_; }
    GeneratorLock lock;   // the game's random generator, as far as the screen tells it
    bool useLock = true;  // take the generator's word for fragments and waves
    int lives = 0;        // reserve-ship icons in the last frame
    int score = 0;        // the game's score in the last frame, below 100 000
    // The first frame with no asteroid left, explosions included (the wave timer starts in
    // it); -1 while asteroids are about.
    int asteroidsGoneFrame = -1;
    int wavesSeen = 0;  // waves begun in this game
    // The next wave as the locked generator will build it, each asteroid where and when it is
    // first drawn; empty without a lock or while a saucer may hold the wave back.
    std::vector<AsteroidState> comingWave;
    SaucerClock saucerClock;  // when the next saucer enters

private:
    void takeEcho(std::uint8_t tag);
    void updateShip(const GameStatus& status);
    void updateDirection(const GameStatus& status);
    void updateAsteroids(const GameStatus& status);
    void updateShots(const GameStatus& status);
    void updateSaucer(const GameStatus& status);
    void addFiredShots();
    void updateLock(const GameStatus& status);
    void parentFragments(LockFrame& f) const;
    void predictWave();
    void updateSaucerClock();

    KeyRecord keys_[256];
    EchoRecord echoes_[256];
    std::uint32_t echoesKept_ = 0;            // by frame % 32: the echo named the answer before
    int echoCount_ = 0;                       // bits set in echoesKept_
    DirectionSet hypotheses_[MAX_DELAY + 1];  // direction bytes, per delay hypothesis
    bool hypothesisValid_[MAX_DELAY + 1] = {};
    int delay_ = DEFAULT_DELAY;
    int previousFrame_ = 0;
    bool previousShipPresent_ = false;
    int nextAsteroidId_ = 1;
    ShipState shipBefore_;     // the ship as it was in the frame before the last
    ShipState parityShip_[2];  // the ship integrated under either thrust parity
    int parityMisses_[2] = {};
    // This frame's new tracks (display order) and the tracks that were not seen again.
    std::vector<int> born_;
    std::vector<AsteroidTrack> vanished_;
    int previousAsteroidCount_ = 0;
    int lastExplosionFrame_ = -1;     // the last frame an asteroid's explosion is drawn
    std::vector<int> explosionEnds_;  // the last frame of each asteroid explosion in view
    int saucerGoneFrame_ = -1;        // the last frame a saucer was drawn intact
    std::vector<int> waveIds_;        // the tracks the coming wave's asteroids will be
    int previousExplosions_ = -1;     // -1: no frame before
    int livesBefore_[2] = {};         // icons one and two frames ago
    bool saucerBefore_ = false;
    int saucerSyBefore_ = 0;
    int saucerShotsBefore_ = 0;
    bool saucerShotBorn_ = false;
    int countBefore_ = 0;       // asteroids in the frame before
    int saucerFreeFrame_ = -1;  // the pass the shot saucer's explosion frees its slot
    int saucerLastX_ = 0;       // internal units, in the last frame drawn intact
    int saucerVx_ = 0;
    bool waveThisFrame_ = false;
    bool hyperspaceThisFrame_ = false;
};

}  // namespace pilot
