// The saucer's clock.
#include "pilotsaucer.h"

#include <algorithm>

#include "rules/saucer.h"

namespace pilot {

using rules::ASTEROID_HIT_STEPS;
using rules::SAUCER_ENTRY_FIRST;
using rules::SAUCER_ENTRY_WAVE;
using rules::SAUCER_LIMIT_MAX;
using rules::SAUCER_RELOAD_START;
using rules::SAUCER_STEP_MASK;

namespace {
const int COUNTER_PERIOD = rules::SAUCER_TURN_MASK + 1;  // the frame counter & 127
}  // namespace

// A game's start is itself a known event, so both halves of the clock are known at once. The first
// assignment also puts the limit and the two tallies back to their defaults.
void SaucerClock::reset() {
    *this = SaucerClock();
    countKnown = true;
    hitKnown = true;
    countdown = SAUCER_ENTRY_FIRST;
    hitTimer = 0;
    reload = SAUCER_RELOAD_START;
}

bool SaucerClock::comes(int count) const {
    return rules::SaucerComes(hitTimer, limit, count);
}

bool SaucerClock::pass(const SaucerPass& p) {
    // The wave was built at the end of the pass before, so its countdown and raised limit must
    // stand before this pass's step uses them.
    if (p.waveBefore) {
        countdown = SAUCER_ENTRY_WAVE;
        countKnown = true;
        limit = std::min(limit + 1, SAUCER_LIMIT_MAX);
    }
    bool agrees = true;
    if (p.step && p.shipAlive && !p.slotUsed) {
        // The step runs on an unknown clock too, but its result is compared with the screen only
        // once both halves are known.
        const bool comesNow = rules::SaucerEntryStep(countdown, hitTimer, limit, p.count);
        if (known() && comesNow != p.entered) {
            agrees = false;
        }
        if (known() && p.entered && comesNow) {
            ++checked;
        }
    } else if (p.entered) {
        agrees = false;  // no step here by the clock's counter
    }
    if (p.entered) {
        // Must come before the slotFreed case below, which starts the next countdown from this
        // value.
        reload = rules::ReloadAfterEntry(reload);
    }
    if (!agrees) {
        ++missed;
        // Only the countdown is given up; the hit timer stays. The next wave or freed slot sets
        // the countdown again and makes the clock known.
        countKnown = false;
    }
    // Set after the step, so a hit in this pass first counts at the next one.
    if (p.asteroidHit) {
        hitTimer = ASTEROID_HIT_STEPS;
        hitKnown = true;
    }
    if (p.slotFreed) {
        countdown = reload;
        countKnown = true;
    }
    return agrees;
}

// Plays the steps forward on copies of the countdown and timer, leaving the clock as it is. The
// counter wraps at 128: from 126, f = 2 gives 0, which is a step.
int SaucerClock::framesToEntry(int counter, int count, int horizon) const {
    if (!known() || counter < 0) {
        return -1;
    }
    int left = countdown;
    int timer = hitTimer;
    for (int f = 1; f <= horizon; ++f) {
        if (((counter + f) % COUNTER_PERIOD & SAUCER_STEP_MASK) != 0) {
            continue;
        }
        // Asteroids are being hit all along: the timer stays up while any are left (the step
        // takes one off).
        if (count > 0) {
            timer = ASTEROID_HIT_STEPS + 1;
        }
        if (rules::SaucerEntryStep(left, timer, limit, count)) {
            return f;
        }
    }
    return -1;
}

}  // namespace pilot
