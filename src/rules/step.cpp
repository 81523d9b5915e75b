// The game's pass, in its order.
#include "rules/step.h"

#include <algorithm>

#include "rules/arithmetic.h"
#include "rules/collide.h"
#include "rules/saucer.h"
#include "rules/ship.h"

namespace rules {

namespace {

// Must not exceed the length of Events::Split::fragments, which destroyAsteroid indexes with the
// same counter.
const int FRAGMENTS = 2;
const int KEPT_LOW_SHIFT =
    3;  // the saucer's Y low byte keeps the old one's top 5 bits, shifted down

// Each step covers about a sixteenth of what is left to 256, so the counter slows as it grows: 160
// goes to 167, 250 to 251. The + 1 keeps it moving once the shift yields 0.
void AdvanceExplosion(int& counter) {
    counter += ((256 - counter) >> 4) + 1;
}

// Returns the highest unused slot, or -1 when all are taken. An exploding asteroid still occupies
// its slot, and the slot found is not reserved: the caller must set used before asking again.
int FreeAsteroidSlot(const Asteroid* asteroids) {
    for (int i = ASTEROID_SLOTS - 1; i >= 0; --i) {
        if (!asteroids[i].used) {
            return i;
        }
    }
    return -1;
}

// The pass as one object with the state, the variant and the events, so the game's routines
// read as the game's and share what they change.
struct PassRun {
    // The caller's state, changed in place; only the events belong to the run and are returned as
    // a copy.
    GameState& s;
    const Variant& v;
    Events events;

    void countDownShots();
    void controlShip(bool fireEdge, std::uint8_t keysHeld);
    void jump();
    void saucerStep();
    void spawnSaucer();
    void saucerFires();
    void moveObjects();
    void moveSaucer();
    void moveShip();
    void moveAsteroids();
    bool centreClear() const;
    void collide();
    int asteroidAt(int x, int y, int bonus) const;
    void destroyShip();
    void destroySaucer(bool byPlayer);
    void destroyAsteroid(int slot, bool byPlayer);
    void addScore(int points);
    void waveStep();
};

// The life is lowered before the test, so a shot with life 1 is freed by the next count. Unused
// slots are left untouched.
void CountDown(Shot* slots, int count) {
    for (int i = 0; i < count; ++i) {
        if (slots[i].used && --slots[i].life <= 0) {
            slots[i].used = false;
        }
    }
}

void MoveShots(Shot* slots, int count) {
    for (int i = count - 1; i >= 0; --i) {
        Shot& shot = slots[i];
        if (shot.used) {
            shot.x = Wrap(shot.x + shot.vx, FIELD_X);
            shot.y = Wrap(shot.y + shot.vy, FIELD_Y);
        }
    }
}

// Takes the highest free slot. With none free it changes nothing and returns false, so the shot is
// lost rather than replacing an older one.
bool FireShot(Shot* slots, int count, int x, int y, int vx, int vy, int direction) {
    for (int i = count - 1; i >= 0; --i) {
        if (!slots[i].used) {
            slots[i] = ShotFrom(x, y, vx, vy, direction);
            return true;
        }
    }
    return false;
}

void PassRun::countDownShots() {
    if ((s.frame & SHOT_COUNT_MASK) != 0) {
        return;
    }
    CountDown(s.objects.shots, SHOT_SLOTS);
    CountDown(s.objects.saucerShots, SAUCER_SHOT_SLOTS);
}

void PassRun::controlShip(bool fireEdge, std::uint8_t keysHeld) {
    Ship& ship = s.objects.ship;
    // Cleared ahead of the early returns, so a ship that is waiting, exploding or jumping does not
    // keep the flag of an earlier pass.
    ship.thrust = false;

    if (s.prepareFrames > 0) {
        // The pass that reaches 0 only places the ship; the return below leaves turning, firing
        // and thrust to the next pass.
        if (--s.prepareFrames == 0) {
            ship.state = ShipState::ALIVE;
            ship.x = SHIP_START_X;
            ship.y = SHIP_START_Y;
            ship.vx = ship.vy = 0;
        }
        return;
    }
    if (ship.state != ShipState::ALIVE) {
        return;
    }

    // Turning comes before firing, so a shot leaves in the direction the ship has after this
    // frame's turn. It inherits the velocity from before this frame's thrust.
    ship.direction = Turn(ship.direction, keysHeld);
    if (fireEdge && FireShot(s.objects.shots, SHOT_SLOTS, ship.x, ship.y, HighByte(ship.vx),
                             HighByte(ship.vy), ship.direction)) {
        events.shotFired = true;
    }
    // Tested after the shot, so fire and hyperspace in one frame still launch a shot from the old
    // position. The return then skips thrust and friction for this pass.
    if ((keysHeld & keys::HYPERSPACE) != 0) {
        jump();
        return;
    }
    const bool thrust = (keysHeld & keys::THRUST) != 0;
    ship.thrust = thrust;
    // The thrust flag is set in every controlled frame, but the velocity changes only in every
    // second one. ApplyThrust is called without the key too, since friction has to act then.
    if ((s.frame & 1) != v.thrustParity) {
        return;
    }
    ApplyThrust(ship.vx, ship.vy, ship.direction, thrust);
}

// Settles the whole jump at the key press: the new position and, from the asteroid count at this
// moment, whether it will fail. moveShip only waits out the countdown and then applies the stored
// result.
void PassRun::jump() {
    Ship& ship = s.objects.ship;
    ship.state = ShipState::HYPERSPACE;
    events.hyperspace = true;
    ship.countdown = HYPERSPACE_FRAMES;
    ship.vx = ship.vy = 0;
    const HyperspaceDraw h = NextHyperspace(s.generator);
    ship.hyperspaceFails = h.dies(s.asteroidCount());
    ship.x = WithHighByte(ship.x, h.xHigh);
    ship.y = WithHighByte(ship.y, h.yHigh);
}

// The saucer's part of a pass, in its steps only: an entry, or steering and a shot.
void PassRun::saucerStep() {
    // The saucer's counters therefore run in steps, not frames: they stand still in every frame
    // that has one of the masked bits set.
    if ((s.frame & SAUCER_STEP_MASK) != 0) {
        return;
    }
    Saucer& saucer = s.objects.saucer;
    const bool shipAlive = s.objects.ship.state == ShipState::ALIVE;
    if (!saucer.used) {
        // During a game no entry is tried while the ship is gone. In attract mode, where there is
        // no ship, saucers may still enter.
        if (s.inGame && !shipAlive) {
            return;
        }
        if (SaucerEntryStep(s.saucerSteps, s.asteroidHitSteps, s.saucerAsteroidLimit,
                            s.asteroidCount())) {
            spawnSaucer();
        }
        return;
    }
    if (saucer.explosion != 0) {
        return;
    }
    // Steering comes before the ship check below, so the saucer goes on changing course, and
    // drawing from the generator, while its shots are held back.
    if ((s.frame & SAUCER_TURN_MASK) == 0) {
        saucer.vy = NextSaucerSteering(s.generator);
    }
    // During a game the shot waits while the ship is gone: exploding, respawning or in
    // hyperspace.
    if (s.inGame && !shipAlive) {
        return;
    }
    // The count freezes while the ship is gone and resumes where it stopped. A value of 1 means a
    // shot at this very step.
    if (--saucer.fireSteps <= 0) {
        saucer.fireSteps = SAUCER_SHOT_STEPS;
        saucerFires();
    }
}

void PassRun::spawnSaucer() {
    // The reload must be updated first: the entry draw below takes the new value, as does the wait
    // after this saucer has gone.
    s.saucerReload = ReloadAfterEntry(s.saucerReload);
    Saucer& saucer = s.objects.saucer;
    const SaucerEntryDraw e = NextSaucerEntry(s.generator, s.saucerReload, s.displayScore());
    // Relies on the freed slot still holding the last saucer's Y. An old low byte of 184, for
    // example, contributes 184 >> 3 = 23 to the new one.
    saucer.y = (e.yHigh << BYTE_SHIFT) | e.yLowTop | ((saucer.y & LOW_BYTE_MASK) >> KEPT_LOW_SHIFT);
    saucer.used = true;
    saucer.explosion = 0;
    saucer.small = e.small;
    // The velocity points inward from the chosen edge. Were the signs swapped, moveSaucer would
    // take the first move for leaving the field and free the saucer in the same pass.
    saucer.x = e.left ? 0 : FIELD_X - 1;
    saucer.vx = e.left ? SAUCER_SPEED : -SAUCER_SPEED;
    saucer.vy = 0;
    const bool firesAtOnce = saucer.small && v.smallSaucerFiresAtOnce;
    // The entry step itself does not fire, so 1 puts the first shot at the next saucer step.
    saucer.fireSteps = firesAtOnce ? 1 : SAUCER_FIRST_SHOT_STEPS;
}

void PassRun::saucerFires() {
    const Saucer& saucer = s.objects.saucer;
    int direction;
    if (saucer.small) {
        const Ship& ship = s.objects.ship;
        // Coarse aim at where the ship is, less the saucer's own drift.
        direction = SmallSaucerAim(ship.x - saucer.x, ship.y - saucer.y, saucer.vx, saucer.vy,
                                   v.smallSaucerAimsAcrossEdges);
        // Both branches take one generator value per shot, which keeps the later random sequence
        // independent of the saucer's size here.
        direction += RandomAimError(s.generator.next(), s.displayScore());
    } else {
        direction = s.generator.next();
    }
    // The mask brings an aim pushed below 0 or past the last direction back into range: -1 becomes
    // DIRECTIONS - 1. This needs DIRECTIONS to be a power of two. With all slots taken the shot is
    // dropped, though its draw and the fire count are already spent.
    FireShot(s.objects.saucerShots, SAUCER_SHOT_SLOTS, saucer.x, saucer.y, saucer.vx, saucer.vy,
             direction & (DIRECTIONS - 1));
}

// The order shows in the respawn test: centreClear, called from moveShip, sees the saucer at its
// new position but the asteroids where the previous pass left them.
void PassRun::moveObjects() {
    MoveShots(s.objects.shots, SHOT_SLOTS);
    MoveShots(s.objects.saucerShots, SAUCER_SHOT_SLOTS);
    moveSaucer();
    moveShip();
    moveAsteroids();
}

void PassRun::moveSaucer() {
    Saucer& saucer = s.objects.saucer;
    if (!saucer.used) {
        return;
    }
    if (saucer.explosion != 0) {
        AdvanceExplosion(saucer.explosion);
        // The slot stays used until the explosion ends, and only then does the wait for the next
        // saucer start.
        if (saucer.explosion > EXPLOSION_END) {
            FreeSaucer(saucer);
            s.saucerSteps = s.saucerReload;
        }
        return;
    }
    // It leaves at the side edge it did not enter at, and wraps only across the top.
    saucer.x += saucer.vx;
    if (saucer.x < 0 || saucer.x >= FIELD_X) {
        saucer.x = Wrap(saucer.x, FIELD_X);
        FreeSaucer(saucer);
        s.saucerSteps = s.saucerReload;
        return;
    }
    saucer.y = Wrap(saucer.y + saucer.vy, FIELD_Y);
}

// Advances the ship's life cycle by at most one state per pass. A lost ship goes from EXPLODING
// through RESET and SPAWNING to ALIVE, or to NONE when no ships are left.
void PassRun::moveShip() {
    Ship& ship = s.objects.ship;
    switch (ship.state) {
        case ShipState::ALIVE:
            MoveShip(ship.x, ship.y, ship.vx, ship.vy);
            break;
        case ShipState::HYPERSPACE:
            // Absent for the press frame and the whole countdown after it.
            if (ship.countdown-- <= 0) {
                ship.countdown = 0;
                if (ship.hyperspaceFails) {
                    destroyShip();
                } else {
                    ship.state = ShipState::ALIVE;
                }
            }
            break;
        case ShipState::EXPLODING:
            ++ship.explosionFrames;
            // The explosion value grows in odd frames only, at half the rate of explosionFrames.
            if ((s.frame & 1) != 0) {
                ++ship.explosion;
            }
            if (ship.explosion > EXPLOSION_END) {
                // destroyShip has already taken the lost ship off, so 0 means it was the last. A
                // bonus ship earned by a shot still flying during the explosion keeps the game
                // going.
                if (s.ships <= 0) {
                    EndGame(s);
                    events.gameEnded = true;
                } else {
                    ship.state = ShipState::RESET;
                    ship.x = SHIP_START_X;
                    ship.y = SHIP_START_Y;
                    ship.vx = ship.vy = 0;
                }
            }
            break;
        case ShipState::RESET:
            if (s.objects.saucer.used) {
                FreeSaucer(s.objects.saucer);
                s.saucerSteps = s.saucerReload;
            }
            ship.state = ShipState::SPAWNING;
            ship.countdown = SPAWN_FRAMES;
            break;
        case ShipState::SPAWNING:
            if (ship.countdown > 0) {
                --ship.countdown;
            }
            // With the countdown at 0 and an asteroid in the way, the test is repeated in every
            // pass. A saucer on the field starts a further wait instead.
            if (ship.countdown == 0) {
                if (s.objects.saucer.used) {
                    ship.countdown = SPAWN_SAUCER_WAIT;
                } else if (centreClear()) {
                    ship.state = ShipState::ALIVE;
                }
            }
            break;
        case ShipState::NONE:
            break;
    }
}

// Compares high bytes only, with both box limits included. An exploding asteroid or saucer still
// blocks the centre, because its slot is in use.
bool PassRun::centreClear() const {
    const int shipX = SHIP_START_X >> BYTE_SHIFT;
    const int shipY = SHIP_START_Y >> BYTE_SHIFT;
    auto inBox = [&](int x, int y) {
        const int dx = (x >> BYTE_SHIFT) - shipX;
        const int dy = (y >> BYTE_SHIFT) - shipY;
        return dx >= BOX_LOW && dx <= BOX_HIGH && dy >= BOX_LOW && dy <= BOX_HIGH;
    };
    for (const Asteroid& a : s.objects.asteroids) {
        if (a.used && inBox(a.x, a.y)) {
            return false;
        }
    }
    const Saucer& saucer = s.objects.saucer;
    return !(saucer.used && inBox(saucer.x, saucer.y));
}

void PassRun::moveAsteroids() {
    for (int i = ASTEROID_SLOTS - 1; i >= 0; --i) {
        Asteroid& a = s.objects.asteroids[i];
        if (!a.used) {
            continue;
        }
        // An exploding asteroid stays where it was hit and holds its slot until the explosion
        // ends, which also holds back the wave timer.
        if (a.explosion != 0) {
            AdvanceExplosion(a.explosion);
            if (a.explosion > EXPLOSION_END) {
                FreeAsteroid(a);
            }
            continue;
        }
        a.x = Wrap(a.x + a.vx, FIELD_X);
        a.y = Wrap(a.y + a.vy, FIELD_Y);
    }
}

// What meets what, in the game's order (rules/collide.h), on the game's own slots.
struct PassCollisions {
    PassRun& run;
    Objects& o;

    // The slot must be below shotSlots for the same player value, as the two tables have separate
    // sizes.
    Shot& shot(bool player, int slot) const { return player ? o.shots[slot] : o.saucerShots[slot]; }
    int shotSlots(bool player) const { return player ? SHOT_SLOTS : SAUCER_SHOT_SLOTS; }
    bool shotFlies(bool player, int slot) const { return shot(player, slot).used; }
    int shotX(bool player, int slot) const { return shot(player, slot).x; }
    int shotY(bool player, int slot) const { return shot(player, slot).y; }
    // An exploding saucer no longer counts as a target, so it cannot be destroyed or scored twice.
    bool saucerIntact() const { return o.saucer.used && o.saucer.explosion == 0; }
    int saucerX() const { return o.saucer.x; }
    int saucerY() const { return o.saucer.y; }
    int saucerValue() const { return o.saucer.small ? HIT_SMALL_SAUCER : HIT_LARGE_SAUCER; }
    int saucerBonus() const { return o.saucer.small ? BONUS_SMALL_SAUCER : BONUS_LARGE_SAUCER; }
    bool shipAlive() const { return o.ship.state == ShipState::ALIVE; }
    int shipX() const { return o.ship.x; }
    int shipY() const { return o.ship.y; }
    int asteroidAt(int x, int y, int bonus) const { return run.asteroidAt(x, y, bonus); }
    void shotTakesSaucer(int slot) {
        o.shots[slot].used = false;
        run.events.hits += run.s.inGame ? 1 : 0;
        run.destroySaucer(true);
    }
    void shotTakesShip(bool player, int slot) {
        shot(player, slot).used = false;
        run.destroyShip();
    }
    void shotTakesAsteroid(bool player, int slot, int asteroid) {
        shot(player, slot).used = false;
        run.destroyAsteroid(asteroid, player);
        run.events.hits += player && run.s.inGame ? 1 : 0;
    }
    // Ramming counts as the player's doing, so the saucer's points are awarded although the ship
    // is lost.
    void saucerMeetsShip() {
        run.destroyShip();
        run.destroySaucer(true);
    }
    void saucerMeetsAsteroid(int asteroid) {
        run.destroyAsteroid(asteroid, false);
        run.destroySaucer(false);
    }
    void shipMeetsAsteroid(int asteroid) {
        run.destroyAsteroid(asteroid, true);
        run.destroyShip();
    }
};

void PassRun::collide() {
    PassCollisions collisions{*this, s.objects};
    CollideInGameOrder(collisions);
}

// The first intact asteroid within reach of (x, y) for an object with this bonus, or -1.
int PassRun::asteroidAt(int x, int y, int bonus) const {
    for (int i = ASTEROID_SLOTS - 1; i >= 0; --i) {
        const Asteroid& a = s.objects.asteroids[i];
        // Far ones are passed over before their value is looked up, as the game does.
        if (!a.used || a.explosion != 0 || a.x - x >= HIT_RANGE || x - a.x >= HIT_RANGE) {
            continue;
        }
        if (Hits(x, y, a.x, a.y, AsteroidHitValue(a.size) + bonus)) {
            return i;
        }
    }
    return -1;
}

void PassRun::destroyShip() {
    Ship& ship = s.objects.ship;
    // The ship is taken off when the explosion starts, not when it ends. The guard keeps the count
    // from going below 0.
    if (s.ships > 0) {
        --s.ships;
    }
    ++events.shipsLost;
    ship.state = ShipState::EXPLODING;
    ship.explosion = EXPLOSION_START;
    ship.explosionFrames = 0;
    ship.vx = ship.vy = 0;
    ship.hyperspaceFails = false;
    ship.thrust = false;
}

void PassRun::destroySaucer(bool byPlayer) {
    Saucer& saucer = s.objects.saucer;
    if (byPlayer && s.inGame) {
        addScore(saucer.small ? POINTS_SMALL_SAUCER : POINTS_LARGE_SAUCER);
        ++events.saucersDestroyed;
    }
    // A nonzero explosion marks the saucer as hit while its slot stays in use; moveSaucer runs the
    // explosion and frees it.
    saucer.explosion = EXPLOSION_START;
    saucer.vx = saucer.vy = 0;
}

// The fragments take the highest free slots, each with its own draw; the first is set off
// across, the second up, by its velocity's low bits.
void PassRun::destroyAsteroid(int slot, bool byPlayer) {
    Asteroid& parent = s.objects.asteroids[slot];
    s.asteroidHitSteps = ASTEROID_HIT_STEPS;
    if (byPlayer && s.inGame) {
        addScore(AsteroidPoints(parent.size));
        ++events.asteroidsDestroyed;
    }
    Events::Split* split = nullptr;
    // Once MAX_SPLITS records are filled, further asteroids still break up and score, but are not
    // recorded.
    if (events.splitCount < Events::MAX_SPLITS) {
        split = &events.splits[events.splitCount++];
        split->slot = slot;
    }
    if (parent.size > SIZE_SMALL) {
        for (int n = 0; n < FRAGMENTS; ++n) {
            const int free = FreeAsteroidSlot(s.objects.asteroids);
            // With the table full the remaining fragments are left out together with their random
            // draws, and their entries in the split stay -1.
            if (free < 0) {
                break;
            }
            if (split != nullptr) {
                split->fragments[n] = free;
            }
            Asteroid& child = s.objects.asteroids[free];
            child = Asteroid();
            child.used = true;
            child.size = parent.size / 2;
            child.x = parent.x;
            child.y = parent.y;
            // Needs the parent's velocity, which is why it is zeroed only after the loop. The
            // parent's slot is still in use, so no fragment can overwrite it.
            const FragmentDraw f = NextFragment(s.generator, parent.vx, parent.vy);
            child.shape = f.shape;
            child.vx = f.vx;
            child.vy = f.vy;
            OffsetFragment(n, f, child.x, child.y);
        }
    }
    parent.explosion = EXPLOSION_START;
    parent.vx = parent.vy = 0;
}

void PassRun::addScore(int points) {
    const std::uint64_t before = s.score;
    s.score += static_cast<std::uint64_t>(points);
    events.points += points;
    // Counts the multiples of the step that were crossed, so one large award can bring several
    // ships. With a step of 10000, going from 9990 to 10010 gives 1 - 0 = 1.
    s.ships += static_cast<int>(s.score / BONUS_SHIP_STEP - before / BONUS_SHIP_STEP);
}

// At the end of a pass: the wave timer runs while the field is empty, then a new wave
// enters once no saucer is left.
void PassRun::waveStep() {
    for (const Asteroid& a : s.objects.asteroids) {
        if (a.used) {
            return;
        }
    }
    // The pass that brings the timer to 0 does not start the wave; the next one does. If a saucer
    // is present then, the timer rests at 0 until it is gone.
    if (s.waveTimer > 0) {
        --s.waveTimer;
    } else if (!s.objects.saucer.used) {
        StartWave(s);
        events.waveStarted = s.inGame;
    }
}

}  // namespace

Variant VariantOfRevision(int revision) {
    Variant v;
    v.smallSaucerFiresAtOnce = revision >= PRODUCTION_REVISION;
    v.smallSaucerAimsAcrossEdges = revision >= PRODUCTION_REVISION;
    return v;
}

void CountFrame(GameState& s) {
    s.frame = (s.frame + 1) & FRAME_COUNTER_MASK;
    if (s.frame == 0) {
        s.frame256 = (s.frame256 + 1) & FRAME_COUNTER_MASK;
    }
}

Events Pass(GameState& s, std::uint8_t keysHeld, const Variant& v, Objects* drawn,
            bool objectPass) {
    PassRun run{s, v, Events()};
    const bool fire = (keysHeld & keys::FIRE) != 0;
    const bool fireEdge = fire && !s.previousFire;
    // Updated in every pass, even when the ship cannot fire, so a key held down through a respawn
    // does not count as a new press.
    s.previousFire = fire;
    if (objectPass) {
        // The shots' lives count down before the ship fires, so a new shot is drawn in the
        // frame it is fired and its first count-down comes one to four frames later.
        run.countDownShots();
        // Read before controlShip lowers the counter, so the saucer is still held back in the pass
        // in which the ship first appears.
        const bool startDelay = s.inGame && s.prepareFrames > 0;
        if (s.inGame) {
            run.controlShip(fireEdge, keysHeld);
        }
        if (!startDelay) {
            run.saucerStep();
        }
        run.moveObjects();
        if (drawn != nullptr) {
            *drawn = s.objects;
        }
        run.collide();
    }
    // Made in every pass, its value unused: the whole sequence hangs on the number of passes
    // since the reset.
    s.generator.next();
    run.waveStep();
    return run.events;
}

Events Step(GameState& s, std::uint8_t keysHeld, const Variant& v) {
    // The count must come first, since the step masks and the thrust parity in Pass read the new
    // frame number.
    CountFrame(s);
    return Pass(s, keysHeld, v);
}

void StartGame(GameState& s, int ships) {
    s.inGame = true;
    Objects& o = s.objects;
    for (Shot& shot : o.shots) {
        shot.used = false;
    }
    for (Shot& shot : o.saucerShots) {
        shot.used = false;
    }
    for (Asteroid& a : o.asteroids) {
        FreeAsteroid(a);
    }
    FreeSaucer(o.saucer);
    Ship& ship = o.ship;
    // The ship stays absent until controlShip has run prepareFrames down. The wave timer set below
    // runs during the same passes.
    ship.state = ShipState::NONE;
    ship.vx = ship.vy = 0;
    ship.countdown = 0;
    ship.hyperspaceFails = false;
    ship.thrust = false;
    s.ships = ships;
    s.score = 0;
    s.waveSize = WAVE_SIZE_FIRST;
    s.waveTimer = WAVE_DELAY_FRAMES;
    s.saucerSteps = SAUCER_ENTRY_FIRST;
    s.saucerReload = SAUCER_RELOAD_START;
    s.saucerAsteroidLimit = SAUCER_LIMIT_FIRST;
    s.asteroidHitSteps = 0;
    s.prepareFrames = START_DELAY_FRAMES;
}

void EndGame(GameState& s) {
    s.objects.ship.state = ShipState::NONE;
    s.inGame = false;
}

void StartWave(GameState& s) {
    for (int n = 0; n < s.waveSize; ++n) {
        const int slot = FreeAsteroidSlot(s.objects.asteroids);
        if (slot < 0) {
            break;
        }
        Asteroid& a = s.objects.asteroids[slot];
        const WaveAsteroidDraw d = NextWaveAsteroid(s.generator);
        // The fields are set one by one instead of resetting the slot, because the old low byte of
        // one coordinate is carried into the new position below.
        a.used = true;
        a.size = SIZE_LARGE;
        a.explosion = 0;
        a.shape = d.shape;
        a.vx = d.vx;
        a.vy = d.vy;
        if (d.leftEdge) {
            a.x = 0;
            a.y = WithHighByte(a.y, d.high);
        } else {
            a.x = WithHighByte(a.x, d.high);
            a.y = 0;
        }
    }
    // Raised after the loop, so waveSize holds the size of the wave to come, not of the one on the
    // field.
    s.waveSize = std::min(s.waveSize + WAVE_SIZE_STEP, WAVE_SIZE_MAX);
    s.waveTimer = WAVE_DELAY_FRAMES;
    s.saucerSteps = SAUCER_ENTRY_WAVE;
    s.saucerAsteroidLimit = std::min(s.saucerAsteroidLimit + 1, SAUCER_LIMIT_MAX);
}

}  // namespace rules
