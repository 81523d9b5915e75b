// The saucer's clock.
#include "pilotsaucer.h"

#include <algorithm>

namespace pilot {

using rules::ASTEROID_HIT_STEPS;
using rules::SAUCER_ENTRY_FIRST;
using rules::SAUCER_ENTRY_WAVE;
using rules::SAUCER_LIMIT_MAX;
using rules::SAUCER_RELOAD_MIN;
using rules::SAUCER_RELOAD_START;
using rules::SAUCER_RELOAD_STEP;
using rules::SAUCER_RETRY;
using rules::SAUCER_STEP_MASK;

namespace {
const int COUNTER_PERIOD = rules::SAUCER_TURN_MASK + 1;  // the frame counter & 127
}  // namespace

void SaucerClock::reset() {
    *this = SaucerClock();
    countKnown = true;
    hitKnown = true;
    countdown = SAUCER_ENTRY_FIRST;
    hitTimer = 0;
    reload = SAUCER_RELOAD_START;
}

bool SaucerClock::comes(int count) const {
    return hitTimer == 0 || (count >= 1 && count <= limit - 1);
}

bool SaucerClock::pass(const SaucerPass& p) {
    if (p.waveBefore) {
        countdown = SAUCER_ENTRY_WAVE;
        countKnown = true;
        limit = std::min(limit + 1, SAUCER_LIMIT_MAX);
    }
    bool agrees = true;
    if (p.step && p.shipAlive && !p.slotUsed) {
        if (hitTimer > 0) {
            --hitTimer;
        }
        bool comesNow = false;
        if (--countdown <= 0) {
            countdown = SAUCER_RETRY;
            comesNow = comes(p.count);
        }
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
        reload = std::max(reload - SAUCER_RELOAD_STEP, SAUCER_RELOAD_MIN);
    }
    if (!agrees) {
        ++missed;
        countKnown = false;
    }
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
        // Asteroids are being hit all along: the timer stays up while any are left.
        timer = count > 0 ? ASTEROID_HIT_STEPS : std::max(timer - 1, 0);
        if (--left <= 0) {
            left = SAUCER_RETRY;
            if (timer == 0 || (count >= 1 && count <= limit - 1)) {
                return f;
            }
        }
    }
    return -1;
}

}  // namespace pilot
