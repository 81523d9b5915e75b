// The order in which a pass tests what meets what, written once for the game's own state
// (the step) and for the pilot's projection of it (its world): the player's shots from the
// highest slot down, each against the saucer, the ship, then the asteroids; the saucer's
// shots against the ship, then the asteroids; the saucer against the ship, then the
// asteroids; last the ship against the asteroids. What a hit does is the pass's own.
#pragma once

#include "rules/arithmetic.h"
#include "rules/constants.h"

namespace rules {

// `Pass` holds the objects and carries out the hits:
//   int shotSlots(bool player) const;
//   bool shotFlies(bool player, int slot) const; int shotX(..), shotY(..) the same way;
//   bool saucerIntact() const; int saucerX() const, saucerY() const;
//   int saucerValue() const (a shot's reach on it); int saucerBonus() const;
//   bool shipAlive() const; int shipX() const, shipY() const;
//   int asteroidAt(int x, int y, int bonus) const: the asteroid met, or -1;
//   void shotTakesSaucer(int slot); void shotTakesShip(bool player, int slot);
//   void shotTakesAsteroid(bool player, int slot, int asteroid);
//   void saucerMeetsShip(); void saucerMeetsAsteroid(int asteroid);
//   void shipMeetsAsteroid(int asteroid).
template <class Pass>
void ShotMeetsShipOrAsteroid(Pass& p, bool player, int slot) {
    const int x = p.shotX(player, slot);
    const int y = p.shotY(player, slot);
    if (p.shipAlive() && Hits(x, y, p.shipX(), p.shipY(), HIT_SHIP)) {
        p.shotTakesShip(player, slot);
        return;
    }
    const int asteroid = p.asteroidAt(x, y, 0);
    if (asteroid >= 0) {
        p.shotTakesAsteroid(player, slot, asteroid);
    }
}

template <class Pass>
void CollideInGameOrder(Pass& p) {
    const bool player = true;
    for (int i = p.shotSlots(player) - 1; i >= 0; --i) {
        if (!p.shotFlies(player, i)) {
            continue;
        }
        if (p.saucerIntact() && Hits(p.shotX(player, i), p.shotY(player, i), p.saucerX(),
                                     p.saucerY(), p.saucerValue())) {
            p.shotTakesSaucer(i);
            continue;
        }
        ShotMeetsShipOrAsteroid(p, player, i);
    }
    for (int i = p.shotSlots(!player) - 1; i >= 0; --i) {
        if (p.shotFlies(!player, i)) {
            ShotMeetsShipOrAsteroid(p, !player, i);
        }
    }
    if (p.saucerIntact()) {
        const int bonus = p.saucerBonus();
        if (p.shipAlive() &&
            Hits(p.saucerX(), p.saucerY(), p.shipX(), p.shipY(), HIT_SHIP + bonus)) {
            p.saucerMeetsShip();
        } else {
            const int asteroid = p.asteroidAt(p.saucerX(), p.saucerY(), bonus);
            if (asteroid >= 0) {
                p.saucerMeetsAsteroid(asteroid);
            }
        }
    }
    if (p.shipAlive()) {
        const int asteroid = p.asteroidAt(p.shipX(), p.shipY(), BONUS_SHIP);
        if (asteroid >= 0) {
            p.shipMeetsAsteroid(asteroid);
        }
    }
}

}  // namespace rules
