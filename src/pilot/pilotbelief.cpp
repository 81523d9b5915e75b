// The model's knowledge written into the game's own slots.
#include "pilotbelief.h"

#include <algorithm>

#include "rules/arithmetic.h"

namespace pilot {

namespace {

using rules::ASTEROID_SLOTS;
using rules::EXPLOSION_END;
using rules::EXPLOSION_START;
using rules::SHOT_COUNT_MASK;
using rules::SHOT_LIFE;

const int COUNTER_PERIOD = rules::SAUCER_TURN_MASK + 1;  // what the lock knows of the counter
const int HALF_UNIT = 1 << (rules::UNIT_SHIFT - 1);
const int HALF_BYTE = 1 << (rules::BYTE_SHIFT - 1);
const int NO_SAUCER_STEPS = 1 << 20;  // an entry count that never runs out
const int EXPLOSION_DRAWN = 37;       // frames an asteroid's explosion holds its slot

// The frames f in (from, to] whose counter makes them a shot's count-down, with `counterAt`
// the counter of frame `from`.
int CountDownsBetween(int counterAt, int from, int to) {
    int n = 0;
    for (int f = from + 1, c = counterAt + 1; f <= to; ++f, ++c) {
        if ((c & SHOT_COUNT_MASK) == 0) {
            ++n;
        }
    }
    return n;
}

// An explosion counter `passes` passes after it started.
int ExplosionAfter(int passes) {
    int c = EXPLOSION_START;
    for (int i = 0; i < passes && c <= EXPLOSION_END; ++i) {
        c += ((256 - c) >> 4) + 1;
    }
    return std::min(c, EXPLOSION_END);
}

rules::Shot ShotAt(const Body& body, int life) {
    rules::Shot s;
    s.used = life > 0;
    s.x = body.x;
    s.y = body.y;
    s.vx = body.vx;
    s.vy = body.vy;
    s.life = life;
    return s;
}

// The counter & 3 of the model's frame from a shot life seen: a shot fired in a pass whose
// counter & 3 is c is drawn SHOT_LIFE_MAX - c frames. -1 while no life was seen.
int CounterFromShotLives(const PilotModel& model) {
    for (int phase = 0; phase < rules::SHOT_LIFE_PHASES; ++phase) {
        const int life = model.shotLifeByPhase[phase];
        if (life > 0) {
            const int counterThen = rules::SHOT_LIFE_MAX - life;
            // A shot first drawn in a frame of this phase had that counter & 3.
            return (counterThen + (model.frame - phase)) & SHOT_COUNT_MASK;
        }
    }
    return -1;
}

}  // namespace

Belief BeliefOf(const PilotModel& model) {
    Belief b;
    rules::GameState& s = b.state;
    const int frame = model.frame;
    b.frame = frame;
    // The lock knows the counter from the saucers' steering; before them the shots' lives tell
    // it to its four phases, all that matters without a saucer.
    int counter = model.lock.counter();
    b.steeringKnown = counter >= 0 && model.lock.guesses() == 1;
    if (counter < 0) {
        counter = CounterFromShotLives(model);
    }
    s.frame = counter >= 0 ? counter : frame & (COUNTER_PERIOD - 1);
    // The lock counts a pass's idle call with the pass after it; the game makes it last.
    s.generator = model.lock.generator();
    s.generator.next();
    s.inGame = true;
    s.previousFire = (model.keysInEffect(frame) & rules::keys::FIRE) != 0;
    s.score = static_cast<std::uint64_t>(model.score);
    s.ships = model.lives + (model.shipPresent ? 1 : 0);

    // Thrust acts where the frame number's parity is the model's; the belief counts by the
    // game's counter.
    b.variant.thrustParity = (model.thrustParity + s.frame - frame) & 1;
    b.variant.smallSaucerFiresAtOnce = model.lock.smallFiresAtOnce() != 0;
    b.variant.smallSaucerAimsAcrossEdges = b.variant.smallSaucerFiresAtOnce;

    rules::Objects& o = s.objects;
    rules::Ship& ship = o.ship;
    ship.state = model.shipPresent ? rules::ShipState::ALIVE : rules::ShipState::SPAWNING;
    ship.x = model.ship.x;
    ship.y = model.ship.y;
    ship.vx = model.ship.vx;
    ship.vy = model.ship.vy;
    ship.direction = model.ship.direction;

    // The game fires into the highest free slot: the oldest shot holds the highest.
    int slot = rules::SHOT_SLOTS - 1;
    for (const OwnShot& shot : model.ownShots) {
        if (slot < 0) {
            break;
        }
        const int life = SHOT_LIFE - CountDownsBetween(s.frame - (frame - shot.firstFrame),
                                                       shot.firstFrame, frame);
        o.shots[slot--] = ShotAt(Advance(shot.body, frame - shot.frame), life);
    }
    slot = rules::SAUCER_SHOT_SLOTS - 1;
    bool saucerShotsExact = true;
    for (const SaucerShot& shot : model.saucerShots) {
        if (slot < 0) {
            break;
        }
        saucerShotsExact = saucerShotsExact && shot.exact;
        const Body seen{(shot.sx << rules::UNIT_SHIFT) + HALF_UNIT,
                        (shot.sy << rules::UNIT_SHIFT) + HALF_UNIT, shot.vx(), shot.vy()};
        const int life = SHOT_LIFE - CountDownsBetween(s.frame - (frame - shot.firstFrame),
                                                       shot.firstFrame, frame);
        o.saucerShots[slot--] = ShotAt(Advance(seen, frame - shot.lastFrame), life);
    }

    bool saucerExact = true;
    if (model.saucerPresent) {
        rules::Saucer& saucer = o.saucer;
        saucer.used = true;
        saucer.small = model.saucerSmall;
        saucer.x = model.saucerX.position(frame);
        saucer.y = model.saucerY.position(frame);
        saucer.vx = model.saucerX.velocity();
        saucer.vy = model.saucerY.velocity();
        int steps = 0, vy = 0;
        if (model.lock.saucerSteps(steps, vy)) {
            saucer.fireSteps = steps;
            saucer.vy = vy;
        } else {
            saucer.fireSteps = rules::SAUCER_SHOT_STEPS;
            saucerExact = false;
        }
        saucerExact = saucerExact && model.saucerX.exact();
    }

    // The low bytes an empty slot keeps for its next tenant are never shown: the middle of
    // their range, which also keeps a wave's coordinate along its edge off the edge itself.
    for (rules::Asteroid& a : o.asteroids) {
        a.x = a.y = HALF_BYTE;
    }
    // Slots from the highest down in the display's order; the explosions below them.
    bool asteroidsExact = true;
    int next = ASTEROID_SLOTS - 1;
    for (const AsteroidTrack& track : model.asteroids) {
        if (next < 0) {
            break;
        }
        rules::Asteroid& a = o.asteroids[next];
        const Body body = track.at(frame);
        a.used = true;
        a.size = track.size;
        a.shape = track.shape;
        a.x = body.x;
        a.y = body.y;
        a.vx = body.vx;
        a.vy = body.vy;
        b.trackId[next] = track.id;
        asteroidsExact = asteroidsExact && track.x.spread() == 0 && track.y.spread() == 0;
        --next;
    }
    for (const int end : model.explosionEnds()) {
        if (next < 0) {
            break;
        }
        rules::Asteroid& a = o.asteroids[next--];
        a.used = true;
        a.size = rules::SIZE_SMALL;
        a.explosion = ExplosionAfter(EXPLOSION_DRAWN - (end - frame));
    }

    s.waveSize = rules::WaveSize(model.wavesSeen + 1);
    if (model.asteroidsGoneFrame >= 0) {
        s.waveTimer =
            std::max(0, rules::WAVE_DELAY_FRAMES - (frame - model.asteroidsGoneFrame + 1));
    }
    const SaucerClock& clock = model.saucerClock;
    // An entry the saucer's clock cannot tell yet is left out: the count never runs out.
    s.saucerSteps = clock.known() ? clock.countdown : NO_SAUCER_STEPS;
    s.asteroidHitSteps = clock.hitTimer;
    s.saucerReload = clock.reload;
    s.saucerAsteroidLimit = clock.limit;

    b.exact = model.lock.locked() && counter >= 0 && (b.steeringKnown || !model.saucerPresent) &&
              clock.known() && asteroidsExact && saucerExact && saucerShotsExact;
    return b;
}

void AdvanceToKeys(Belief& belief, const PilotModel& model, int firstFrame) {
    for (int f = belief.frame + 1; f < firstFrame; ++f) {
        StepBelief(belief, model.keysInEffect(f));
    }
}

rules::Events StepBelief(Belief& belief, std::uint8_t keys) {
    ++belief.frame;
    return rules::Step(belief.state, keys, belief.variant);
}

void SetLeftoverLowBytes(Belief& belief, int lowByte) {
    const int low = lowByte & rules::LOW_BYTE_MASK;
    for (rules::Asteroid& a : belief.state.objects.asteroids) {
        if (!a.used) {
            a.x = (a.x & ~rules::LOW_BYTE_MASK) | low;
            a.y = (a.y & ~rules::LOW_BYTE_MASK) | low;
        }
    }
}

bool WaveWithin(const Belief& belief, int frames) {
    const rules::GameState& s = belief.state;
    return s.inGame && s.asteroidCount() == 0 && s.waveTimer <= frames;
}

int EntryVariants(const Belief& belief, int frames, Belief (&out)[ENTRY_VARIANTS]) {
    if (!WaveWithin(belief, frames)) {
        return 0;
    }
    for (int v = 0; v < ENTRY_VARIANTS; ++v) {
        out[v] = belief;
        SetLeftoverLowBytes(out[v], ENTRY_LOW_BYTES[v]);
    }
    return ENTRY_VARIANTS;
}

}  // namespace pilot
