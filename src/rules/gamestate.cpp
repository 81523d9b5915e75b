// The game's state: its queries and the emptying of slots.
#include "rules/gamestate.h"

namespace rules {

int GameState::asteroidCount() const {
    int n = 0;
    for (const Asteroid& a : objects.asteroids) {
        n += a.used ? 1 : 0;
    }
    return n;
}

void FreeAsteroid(Asteroid& a) {
    a.used = false;
    a.explosion = 0;
    a.vx = a.vy = 0;
}

void FreeSaucer(Saucer& s) {
    s.used = false;
    s.small = false;
    s.explosion = 0;
    s.vx = s.vy = 0;
    s.fireSteps = 0;
}

}  // namespace rules
