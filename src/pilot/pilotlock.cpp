// Finding the generator's state from a wave and counting its calls from frame to frame.
#include "pilotlock.h"

#include <algorithm>

#include "pilotrules.h"

namespace pilot {

namespace {

const int SCREEN_X = FIELD_X >> UNIT_SHIFT;
const int SCREEN_Y = FIELD_Y >> UNIT_SHIFT;
const int HIGH_SCREEN_SHIFT = 8 - UNIT_SHIFT;  // screen unit >> 5 = high byte
const int HIGH_SCREEN_UNITS = 1 << HIGH_SCREEN_SHIFT;
const int COUNTER_PERIOD = 128;  // steering comes at counter 0 and 128 alike
const int SAUCER_STEP_MASK = 3;  // a saucer step when counter & 3 = 0
const int SAUCER_FIRST_SHOT_STEPS = 18;
const int SAUCER_SHOT_STEPS = 10;
const int SAUCER_LEFT_X = 16 >> UNIT_SHIFT;                  // after its first move
const int SAUCER_RIGHT_X = (FIELD_X - 1 - 16) >> UNIT_SHIFT;  // 1021
const int SAUCER_LOW_SCREEN_SHIFT = 2;  // Y low byte bits 5-7 are screen bits 2-4
const int SAUCER_LOW_SCREEN_MASK = 7;

int ScreenWrap(int v, int period) {
    const int r = v % period;
    return r < 0 ? r + period : r;
}

// The screen unit `seen` lies within the band of internal units `high` * 256 .. + 255,
// moved by `moved` internal units, on an axis of `period` screen units.
bool InHighBand(int seen, int high, int moved, int period) {
    const int start = ScreenWrap((high << HIGH_SCREEN_SHIFT) + (moved >> UNIT_SHIFT), period);
    const int offset = ScreenWrap(seen - start, period);
    return offset <= HIGH_SCREEN_UNITS || offset == period - 1;
}

}  // namespace

void GeneratorLock::reset() {
    guesses_.clear();
    locked_ = false;
    lockedSince_ = -1;
    frame_ = 0;
    saucerEntries_ = 0;
    callsAtLock_ = 0;
    dropPending = false;
}

Generator GeneratorLock::generator() const {
    return guesses_.empty() ? Generator() : guesses_.front().g;
}

bool GeneratorLock::velocityOf(int id, int& vx, int& vy) const {
    if (!locked_) {
        return false;
    }
    for (const KnownRock& r : guesses_.front().rocks) {
        if (r.id == id) {
            vx = r.vx;
            vy = r.vy;
            return true;
        }
    }
    return false;
}

long GeneratorLock::callsCounted() const {
    return locked_ ? static_cast<long>(guesses_.front().g.calls - callsAtLock_) : 0;
}

Generator GeneratorLock::idleAhead(int passes) const {
    Generator g = generator();
    g.skip(passes);
    return g;
}

// A wave's asteroid shows its shape at once, its edge and the high byte of its other
// coordinate after its first move (the low byte is the slot's, unknown here).
bool GeneratorLock::buildWave(Guess& h, const LockFrame& f) const {
    const int moved = f.passes;
    for (const BornRock& b : f.born) {
        const WaveRock r = NextWaveRock(h.g);
        if (b.size != SIZE_LARGE || b.shape != r.shape) {
            return false;
        }
        if (r.leftEdge) {
            if (b.sx != ScreenWrap((r.vx * moved) >> UNIT_SHIFT, SCREEN_X) ||
                !InHighBand(b.sy, r.high, r.vy * moved, SCREEN_Y)) {
                return false;
            }
        } else if (b.sy != ScreenWrap((r.vy * moved) >> UNIT_SHIFT, SCREEN_Y) ||
                   !InHighBand(b.sx, r.high, r.vx * moved, SCREEN_X)) {
            return false;
        }
        h.rocks.push_back(KnownRock{b.id, r.vx, r.vy});
    }
    return true;
}

bool GeneratorLock::fragments(Guess& h, const LockFrame& f) const {
    for (const BornRock& b : f.born) {
        int pvx = b.parentVx, pvy = b.parentVy;
        bool known = b.parentKnown;
        for (const KnownRock& r : h.rocks) {
            if (r.id == b.parent) {
                pvx = r.vx;
                pvy = r.vy;
                known = true;
            }
        }
        const FragmentDraw d = NextFragment(h.g, pvx, pvy);
        if (d.shape != b.shape) {
            return false;
        }
        if (known) {
            h.rocks.push_back(KnownRock{b.id, d.vx, d.vy});
        }
    }
    return true;
}

bool GeneratorLock::identify(const LockFrame& f) {
    guesses_.clear();
    const int n = static_cast<int>(f.born.size());
    if (n == 0) {
        return false;
    }
    for (unsigned s = 1; s <= GENERATOR_CYCLE_MASK; ++s) {
        // Bit 15 has no future of its own: the first call sets it right.
        Guess h;
        h.g.state = static_cast<std::uint16_t>(s);
        if (buildWave(h, f)) {
            guesses_.push_back(h);
            if (static_cast<int>(guesses_.size()) > MAX_GUESSES) {
                guesses_.clear();
                return false;
            }
        }
    }
    return !guesses_.empty();
}

// A pass nobody saw: its idle call and the saucer's step, as the guess expects them.
void GeneratorLock::blindPass(Guess& h) const {
    h.g.next();
    if (h.counter >= 0) {
        h.counter = (h.counter + 1) % COUNTER_PERIOD;
    }
    if (h.saucer) {
        saucerStep(h, true);
    }
}

// An intact saucer's step: steering at counter 0 and 128, then the shot's countdown, frozen
// while the ship is away.
int GeneratorLock::saucerStep(Guess& h, bool shipAlive) {
    if (h.counter < 0 || (h.counter & SAUCER_STEP_MASK) != 0) {
        return 0;
    }
    int calls = 0;
    if (h.counter == 0) {
        h.saucerVy = NextSaucerSteering(h.g);
        calls |= STEERED;
    }
    if (shipAlive && --h.shotSteps <= 0) {
        h.shotSteps = SAUCER_SHOT_STEPS;
        h.g.next();
        calls |= FIRED;
    }
    return calls;
}

// This pass's saucer: its entry, or its step; a guess splits where the screen cannot yet
// tell which way the game went.
void GeneratorLock::saucerPass(Guess h, const LockFrame& f, std::vector<Guess>& out) const {
    if (f.saucerEntered) {
        std::vector<Guess> phases;
        if (h.counter < 0) {
            for (int c = 0; c < COUNTER_PERIOD; c += SAUCER_STEP_MASK + 1) {
                Guess b = h;
                b.counter = c;
                phases.push_back(b);
            }
        } else if ((h.counter & SAUCER_STEP_MASK) == 0) {
            phases.push_back(h);
        }
        for (Guess& b : phases) {
            const SaucerEntryDraw e =
                NextSaucerEntry(b.g, SaucerReload(saucerEntries_ + 1), f.score);
            if (e.small != f.saucerSmall || (f.saucerSy >> HIGH_SCREEN_SHIFT) != e.yHigh ||
                ((f.saucerSy >> SAUCER_LOW_SCREEN_SHIFT) & SAUCER_LOW_SCREEN_MASK) !=
                    (e.yLowTop >> (UNIT_SHIFT + SAUCER_LOW_SCREEN_SHIFT)) ||
                f.saucerSx != (e.left ? SAUCER_LEFT_X : SAUCER_RIGHT_X)) {
                continue;
            }
            b.saucer = true;
            b.saucerVy = 0;
            if (!e.small) {
                b.shotSteps = SAUCER_FIRST_SHOT_STEPS;
                out.push_back(b);
                continue;
            }
            // Which program revision the host runs shows in the small saucer's first shot.
            for (const int atOnce : {0, 1}) {
                if (b.smallAtOnce >= 0 && b.smallAtOnce != atOnce) {
                    continue;
                }
                Guess r = b;
                r.smallAtOnce = atOnce;
                r.shotSteps = atOnce != 0 ? 1 : SAUCER_FIRST_SHOT_STEPS;
                out.push_back(r);
            }
        }
        return;
    }
    if (f.saucerVanished && h.saucer) {
        // Hit, or gone at the edge or with the ship: the step of this pass may or may not
        // have come first.
        Guess stepped = h;
        stepped.saucer = false;
        h.saucer = false;
        if (saucerStep(stepped, f.shipAlive) != 0) {
            out.push_back(stepped);
        }
        out.push_back(h);
        return;
    }
    if (!f.saucerStayed) {
        h.saucer = false;
        out.push_back(h);
        return;
    }
    if (!h.saucer) {
        // A saucer this guess did not see enter (the lock came later): it cannot count it.
        return;
    }
    const bool fired = (saucerStep(h, f.shipAlive) & FIRED) != 0;
    if (f.passes == 1 && f.saucerDy * (1 << UNIT_SHIFT) != h.saucerVy) {
        return;
    }
    if (f.saucerShotBorn && !fired) {
        return;
    }
    if (fired && !f.saucerShotBorn && f.saucerShotsBefore <= 1) {
        return;
    }
    out.push_back(h);
}

void GeneratorLock::settle(const LockFrame& f, const char* why) {
    if (guesses_.empty()) {
        if (locked_) {
            ++drops_;
            dropReason_ = why;
            dropPending = true;
        }
        locked_ = false;
        lockedSince_ = -1;
        return;
    }
    bool one = true;
    for (const Guess& h : guesses_) {
        one = one && h.g.sameAs(guesses_.front().g);
    }
    if (one && !locked_) {
        lockedSince_ = f.frame;
        callsAtLock_ = guesses_.front().g.calls;
    }
    locked_ = one;
}

void GeneratorLock::update(const LockFrame& f, const VelocityCheck& allows) {
    frame_ = f.frame;
    const int passes = std::max(f.passes, 1);
    const bool searching = guesses_.empty();
    std::vector<Guess> next;
    const char* why = "";
    if (!searching) {
        for (Guess h : guesses_) {
            // The rest of the pass before: its fragments, its idle call, its wave; then the
            // passes that were not seen.
            if (!f.wave && !fragments(h, f)) {
                why = "Bruchstück anders als erwartet";
                continue;
            }
            h.g.next();
            if (f.wave && !buildWave(h, f)) {
                why = "Welle anders als erwartet";
                continue;
            }
            for (int k = 1; k < passes; ++k) {
                blindPass(h);
            }
            if (h.counter >= 0) {
                h.counter = (h.counter + 1) % COUNTER_PERIOD;
            }
            if (f.hyperspace) {
                h.g.skip(HYPERSPACE_CALLS);
            }
            const std::size_t before = next.size();
            saucerPass(h, f, next);
            if (next.size() == before) {
                why = "Untertasse anders als erwartet";
            }
        }
    } else if (f.wave && identify(f)) {
        for (Guess h : guesses_) {
            if (f.hyperspace) {
                h.g.skip(HYPERSPACE_CALLS);
            }
            saucerPass(h, f, next);
        }
    }
    // Every velocity a guess predicted must still fit the track's sightings.
    std::vector<Guess> kept;
    for (Guess& h : next) {
        bool ok = true;
        std::vector<KnownRock> alive;
        alive.reserve(h.rocks.size());
        for (const KnownRock& r : h.rocks) {
            const Fit fit = allows(r.id, r.vx, r.vy);
            ok = ok && fit != Fit::CONTRADICTS;
            if (fit == Fit::AGREES) {
                alive.push_back(r);
            }
        }
        h.rocks.swap(alive);
        if (!ok) {
            why = "Geschwindigkeit anders als erwartet";
            continue;
        }
        kept.push_back(h);
        if (static_cast<int>(kept.size()) > MAX_GUESSES) {
            kept.clear();
            why = "zu viele Möglichkeiten";
            break;
        }
    }
    if (!searching || !kept.empty()) {
        guesses_.swap(kept);
        settle(f, why);
    }
    if (f.saucerEntered) {
        ++saucerEntries_;
    }
}

}  // namespace pilot
