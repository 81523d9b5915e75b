// One frame of the game as the pilot predicts it.
#include "pilotworld.h"

#include <algorithm>
#include <cstdlib>

#include "rules/collide.h"
#include "rules/ship.h"

namespace pilot {

using rules::AsteroidHitValue;
using rules::AsteroidPoints;
using rules::BONUS_LARGE_SAUCER;
using rules::BONUS_SHIP;
using rules::BONUS_SMALL_SAUCER;
using rules::FIELD_X;
using rules::FIELD_Y;
using rules::HighByte;
using rules::HIT_LARGE_SAUCER;
using rules::HIT_RANGE;
using rules::HIT_SHIP;
using rules::HIT_SMALL_SAUCER;
using rules::Hits;
using rules::POINTS_LARGE_SAUCER;
using rules::POINTS_SMALL_SAUCER;
using rules::SHOT_SLOTS;
using rules::Wrap;
namespace keys = rules::keys;

namespace {

// A shot with 2 frames left moves in two calls, and the third frees its slot without moving it. It
// thus still takes part in the collisions of the frame in which its count reaches zero.
void MoveShot(ShotState& shot) {
    if (!shot.used) {
        return;
    }
    if (shot.framesLeft <= 0) {
        shot.used = false;
        return;
    }
    --shot.framesLeft;
    shot.body = Advance(shot.body, 1);
}

int SaucerValue(const SaucerState& saucer) {
    return saucer.small ? HIT_SMALL_SAUCER : HIT_LARGE_SAUCER;
}

int SaucerBonus(const SaucerState& saucer) {
    return saucer.small ? BONUS_SMALL_SAUCER : BONUS_LARGE_SAUCER;
}

// The first intact asteroid within reach of (x, y) for an object with this bonus, or -1.
// `intact` has a bit for each asteroid alive and born: most of the list is neither.
int AsteroidAt(const World& w, std::uint64_t intact, int x, int y, int bonus) {
    // Clearing the lowest set bit each round visits the asteroids by rising index, so where
    // several are in reach the lowest index wins, not the nearest. With no bit set the result is
    // -1.
    for (std::uint64_t left = intact; left != 0; left &= left - 1) {
        const int i = rules::LowestSetBit(left);
        const AsteroidState& r = w.asteroids[i];
        // Whatever the size, nothing is hit from HIT_RANGE on: the far asteroids are passed over
        // before their value is looked up. An asteroid whose place is not known to the unit is hit
        // only where it surely is, and reaches the ship wherever it may be.
        if (std::abs(r.body.x - x) >= HIT_RANGE || std::abs(r.body.y - y) >= HIT_RANGE) {
            continue;
        }
        // With a margin of 2, the reach grows by 2 for the ship and shrinks by 2 for any other
        // bonus.
        const int reach =
            AsteroidHitValue(r.size) + bonus + (bonus == BONUS_SHIP ? r.margin : -r.margin);
        if (Hits(x, y, r.body.x, r.body.y, reach)) {
            return i;
        }
    }
    return -1;
}

// What meets what, in the game's order (rules/collide.h), on the world's estimates: the
// saucer's shots are the tracked ones, an asteroid still to come meets nothing.
struct WorldCollisions {
    World& w;
    StepEvents& events;
    // A working copy of the mask, kept in step with the asteroids' alive flags so that an asteroid
    // hit early in the pass is not found again later in it.
    std::uint64_t intact;

    // The world is held by reference, so even this const method hands out a shot that can be
    // changed; the shotTakes methods free slots through it.
    ShotState& shot(bool player, int i) const { return player ? w.shots[i] : w.saucerShots[i]; }
    int shotSlots(bool player) const { return player ? SHOT_SLOTS : TRACKED_SAUCER_SHOTS; }
    bool shotFlies(bool player, int i) const { return shot(player, i).used; }
    int shotX(bool player, int i) const { return shot(player, i).body.x; }
    int shotY(bool player, int i) const { return shot(player, i).body.y; }
    bool saucerIntact() const { return w.saucer.present; }
    int saucerX() const { return w.saucer.body.x; }
    int saucerY() const { return w.saucer.body.y; }
    int saucerValue() const { return SaucerValue(w.saucer); }
    int saucerBonus() const { return SaucerBonus(w.saucer); }
    bool shipAlive() const { return w.ship.alive; }
    int shipX() const { return w.ship.x; }
    int shipY() const { return w.ship.y; }
    int asteroidAt(int x, int y, int bonus) const { return AsteroidAt(w, intact, x, y, bonus); }
    // Clears both the flag and the mask bit, which have to change together. The order list stops
    // at MAX_HITS entries, while asteroidsHit goes on counting.
    void hitAsteroid(int index, bool byPlayer) {
        w.asteroids[index].alive = false;
        intact &= ~(std::uint64_t{1} << index);
        if (events.hitCount < StepEvents::MAX_HITS) {
            events.hitOrder[events.hitCount++] = index;
        }
        ++events.asteroidsHit;
        if (byPlayer) {
            events.points += AsteroidPoints(w.asteroids[index].size);
        }
    }
    void shipHitBy(int what) {
        w.ship.alive = false;
        events.shipHit = true;
        events.shipHitBy = what;
    }
    // Of the ways the saucer can be lost, this one alone sets saucerShot and scores its points.
    void shotTakesSaucer(int i) {
        w.shots[i].used = false;
        w.saucer.present = false;
        events.saucerHit = true;
        events.saucerShot = true;
        events.shotTook[i] = StepEvents::SHOT_TOOK_SAUCER;
        events.points += w.saucer.small ? POINTS_SMALL_SAUCER : POINTS_LARGE_SAUCER;
    }
    void shotTakesShip(bool player, int i) {
        shot(player, i).used = false;
        shipHitBy(player ? HIT_BY_OWN_SHOT : HIT_BY_SAUCER_SHOT);
    }
    // Either side's shot is used up, but only the player's are credited. The asteroid is stored as
    // its index plus one, so asteroid 0 gives 1 and stays distinct from 0.
    void shotTakesAsteroid(bool player, int i, int asteroid) {
        shot(player, i).used = false;
        hitAsteroid(asteroid, player);
        if (player) {
            events.asteroidsShot |= std::uint64_t{1} << asteroid;
            events.shotTook[i] = asteroid + 1;
        }
    }
    void saucerMeetsShip() {
        shipHitBy(HIT_BY_SAUCER);
        w.saucer.present = false;
        events.saucerHit = true;
    }
    // Passing false keeps the asteroid's points from being scored.
    void saucerMeetsAsteroid(int asteroid) {
        hitAsteroid(asteroid, false);
        w.saucer.present = false;
    }
    // The asteroid's points count here although the ship is lost. The ship's killer is recorded as
    // the plain asteroid index, in the same field that otherwise takes the HIT_BY_ values.
    void shipMeetsAsteroid(int asteroid) {
        hitAsteroid(asteroid, true);
        shipHitBy(asteroid);
    }
};

}  // namespace

// Advances the world by one frame in place: the ship's keys first, then every movement, then the
// collisions on the new places. Reordering these steps would shift the predicted hits against the
// game's.
StepEvents StepWorld(World& w, std::uint8_t keysHeld) {
    StepEvents events;
    // Counted up before anything else, so shot life, thrust parity and birth frames below all
    // refer to the frame being entered.
    ++w.frame;
    const bool fire = (keysHeld & rules::keys::FIRE) != 0;
    // Only a fresh press fires; a held key does not. The key's state is remembered even without a
    // ship, so a press made then is not fresh in the next frame.
    const bool fireEdge = fire && !w.previousFire;
    w.previousFire = fire;

    ShipState& ship = w.ship;
    if (ship.alive) {
        ship.direction = rules::Turn(ship.direction, keysHeld);
        // A jump takes the ship out of the prediction without reporting a hit. It also rules out
        // firing and thrust in the same frame, though the turn has been made already.
        if ((keysHeld & rules::keys::HYPERSPACE) != 0) {
            ship.alive = false;
            ship.vx = ship.vy = 0;
        } else {
            if (fireEdge) {
                // Slots are filled from the top. When all are in use, no shot leaves and the press
                // is spent. The shot starts from the ship's new direction, but from its place and
                // velocity before this frame's thrust and movement.
                for (int i = SHOT_SLOTS - 1; i >= 0; --i) {
                    if (!w.shots[i].used) {
                        const rules::Shot s = rules::ShotFrom(ship.x, ship.y, HighByte(ship.vx),
                                                              HighByte(ship.vy), ship.direction);
                        ShotState& shot = w.shots[i];
                        shot.used = true;
                        shot.body = Body{s.x, s.y, s.vx, s.vy};
                        // The loop below moves the new shot in this same frame, so its life
                        // includes the frame of firing.
                        shot.framesLeft = w.shotLifeAt(w.frame);
                        break;
                    }
                }
            }
            // Velocity changes only every other frame: parity 0 means the even ones. The call is
            // made with the key up as well, passing false.
            if ((w.frame & 1) == w.thrustParity) {
                rules::ApplyThrust(ship.vx, ship.vy, ship.direction,
                                   (keysHeld & rules::keys::THRUST) != 0);
            }
        }
    }

    for (int i = SHOT_SLOTS - 1; i >= 0; --i) {
        MoveShot(w.shots[i]);
    }
    for (ShotState& shot : w.saucerShots) {
        MoveShot(shot);
    }
    if (w.saucer.present) {
        w.saucer.body.x += w.saucer.body.vx;
        // The saucer is gone once it passes either side edge, whereas its height wraps round the
        // field.
        if (w.saucer.body.x < 0 || w.saucer.body.x >= FIELD_X) {
            w.saucer.present = false;
        }
        w.saucer.body.y = Wrap(w.saucer.body.y + w.saucer.body.vy, FIELD_Y);
    }
    if (ship.alive) {
        rules::MoveShip(ship.x, ship.y, ship.vx, ship.vy);
    }
    static_assert(MAX_ASTEROIDS <= 64, "the intact asteroids are bits of 64");
    std::uint64_t intact = 0;
    for (int i = 0; i < w.asteroidCount; ++i) {
        AsteroidState& r = w.asteroids[i];
        if (r.alive) {
            // An asteroid still to be born moves too, so its body must be stored as though it were
            // already drifting. With a birth frame of 50, it moves in frame 49 without a bit and
            // can first be hit in frame 50.
            r.body = Advance(r.body, 1);
            intact |= w.frame >= r.bornFrame ? std::uint64_t{1} << i : 0;
        }
    }

    WorldCollisions collisions{w, events, intact};
    rules::CollideInGameOrder(collisions);
    return events;
}

// True when the shot hits in this frame, and not the frame before, at every place the asteroid may
// have. With no uncertainty it returns true without testing, so the caller must already have found
// the hit at the estimated place.
bool SureHit(const Body& shot, const AsteroidState& asteroid) {
    // Each axis takes the larger of the two uncertainties, not their sum.
    const int ox = std::max(asteroid.offsetX, asteroid.margin);
    const int oy = std::max(asteroid.offsetY, asteroid.margin);
    if (ox == 0 && oy == 0) {
        return true;
    }
    // Bounds the search below, which grows with both offsets: 2 and 1 give 5 by 3, or 15 places,
    // each tested in two frames. Anything wider counts as not sure.
    if (ox > MAX_SURE_OFFSET || oy > MAX_SURE_OFFSET) {
        return false;
    }
    const int value = AsteroidHitValue(asteroid.size);
    const Body shotBefore = Advance(shot, -1);
    const Body asteroidBefore = Advance(asteroid.body, -1);
    for (int dx = -ox; dx <= ox; ++dx) {
        for (int dy = -oy; dy <= oy; ++dy) {
            const bool now = Hits(shot.x, shot.y, Wrap(asteroid.body.x + dx, FIELD_X),
                                  Wrap(asteroid.body.y + dy, FIELD_Y), value);
            const bool before =
                Hits(shotBefore.x, shotBefore.y, Wrap(asteroidBefore.x + dx, FIELD_X),
                     Wrap(asteroidBefore.y + dy, FIELD_Y), value);
            // A single place that is missed now, or was already hit a frame earlier, is enough to
            // refuse: the hit's frame would then depend on where the asteroid really is.
            if (!now || before) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace pilot
