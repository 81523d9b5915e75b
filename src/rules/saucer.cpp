// The saucer's entry count.
#include "rules/saucer.h"

#include <algorithm>

#include "rules/constants.h"

namespace rules {

bool SaucerComes(int hitSteps, int limit, int asteroidCount) {
    return hitSteps == 0 || (asteroidCount >= 1 && asteroidCount <= limit - 1);
}

int ReloadAfterEntry(int reload) {
    return std::max(reload - SAUCER_RELOAD_STEP, SAUCER_RELOAD_MIN);
}

bool SaucerEntryStep(int& countdown, int& hitSteps, int limit, int asteroidCount) {
    // Runs down before the try, so a timer of 1 reaches 0 here and no longer holds back a saucer
    // due in this same step.
    if (hitSteps > 0) {
        --hitSteps;
    }
    if (--countdown > 0) {
        return false;
    }
    // Set whether or not the try succeeds.
    countdown = SAUCER_RETRY;
    return SaucerComes(hitSteps, limit, asteroidCount);
}

}  // namespace rules
