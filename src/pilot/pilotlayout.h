// The layout of courses: where each asteroid, the saucer, its shots and the ship coasting will be
// in every frame the plan looks ahead, laid out once a turn, and what the plan asks of it: the
// first target a shot hits, and the frame the ship is hit in on a course of keys.
#pragma once

#include <climits>
#include <cstdint>

#include "pilotworld.h"
#include "rules/arithmetic.h"
#include "rules/constants.h"
#include "rules/generator.h"
#include "rules/ship.h"

namespace pilot {
namespace plan {

const int HORIZON = 150;  // frames ahead for which the courses are laid out
const int NO_HIT = INT_MAX;
const int NO_TARGET = -2;  // a shot result or skipped target: none
// The field cut into columns and rows of this many internal units for the asteroids' reach: a
// shot is tested only against the asteroids whose hit box covers its column and its row.
const int CELL_SHIFT = 8;
const int CELL_COLUMNS = rules::FIELD_X >> CELL_SHIFT;
const int CELL_ROWS = rules::FIELD_Y >> CELL_SHIFT;
static_assert(MAX_ASTEROIDS <= 64, "the cells hold a bit per asteroid in 64 bits");

// Large (about 150 kB) and rebuilt every turn: its owner keeps one and lays it out anew, so
// that a turn allocates nothing. Filled only as far as `count`, `saucerShotCount` and `marked` say.
struct Layout {
    int base = 0;  // frame of index 0
    int count = 0;
    int value[MAX_ASTEROIDS];
    int spread[MAX_ASTEROIDS];  // velocity range of an asteroid whose motion is not exact yet
    int born[MAX_ASTEROIDS];    // index from which an asteroid still to come can be hit
    int margin[MAX_ASTEROIDS];  // internal units an asteroid still to come may be off by
    int spreadShift = 0;        // the reach a spread costs, as a shift
    bool usable[MAX_ASTEROIDS];
    // An asteroid a shot in flight takes is still in the way of others until then: a shot that
    // meets it first is lost on it, and the one in flight misses.
    bool blocks[MAX_ASTEROIDS];
    // Marked in the frames before `marked` only: the shots weighed in a turn seldom fly
    // through all of them.
    int marked = 0;
    // What a shot in flight looks up in every frame, side by side: its loop walks the frames
    // with one pointer.
    struct Frame {
        // Bit per asteroid whose hit box (of its reach) covers the column or the row.
        std::uint64_t columnAsteroids[CELL_COLUMNS];
        std::uint64_t rowAsteroids[CELL_ROWS];
        int x[MAX_ASTEROIDS], y[MAX_ASTEROIDS];  // the asteroids
        int reach[MAX_ASTEROIDS];  // a shot's hit value on the asteroid; 0 where none counts
    };
    Frame frames[HORIZON];
    // The saucer's frames apart: a shot looks at them in every frame, and they take few lines.
    bool saucer[HORIZON];
    int sx[HORIZON], sy[HORIZON];
    int saucerValue = 0;
    int saucerBonus = 0;
    int claimFrame[MAX_ASTEROIDS];  // frame a shot in flight takes the asteroid; NO_HIT if none
    int saucerClaimFrame = 0;
    ShipState ship[HORIZON];  // the ship coasting: after the frame of each index
    int saucerShotCount = 0;
    int ex[HORIZON][TRACKED_SAUCER_SHOTS];
    int ey[HORIZON][TRACKED_SAUCER_SHOTS];
    int saucerShotLast[TRACKED_SAUCER_SHOTS];   // last frame the shot flies
    int saucerShotFirst[TRACKED_SAUCER_SHOTS];  // first frame it flies (a shot still to be fired)
};

// The courses from frame `base` on. The claims (claimFrame, saucerClaimFrame) are the shots
// in flight's, set before.
// The asteroids of `world`; those whose bit is set in `claimed` are a shot in flight's.
void LayAsteroids(Layout& layout, const World& world, std::uint64_t claimed, int base,
                  int spreadShift);
// The saucer on the field, unless a shot in flight takes it.
void LaySaucer(Layout& layout, const SaucerState& saucer, bool claimed);
// The next saucer instead, foretold to enter in `entryFrame`; `counter` is the game's frame
// counter in frame `now`.
void LayEnteringSaucer(Layout& layout, const rules::SaucerEntryDraw& entry, int entryFrame,
                       int counter, int now);
// The ship coasting from its state in frame `base` on.
void LayShipCoasting(Layout& layout, const ShipState& ship, int thrustParity);
// The saucer's shots in flight.
void LaySaucerShots(Layout& layout, const ShotState (&shots)[TRACKED_SAUCER_SHOTS]);

struct ShotResult {
    int target = NO_TARGET;  // asteroid index, -1 the saucer, or none
    int hitFrame = NO_HIT;
    int fireFrame = 0;
};

// The first target but `skip` (an asteroid index, -1 the saucer) that a shot leaving in
// `fireFrame` with `direction` hits, in `lastHit` at the latest (a later hit counts as none).
ShotResult Evaluate(Layout& layout, const ShipState& ship, int direction, int fireFrame, int life,
                    int skip = NO_TARGET, int lastHit = NO_HIT);

// The frame the ship is hit in when it holds `plan[t]` in frame `layout.base + 1 + t` (and
// nothing after the plan), or NO_HIT within `frames`.
int ShipHitFrame(const Layout& layout, ShipState ship, int thrustParity, const std::uint8_t* plan,
                 int planLength, int frames);

// The place of a shot's target in the frame it hits.
void HitPoint(const Layout& layout, const ShotResult& r, int& x, int& y);

}  // namespace plan
}  // namespace pilot
