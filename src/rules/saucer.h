// The saucer's entry as the game counts it, in saucer steps (every 4th frame) while its slot
// is free and, in a game, the ship is alive.
#pragma once

namespace rules {

// Whether a try brings a saucer: always, unless an asteroid was hit within the last 80 steps
// (`hitSteps` not 0) and the asteroid count, explosions included, is outside 1 .. limit - 1.
bool SaucerComes(int hitSteps, int limit, int asteroidCount);

// The reload value (the entry countdown after a saucer is gone) once one more has entered.
int ReloadAfterEntry(int reload);

// One step: the recent-hit timer runs down, and at the countdown's end the saucer tries, and
// tries again 18 steps on. True when a saucer enters in this step.
bool SaucerEntryStep(int& countdown, int& hitSteps, int limit, int asteroidCount);

}  // namespace rules
