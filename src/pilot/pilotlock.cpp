// Finding the generator's state from a wave and counting its calls from frame to frame.
#include "pilotlock.h"

#include <algorithm>
#include <utility>

#include "rules/arithmetic.h"
#include "rules/constants.h"

namespace pilot {

using rules::FIELD_X;
using rules::FIELD_Y;
using rules::FRAGMENT_CALLS;
using rules::FragmentDraw;
using rules::Generator;
using rules::GENERATOR_CYCLE_MASK;
using rules::HYPERSPACE_CALLS;
using rules::HyperspaceDraw;
using rules::NextFragment;
using rules::NextHyperspace;
using rules::NextSaucerEntry;
using rules::NextSaucerSteering;
using rules::NextWaveAsteroid;
using rules::SAUCER_FIRST_SHOT_STEPS;
using rules::SAUCER_SHOT_STEPS;
using rules::SAUCER_SPEED;
using rules::SAUCER_STEP_MASK;
using rules::SaucerEntryDraw;
using rules::SaucerReload;
using rules::SIZE_LARGE;
using rules::UNIT_SHIFT;
using rules::WaveAsteroidDraw;
using rules::Wrap;

namespace {

const int SCREEN_X = FIELD_X >> UNIT_SHIFT;
const int SCREEN_Y = FIELD_Y >> UNIT_SHIFT;
const int HIGH_SCREEN_SHIFT = rules::BYTE_SHIFT - UNIT_SHIFT;  // screen unit >> 5 = high byte
const int HIGH_SCREEN_UNITS = 1 << HIGH_SCREEN_SHIFT;
const int COUNTER_PERIOD =
    rules::SAUCER_TURN_MASK + 1;                       // steering comes at counter 0 and 128 alike
const int SAUCER_LEFT_X = SAUCER_SPEED >> UNIT_SHIFT;  // after its first move
const int SAUCER_RIGHT_X = (FIELD_X - 1 - SAUCER_SPEED) >> UNIT_SHIFT;  // 1021
const int SAUCER_LOW_SCREEN_SHIFT = 2;  // Y low byte bits 5-7 are screen bits 2-4
const int SAUCER_LOW_SCREEN_MASK = 7;
const int MAX_HIDDEN_FRAGMENTS = 3;  // lone fragments in one pass whose siblings are sought
// A fragment's shape is bits 3-4 of its first call, as NextFragment takes it: the
// search over every state reads it alone, without the velocity's calls' arithmetic.
const int SHAPE_SHIFT = 3;
const int SHAPE_MASK = 3;
const int MIN_SPLIT_EVIDENCE = 2;    // fragments of exactly known parents a search needs
const int MAX_SPLIT_GUESSES = 4096;  // states a search from fragments may start with

// The screen unit `seen` lies within the band of internal units `high` * 256 .. + 255,
// moved by `moved` internal units, on an axis of `period` screen units.
bool InHighBand(int seen, int high, int moved, int period) {
    const int start = Wrap((high << HIGH_SCREEN_SHIFT) + (moved >> UNIT_SHIFT), period);
    const int offset = Wrap(seen - start, period);
    return offset <= HIGH_SCREEN_UNITS || offset == period - 1;
}

}  // namespace

void GeneratorLock::reset() {
    guesses_.clear();
    locked_ = false;
    lockedSince_ = -1;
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
    // Guesses that differ only in which fragments are whose agree on the generator, not on
    // those fragments' velocities.
    bool found = false;
    for (const Guess& h : guesses_) {
        const auto it = std::find_if(h.asteroids.begin(), h.asteroids.end(),
                                     [id](const KnownAsteroid& r) { return r.id == id; });
        if (it == h.asteroids.end() || (found && (it->vx != vx || it->vy != vy))) {
            return false;
        }
        vx = it->vx;
        vy = it->vy;
        found = true;
    }
    return found;
}

bool GeneratorLock::saucerSteps(int& shotSteps, int& saucerVy) const {
    if (!locked_ || !guesses_.front().saucer || guesses_.front().counter < 0) {
        return false;
    }
    shotSteps = guesses_.front().shotSteps;
    saucerVy = guesses_.front().saucerVy;
    return true;
}

long GeneratorLock::callsCounted() const {
    return locked_ ? static_cast<long>(guesses_.front().g.calls - callsAtLock_) : 0;
}

bool GeneratorLock::saucerShotNow(int& value, int& saucerVy) const {
    if (!locked_ || guesses_.front().shotValue < 0) {
        return false;
    }
    value = guesses_.front().shotValue;
    saucerVy = guesses_.front().saucerVy;
    return true;
}

// A wave's asteroid shows its shape at once, its edge and the high byte of its other
// coordinate after its first move (the low byte is the slot's, unknown here).
bool GeneratorLock::buildWave(Guess& h, const LockFrame& f) const {
    const int moved = f.passes;
    for (const BornAsteroid& b : f.born) {
        const WaveAsteroidDraw r = NextWaveAsteroid(h.g);
        if (b.size != SIZE_LARGE || b.shape != r.shape) {
            return false;
        }
        if (r.leftEdge) {
            if (b.sx != Wrap((r.vx * moved) >> UNIT_SHIFT, SCREEN_X) ||
                !InHighBand(b.sy, r.high, r.vy * moved, SCREEN_Y)) {
                return false;
            }
        } else if (b.sy != Wrap((r.vy * moved) >> UNIT_SHIFT, SCREEN_Y) ||
                   !InHighBand(b.sx, r.high, r.vx * moved, SCREEN_X)) {
            return false;
        }
        h.asteroids.push_back(KnownAsteroid{b.id, r.vx, r.vy});
    }
    return true;
}

// A pass's fragments in the order they were made, which is the order they are drawn in. A
// fragment hit in the very pass it was made (shots meeting a wave at its edge) is never drawn
// but made its calls, right before or right after its sibling; fragments whose parent was
// never drawn are that one's, made after it. Each way is tried: the shapes tell them apart.
void GeneratorLock::fragments(const Guess& start, const std::vector<BornAsteroid>& born,
                              std::vector<Guess>& out) const {
    struct Step {
        const BornAsteroid* seen = nullptr;  // null: a fragment never drawn
        const BornAsteroid* sibling = nullptr;
    };
    std::vector<const BornAsteroid*> lone;  // the only fragment drawn of its parent
    for (const BornAsteroid& b : born) {
        if (b.parent == 0) {
            continue;
        }
        int siblings = 0;
        for (const BornAsteroid& c : born) {
            siblings += c.parent == b.parent ? 1 : 0;
        }
        if (siblings == 1) {
            lone.push_back(&b);
        }
    }
    const int loneCount = static_cast<int>(lone.size());
    const int ways = loneCount <= MAX_HIDDEN_FRAGMENTS ? 1 << (2 * loneCount) : 1;
    for (int way = 0; way < ways; ++way) {
        // Two bits a lone fragment: bit 0 a sibling never drawn, bit 1 that it came first.
        std::vector<Step> steps;
        bool valid = true;
        for (const BornAsteroid& b : born) {
            const auto it = std::find(lone.begin(), lone.end(), &b);
            const int bits =
                it == lone.end() ? 0 : (way >> (2 * static_cast<int>(it - lone.begin()))) & 3;
            valid = valid && bits != 2;
            if (bits == 3) {
                steps.push_back(Step{nullptr, &b});
            }
            steps.push_back(Step{&b, nullptr});
            if (bits == 1) {
                steps.push_back(Step{nullptr, &b});
            }
        }
        if (!valid) {
            continue;
        }
        Guess h = start;
        bool ok = true;
        bool hidden = false;
        int hiddenVx = 0, hiddenVy = 0, hiddenSize = 0;
        bool hiddenKnown = false;
        for (const Step& st : steps) {
            const BornAsteroid& b = st.seen != nullptr ? *st.seen : *st.sibling;
            int pvx = b.parentVx, pvy = b.parentVy;
            bool known = b.parentKnown;
            if (st.seen != nullptr && b.parent == 0) {
                // A fragment of the one never drawn.
                if (!hidden || hiddenSize != 2 * b.size) {
                    ok = false;
                    break;
                }
                pvx = hiddenVx;
                pvy = hiddenVy;
                known = hiddenKnown;
            }
            for (const KnownAsteroid& r : h.asteroids) {
                if (b.parent != 0 && r.id == b.parent) {
                    pvx = r.vx;
                    pvy = r.vy;
                    known = true;
                }
            }
            const FragmentDraw d = NextFragment(h.g, pvx, pvy);
            if (st.seen == nullptr) {
                hidden = true;
                hiddenVx = d.vx;
                hiddenVy = d.vy;
                hiddenSize = b.size;
                hiddenKnown = known;
                continue;
            }
            if (d.shape != b.shape) {
                ok = false;
                break;
            }
            if (known) {
                h.asteroids.push_back(KnownAsteroid{b.id, d.vx, d.vy});
            }
        }
        if (ok) {
            out.push_back(std::move(h));
        }
    }
}

// The fragments with each way of pairing them with their parents the model saw.
void GeneratorLock::allFragments(const Guess& start, const LockFrame& f,
                                 std::vector<Guess>& out) const {
    fragments(start, f.born, out);
    for (const std::vector<BornAsteroid>& born : f.otherParents) {
        fragments(start, born, out);
    }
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

// Between waves the fragments of a pass are the evidence: every state whose calls give their
// shapes, kept while their velocities, once the screen pins them down, agree.
bool GeneratorLock::identifyFromSplits(const LockFrame& f) {
    guesses_.clear();
    int known = 0;
    for (const BornAsteroid& b : f.born) {
        known += b.parentKnown ? 1 : 0;
    }
    // A saucer in view was not seen entering: its calls could not be counted.
    if (known < MIN_SPLIT_EVIDENCE || f.saucerStayed || f.saucerEntered) {
        return false;
    }
    // Every parent shows both its fragments: their shapes rule out most states before the
    // pass is worked through.
    bool whole = true;
    for (const BornAsteroid& b : f.born) {
        int siblings = 0;
        for (const BornAsteroid& c : f.born) {
            siblings += c.parent == b.parent ? 1 : 0;
        }
        whole = whole && b.parent != 0 && siblings == 2;
    }
    if (!whole) {
        return false;  // fragments never drawn multiply the ways: a plainer pass will come
    }
    std::vector<Guess> made;
    for (unsigned s = 1; s <= GENERATOR_CYCLE_MASK; ++s) {
        Generator probe;
        probe.state = static_cast<std::uint16_t>(s);
        bool shapes = true;
        for (std::size_t i = 0; i < f.born.size() && shapes; ++i) {
            shapes = ((probe.next() >> SHAPE_SHIFT) & SHAPE_MASK) == f.born[i].shape;
            probe.skip(FRAGMENT_CALLS - 1);
        }
        if (!shapes) {
            continue;
        }
        Guess h;
        h.g.state = static_cast<std::uint16_t>(s);
        made.clear();
        allFragments(h, f, made);
        for (Guess& m : made) {
            if (m.asteroids.empty()) {
                continue;
            }
            guesses_.push_back(m);
        }
        if (static_cast<int>(guesses_.size()) > MAX_SPLIT_GUESSES) {
            guesses_.clear();
            return false;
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
        h.shotValue = h.g.next();
        calls |= FIRED;
    }
    return calls;
}

// This pass's saucer: its entry, or its step; a guess splits where the screen cannot yet
// tell which way the game went.
void GeneratorLock::saucerPass(Guess h, const LockFrame& f, std::vector<Guess>& out) const {
    h.shotValue = -1;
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
        out.push_back(std::move(h));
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
    out.push_back(std::move(h));
}

// The passes nobody saw, then this pass up to its saucer: the counter and a jump.
void GeneratorLock::nextPasses(Guess& h, const LockFrame& f, int passes) const {
    for (int k = 1; k < passes; ++k) {
        blindPass(h);
    }
    if (h.counter >= 0) {
        h.counter = (h.counter + 1) % COUNTER_PERIOD;
    }
    if (f.hyperspace) {
        h.g.skip(HYPERSPACE_CALLS);
    }
}

void GeneratorLock::passOn(Guess h, const LockFrame& f, int passes, std::vector<Guess>& next,
                           const char*& why) const {
    h.g.next();
    if (f.wave && !buildWave(h, f)) {
        why = "Welle anders als erwartet";
        return;
    }
    nextPasses(h, f, passes);
    const std::size_t before = next.size();
    saucerPass(std::move(h), f, next);
    if (next.size() == before) {
        why = "Untertasse anders als erwartet";
    }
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
    bool one = locked_ || guesses_.front().confirmed >= MIN_CONFIRMED;
    for (const Guess& h : guesses_) {
        one = one && h.g.sameAs(guesses_.front().g);
    }
    // Guesses that parted (a saucer's phase unknown) and met again are the state found
    // before: the lock keeps the frame and the count it was found with.
    if (one && lockedSince_ < 0) {
        lockedSince_ = f.frame;
        callsAtLock_ = guesses_.front().g.calls;
    }
    locked_ = one;
}

bool GeneratorLock::SameGuess(const Guess& a, const Guess& b) {
    if (a.g.state != b.g.state || a.g.calls != b.g.calls || a.counter != b.counter ||
        a.saucerVy != b.saucerVy || a.shotSteps != b.shotSteps || a.smallAtOnce != b.smallAtOnce ||
        a.saucer != b.saucer || a.confirmed != b.confirmed || a.shotValue != b.shotValue ||
        a.asteroids.size() != b.asteroids.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.asteroids.size(); ++i) {
        const KnownAsteroid& r = a.asteroids[i];
        const KnownAsteroid& q = b.asteroids[i];
        if (r.id != q.id || r.vx != q.vx || r.vy != q.vy || r.confirmed != q.confirmed) {
            return false;
        }
    }
    return true;
}

void GeneratorLock::update(const LockFrame& f, const VelocityCheck& allows) {
    const int passes = std::max(f.passes, 1);
    const bool searching = guesses_.empty();
    std::vector<Guess> next;
    const char* why = "";
    const bool quiet = f.born.empty() && !f.saucerEntered && !f.saucerStayed && !f.saucerVanished &&
                       !f.saucerShotBorn;
    if (!searching && quiet) {
        // Most passes: the idle calls and perhaps a jump, the same for every guess, which can
        // neither split nor fail.
        for (Guess& h : guesses_) {
            h.g.next();
            nextPasses(h, f, passes);
            h.saucer = false;
            h.shotValue = -1;
        }
        next.swap(guesses_);
    } else if (!searching) {
        for (const Guess& h : guesses_) {
            // The rest of the pass before: its fragments, its idle call, its wave; then the
            // passes that were not seen, and this one's jump and saucer.
            std::vector<Guess> made;
            if (f.wave) {
                made.push_back(h);
            } else {
                allFragments(h, f, made);
            }
            if (made.empty()) {
                why = "Bruchstück anders als erwartet";
            }
            for (Guess& m : made) {
                passOn(std::move(m), f, passes, next, why);
            }
        }
    } else if (f.wave && identify(f)) {
        for (Guess h : guesses_) {
            if (f.hyperspace) {
                h.g.skip(HYPERSPACE_CALLS);
            }
            saucerPass(h, f, next);
        }
    } else if (!f.wave && identifyFromSplits(f)) {
        for (Guess& h : guesses_) {
            passOn(std::move(h), f, passes, next, why);
        }
    }
    // Every velocity a guess predicted must still fit the track's sightings.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < next.size(); ++i) {
        Guess& h = next[i];
        bool ok = true;
        std::size_t alive = 0;
        for (std::size_t j = 0; j < h.asteroids.size() && ok; ++j) {
            KnownAsteroid r = h.asteroids[j];
            const Fit fit = allows(r.id, r.vx, r.vy);
            ok = fit != Fit::CONTRADICTS;
            if (fit == Fit::PINNED && !r.confirmed) {
                r.confirmed = true;
                ++h.confirmed;
            }
            if (fit == Fit::AGREES || fit == Fit::PINNED) {
                h.asteroids[alive++] = r;
            }
        }
        if (!ok) {
            why = "Geschwindigkeit anders als erwartet";
            continue;
        }
        h.asteroids.resize(alive);
        if (kept != i) {
            next[kept] = std::move(h);
        }
        ++kept;
    }
    next.resize(kept);
    // Ways of pairing fragments with parents of the same velocity make the same guess.
    if (!f.otherParents.empty()) {
        kept = 0;
        for (std::size_t i = 0; i < next.size(); ++i) {
            bool seen = false;
            for (std::size_t j = 0; j < kept && !seen; ++j) {
                seen = SameGuess(next[j], next[i]);
            }
            if (!seen) {
                if (kept != i) {
                    next[kept] = std::move(next[i]);
                }
                ++kept;
            }
        }
        next.resize(kept);
    }
    if (static_cast<int>(kept) > MAX_SPLIT_GUESSES) {
        next.clear();
        why = "zu viele Möglichkeiten";
    }
    if (!searching || !next.empty()) {
        guesses_.swap(next);
        settle(f, why);
    }
    if (f.saucerEntered) {
        ++saucerEntries_;
    }
}

}  // namespace pilot
