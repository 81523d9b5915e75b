// The saucer's entry count.
#include "rules/saucer.h"

#include "rules/constants.h"

namespace rules {

bool SaucerComes(int hitSteps, int limit, int asteroidCount) {
    return hitSteps == 0 || (asteroidCount >= 1 && asteroidCount <= limit - 1);
}

bool SaucerEntryStep(int& countdown, int& hitSteps, int limit, int asteroidCount) {
    if (hitSteps > 0) {
        --hitSteps;
    }
    if (--countdown > 0) {
        return false;
    }
    countdown = SAUCER_RETRY;
    return SaucerComes(hitSteps, limit, asteroidCount);
}

}  // namespace rules
