// The saucer's clock: when the next saucer enters. The game counts the entry down in saucer
// steps while the ship is alive and the slot is free (rules/constants.h has the count); the
// pilot follows the count from what the screen shows, pass by pass, and checks it against
// every entry it sees.
#pragma once

#include "rules/constants.h"

namespace pilot {

// What one pass showed, as far as the saucer's clock goes.
struct SaucerPass {
    bool step = false;         // the frame counter makes it a saucer step
    bool shipAlive = false;    // the ship was in play at the step
    bool slotUsed = false;     // a saucer (or its explosion) held the slot at the step
    int count = 0;             // asteroids before the pass, explosions included
    bool waveBefore = false;   // a wave was built at the end of the pass before
    bool entered = false;      // a saucer entered in this pass
    bool asteroidHit = false;  // an asteroid was hit in this pass
    bool slotFreed = false;    // the saucer left, or its explosion ended, in this pass
};

struct SaucerClock {
    bool countKnown = false;                  // `countdown` follows from an event seen
    bool hitKnown = false;                    // `hitTimer` too
    int countdown = 0;                        // steps
    int hitTimer = 0;                         // steps
    int reload = rules::SAUCER_RELOAD_START;  // the countdown after a saucer is gone
    int limit = rules::SAUCER_LIMIT_FIRST;
    int checked = 0;  // entries foreseen right, for the record
    int missed = 0;   // entries the clock did not foresee, or foresaw wrongly

    void reset();  // a game's start
    bool known() const { return countKnown && hitKnown; }
    // Whether a saucer comes in a step with this count (the count check of the try).
    bool comes(int count) const;
    // One pass; false when what the screen showed contradicts the clock.
    bool pass(const SaucerPass& p);
    // Frames from `counter` (the frame counter & 127 of the pass last taken in) to the pass
    // in which the next saucer enters while the ship stays alive and the count stays
    // `count` with asteroids being hit; -1 when not within `horizon` or not known.
    int framesToEntry(int counter, int count, int horizon) const;
};

}  // namespace pilot
