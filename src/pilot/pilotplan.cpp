// The pilot's plan for the next frame's keys, in the order of its phases: the keys sent
// already, the shots in flight, foresight, the courses, the saucer's next shot, the costs of
// shots, the candidate turns, the follow-up shot, the escape, the keys, the errands and the
// last-resort jump.
#include "pilotplan.h"

#include <algorithm>

#include "pilotbelief.h"
#include "pilotforesight.h"
#include "pilotlayout.h"
#include "pilotsteer.h"
#include "rules/saucer.h"

namespace pilot {
namespace plan {

namespace {

const int MAX_TURN_FRAMES = 43;  // a half turn and a little: every direction is in reach
const int ESCAPE_TURNS[] = {0, 4, 8, 12, 16, 21, 26, 32, 37, 42};
const int ESCAPE_THRUSTS[] = {6, 12, 20, 30};
const int ESCAPE_PLAN = MAX_TURN_FRAMES + 40;  // frames of keys an escape holds at most
const int MAX_LOOKAHEAD_TARGETS = 16;
const int MAX_FOLLOW_EVALUATIONS = 256;  // shots weighed for the follow-ups in one turn
// No follow-up shot costs less than its frame from now minus this (the saucer's bonus and the
// sizes'; a threat's bonus is larger, but then the threat decides anyway).
const int FOLLOW_BONUS_BOUND = 50;
const int LANDING_WATCH = 30;           // frames after its return the landing must stay clear
const int LANDING_MARGIN = 100;         // internal units beyond an asteroid's reach
const int SAFE_COAST = 60;              // frames a course after a thrust must stay clear
const int WAVE_EDGE_BAND = 768;         // internal units either side of a wave's entry edge
const int WAVE_EDGE_HOME_SPEED = 4096;  // 8.8: the ship's way home out of that band
const int FORESIGHT_ROUNDS = 3;         // large, medium, small

// What the phases of one turn hand on to each other.
struct Turn {
    Turn(const PilotModel& m, const PlanWeights& w, Layout& l, GameAhead& a, PlanChoice& c)
        : model(m),
          weights(w),
          layout(l),
          ahead(a),
          choice(c),
          now(m.frame),
          first(m.frame + m.delay()),
          committed(m.world()) {}

    const PilotModel& model;
    const PlanWeights& weights;
    Layout& layout;
    // The game stepped ahead: the splits it makes, the next saucer and its next shot.
    GameAhead& ahead;
    PlanChoice& choice;
    const int now;
    const int first;  // the first frame these keys act in
    // The world up to the frame before `first`: the keys sent already act there.
    World committed;

    // The shots in flight followed to their end.
    int slotFree[rules::SHOT_SLOTS];  // the frames the slots free in, soonest first
    std::uint64_t claimed = 0;
    bool saucerClaimed = false;
    int threatAsteroid = HIT_BY_NOTHING;
    // The asteroids the shots in flight (and the saucer's) hit, by frame, in the order they split.
    Splits splitsAt[PROJECTION + 1];

    // Foresight, with the lock.
    bool foresight = false;
    // The weights of shots, by whether there is foresight.
    int flightPercent = 0;
    int opportunity = 0;
    // A shot must not split an asteroid in this frame or before: see Costs::upsets.
    int protectedFrame = -1;
    // With the lock and the saucer's clock, the next saucer's entry, a target from then on:
    // the frame it enters, its side, its height and its size.
    int entryFrame = -1;
    rules::SaucerEntryDraw entry;

    bool saucerSmall = false;  // the saucer on the field or the one to come
};

// The keys sent already: the world stepped up to the frame before `first`. False where the
// ship does not live to see these keys.
bool PlayKeysSent(Turn& turn) {
    for (int f = turn.now + 1; f < turn.first; ++f) {
        StepWorld(turn.committed, turn.model.keysInEffect(f));
    }
    return turn.committed.ship.alive;
}

// Every shot in flight followed to its end: the targets it takes, the frame its slot frees,
// and whether anything reaches the ship while nothing is done.
void FollowShotsInFlight(Turn& turn) {
    const World& committed = turn.committed;
    Layout& layout = turn.layout;
    PlanChoice& choice = turn.choice;
    World projection = committed;
    for (int i = 0; i < rules::SHOT_SLOTS; ++i) {
        turn.slotFree[i] = committed.shots[i].used ? NO_HIT : turn.first;
    }
    turn.claimed = 0;
    turn.saucerClaimed = false;
    for (int r = 0; r < MAX_ASTEROIDS; ++r) {
        layout.claimFrame[r] = NO_HIT;
    }
    layout.saucerClaimFrame = NO_HIT;
    turn.threatAsteroid = HIT_BY_NOTHING;
    choice.threatFrame = -1;
    for (int i = 0; i < rules::SHOT_SLOTS; ++i) {
        choice.claims[i] = ShotClaim();
        choice.claims[i].flying = committed.shots[i].used;
        choice.claims[i].body = committed.shots[i].body;
    }
    for (int t = 1; t <= PROJECTION; ++t) {
        bool used[rules::SHOT_SLOTS];
        for (int i = 0; i < rules::SHOT_SLOTS; ++i) {
            used[i] = projection.shots[i].used;
        }
        const StepEvents events = StepWorld(projection, 0);
        const int f = turn.first - 1 + t;
        for (int i = 0; i < rules::SHOT_SLOTS; ++i) {
            if (used[i] && !projection.shots[i].used) {
                turn.slotFree[i] = f + 1;
            }
            const int took = events.shotTook[i];
            if (took != 0) {
                ShotClaim& c = choice.claims[i];
                c.targetId = took > 0 ? committed.asteroids[took - 1].id : TARGET_SAUCER;
                c.hitFrame = f;
                c.hitX = projection.shots[i].body.x;
                c.hitY = projection.shots[i].body.y;
            }
        }
        for (int r = 0; r < committed.asteroidCount; ++r) {
            if (((events.asteroidsShot >> r) & 1) != 0) {
                layout.claimFrame[r] = f;
            }
        }
        if (events.saucerShot && !turn.saucerClaimed) {
            layout.saucerClaimFrame = f;
        }
        turn.claimed |= events.asteroidsShot;
        Splits& splits = turn.splitsAt[t];
        splits.count = events.hitCount;
        std::copy(events.hitOrder, events.hitOrder + events.hitCount, splits.asteroids);
        splits.unsure = 0;
        for (int i = 0; i < rules::SHOT_SLOTS; ++i) {
            const int took = events.shotTook[i] - 1;
            if (took >= 0 && !SureHit(projection.shots[i].body, projection.asteroids[took])) {
                splits.unsure |= std::uint64_t{1} << took;
            }
        }
        turn.saucerClaimed = turn.saucerClaimed || events.saucerShot;
        if (events.shipHit && choice.threatFrame < 0) {
            choice.threatFrame = f;
            turn.threatAsteroid = events.shipHitBy;
            choice.threatX = projection.ship.x;
            choice.threatY = projection.ship.y;
        }
    }
    choice.claimed = 0;
    for (int i = 0; i < committed.asteroidCount; ++i) {
        choice.claimed += static_cast<int>((turn.claimed >> i) & 1);
    }
    std::sort(turn.slotFree, turn.slotFree + rules::SHOT_SLOTS);
}

// The fragments of the splits to come join the asteroids, and the shots in flight are followed
// again among them, down to the small ones.
void ForeseeSplitsToCome(Turn& turn) {
    std::uint64_t foreseenFrom = 0;  // parents whose fragments are in already
    for (int round = 0; round < FORESIGHT_ROUNDS; ++round) {
        const int before = turn.committed.asteroidCount;
        ForeseeFragments(turn.ahead, turn.committed, turn.first, turn.splitsAt, foreseenFrom);
        if (turn.committed.asteroidCount == before) {
            break;
        }
        FollowShotsInFlight(turn);
    }
    // A split before one whose fragments a shot in flight is going for would change their
    // velocities: no new shot may make one.
    for (int r = 0; r < turn.committed.asteroidCount; ++r) {
        const AsteroidState& c = turn.committed.asteroids[r];
        if (c.bornFrame > turn.first && c.id <= FORESEEN_ID &&
            turn.layout.claimFrame[r] != NO_HIT) {
            turn.protectedFrame = std::max(turn.protectedFrame, c.bornFrame - 1);
        }
    }
}

// Once the lock has held long enough: the fragments still to be made and the next saucer's
// entry.
void Foresee(Turn& turn) {
    const PilotModel& model = turn.model;
    const PlanWeights& w = turn.weights;
    turn.foresight = w.knowRandom != 0 && model.lock.locked() &&
                     turn.now - model.lock.lockedSince() >= w.foresightTrust;
    turn.flightPercent = turn.foresight ? w.lockedFlightPercent : w.flightPercent;
    turn.opportunity = turn.foresight ? w.lockedOpportunity : w.opportunity;
    if (!turn.foresight) {
        return;
    }
    GameAhead& ahead = turn.ahead;
    StepGameAhead(model, turn.committed, turn.first, HORIZON - (turn.first - turn.now), ahead,
                  turn.weights.searchPasses > 0 ? turn.weights.dodgeHorizon : 0);
    for (int k = 0; k < ahead.splitCount; ++k) {
        ahead.splits[k].joined[0] = ahead.splits[k].joined[1] = -1;
    }
    ForeseeSplitsToCome(turn);
    if (!turn.committed.saucer.present && turn.ahead.entryFrame >= turn.first) {
        turn.entryFrame = turn.ahead.entryFrame;
        turn.entry = turn.ahead.entry;
    }
}

// A shot in flight that meets the saucer to come takes it.
void ClaimEnteringSaucer(Turn& turn) {
    Layout& layout = turn.layout;
    for (const ShotState& shot : turn.committed.shots) {
        if (!shot.used) {
            continue;
        }
        Body b = shot.body;
        for (int t = 1; t <= shot.framesLeft && t < HORIZON; ++t) {
            b = Advance(b, 1);
            if (layout.saucer[t] &&
                rules::Hits(b.x, b.y, layout.sx[t], layout.sy[t], layout.saucerValue)) {
                turn.saucerClaimed = true;
                layout.saucerClaimFrame = layout.base + t;
                ShotClaim& c = turn.choice.claims[&shot - turn.committed.shots];
                c.targetId = TARGET_SAUCER;
                c.hitFrame = layout.base + t;
                c.hitX = b.x;
                c.hitY = b.y;
                break;
            }
        }
    }
    if (turn.saucerClaimed) {
        std::fill(layout.saucer, layout.saucer + HORIZON, false);
    }
}

// The courses of the asteroids, the saucer (or the one to come), the ship coasting and the
// saucer's shots from the frame before `first` on.
void LayOutCourses(Turn& turn) {
    Layout& layout = turn.layout;
    const World& committed = turn.committed;
    LayAsteroids(layout, committed, turn.claimed, turn.first - 1, turn.weights.spreadShift);
    LaySaucer(layout, committed.saucer, turn.saucerClaimed);
    turn.saucerSmall = turn.entryFrame >= 0 ? turn.entry.small : committed.saucer.small;
    if (turn.entryFrame >= 0) {
        LayEnteringSaucer(layout, turn.entry, turn.entryFrame, turn.model.lock.counter(), turn.now);
        ClaimEnteringSaucer(turn);
    }
    LayShipCoasting(layout, committed.ship, committed.thrustParity);
    LaySaucerShots(layout, committed.saucerShots);
}

// The small saucer's next shot, aimed at where the ship will be coasting when it fires:
// a threat before it shows.
void ForeseeSaucerShot(Turn& turn) {
    const World& committed = turn.committed;
    Layout& layout = turn.layout;
    PlanChoice& choice = turn.choice;
    if (!turn.foresight || turn.model.lives < turn.weights.approachShips ||
        !committed.saucer.present || !committed.saucer.small ||
        layout.saucerShotCount >= TRACKED_SAUCER_SHOTS) {
        return;
    }
    // The game stepped ahead fired it at the ship coasting, as the layout has it.
    const int born = turn.ahead.saucerShotFrame;
    const int i0 = born - layout.base;  // its first move, in the pass it is fired
    if (born < 0 || i0 < 1 || i0 >= HORIZON || !layout.saucer[i0 - 1]) {
        return;
    }
    const int j = layout.saucerShotCount++;
    layout.saucerShotFirst[j] = born;
    layout.saucerShotLast[j] = born + rules::SHOT_LIFE_MIN - 1;
    const Body& start = turn.ahead.saucerShot;
    for (int i = 0; i < HORIZON; ++i) {
        const Body b = Advance(start, std::max(0, i - i0));
        layout.ex[i][j] = b.x;
        layout.ey[i][j] = b.y;
    }
    if (choice.threatFrame < 0) {
        const int hit = ShipHitFrame(layout, committed.ship, committed.thrustParity, nullptr, 0,
                                     std::min(HORIZON - 1, PROJECTION));
        if (hit != NO_HIT) {
            choice.threatFrame = hit;
            turn.threatAsteroid = HIT_BY_SAUCER_SHOT;
            const ShipState& hitShip = layout.ship[std::min(hit - layout.base, HORIZON - 1)];
            choice.threatX = hitShip.x;
            choice.threatY = hitShip.y;
        }
    }
}

// The latest hit frame for a shot leaving in `fireFrame` whose cost (hit frame - now +
// flight * percent / 100, truncated) can be below `bound`; NO_HIT where every hit of a shot
// of `life` frames can. The cost does not fall as the hit comes later from -100 % on.
inline int LastHitBelow(int bound, int now, int fireFrame, int percent, int life) {
    if (percent < -100) {
        return NO_HIT;
    }
    const long room = static_cast<long>(bound) - (fireFrame - now);
    auto cost = [percent](int flight) { return flight + flight * percent / 100; };
    if (cost(life - 1) < room) {
        return NO_HIT;
    }
    if (cost(0) >= room) {
        return fireFrame - 1;
    }
    int low = 0;  // cost(low) < room <= cost(high)
    int high = life - 1;
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        (cost(mid) < room ? low : high) = mid;
    }
    return fireFrame + low;
}

// What a shot costs, in frames: the sooner it hits the better, less what its target is worth.
class Costs {
public:
    explicit Costs(const Turn& turn) : turn_(turn), maxBonus_(MaxBonus(turn)) {}

    // A shot's life by the frame it leaves in.
    int life(int fireFrame) const { return turn_.committed.shotLifeAt(fireFrame); }

    int of(const ShotResult& r) const {
        const PlanWeights& w = turn_.weights;
        const int threatFrame = turn_.choice.threatFrame;
        int cost = r.hitFrame - turn_.now + (r.hitFrame - r.fireFrame) * turn_.flightPercent / 100;
        if (r.target == -1) {
            cost -= turn_.saucerSmall ? w.saucerSmall : w.saucerLarge;
        } else {
            cost -= w.sizeBonus[turn_.committed.asteroids[r.target].size];
            if (r.target == turn_.threatAsteroid && r.hitFrame <= threatFrame) {
                cost -= w.threat;
            }
        }
        if (turn_.threatAsteroid == HIT_BY_SAUCER && r.target == -1 && r.hitFrame <= threatFrame) {
            cost -= w.threat;
        }
        return cost;
    }

    // A shot that would split an asteroid before the fragments a shot in flight is going for are
    // made: it would change them.
    bool upsets(const ShotResult& r) const {
        return r.target >= 0 && r.hitFrame <= turn_.protectedFrame &&
               turn_.committed.asteroids[r.target].size > rules::SIZE_SMALL;
    }

    // The latest hit of a shot leaving in `fireFrame` that can cost less than `bound`: a shot
    // whose hit comes too late to beat it even with the most any target takes off need not
    // be followed any further.
    int lastUsefulHit(int bound, int fireFrame) const {
        return bound == NO_HIT ? NO_HIT
                               : LastHitBelow(bound + maxBonus_, turn_.now, fireFrame,
                                              turn_.flightPercent, life(fireFrame));
    }

private:
    static int MaxBonus(const Turn& turn) {
        const PlanWeights& w = turn.weights;
        const World& committed = turn.committed;
        const int threatBonus = std::max(w.threat, 0);
        int maxBonus = 0;
        if ((committed.saucer.present || turn.entryFrame >= 0) && !turn.saucerClaimed) {
            maxBonus =
                std::max(maxBonus, (turn.saucerSmall ? w.saucerSmall : w.saucerLarge) +
                                       (turn.threatAsteroid == HIT_BY_SAUCER ? threatBonus : 0));
        }
        for (int r = 0; r < committed.asteroidCount; ++r) {
            maxBonus = std::max(maxBonus, w.sizeBonus[committed.asteroids[r].size] +
                                              (r == turn.threatAsteroid ? threatBonus : 0));
        }
        return maxBonus;
    }

    const Turn& turn_;
    const int maxBonus_;
};

// A turn of `k` frames (`sign` +1 left, -1 right, 0 none) that brings a shot onto a target.
struct Candidate {
    int cost = 0;
    int k = 0;
    int sign = 0;
    int direction = 0;
    ShotResult r;
};

// Cheapest first.
struct CandidateTurns {
    Candidate items[2 * MAX_TURN_FRAMES + 2];
    int count = 0;
};

// Every turn that brings a shot onto a target, with the frame it hits. `lastSign` is the
// way the ship turned last.
void ListCandidateTurns(Turn& turn, const Costs& costs, int lastSign, CandidateTurns& out) {
    const PlanWeights& weights = turn.weights;
    const ShipState& ship = turn.committed.ship;
    const bool fireHeld = turn.committed.previousFire;
    const int first = turn.first;
    const int firstFree = turn.slotFree[0];
    const int lookahead = std::min(weights.lookaheadTargets, MAX_LOOKAHEAD_TARGETS);
    // Only the cheapest candidate of each of the `lookahead` cheapest targets is weighed
    // with its follow-up: once that many targets have one, a candidate that cannot cost less
    // than the dearest of them sorts after it and is left out (a later one only lowers that
    // cost). A shot that waits for its target needs to know that nothing else is hit.
    const bool boundCandidates = weights.waitFrames < 2 && lookahead > 0;
    int targetCost[MAX_ASTEROIDS + 1];  // the cheapest candidate's cost by target + 1
    std::fill(targetCost, targetCost + MAX_ASTEROIDS + 1, NO_HIT);
    int candidateBound = NO_HIT;
    for (int k = 0; k <= MAX_TURN_FRAMES; ++k) {
        for (int sign = -1; sign <= 1; sign += 2) {
            if (k == 0 && sign > 0) {
                continue;
            }
            int fireFrame = std::max(k == 0 ? first : first + k - 1, firstFree);
            if (fireFrame == first && fireHeld) {
                ++fireFrame;
            }
            const int direction = ship.direction + sign * rules::ROTATION_STEP * k;
            const int reversal = k > 0 && lastSign != 0 && sign != lastSign ? weights.reversal : 0;
            const int lastHit = costs.lastUsefulHit(
                candidateBound == NO_HIT ? NO_HIT : candidateBound - reversal, fireFrame);
            // Where nothing is hit at once, the target may still move into the line.
            ShotResult r = Evaluate(turn.layout, ship, direction, fireFrame, costs.life(fireFrame),
                                    NO_TARGET, lastHit);
            for (int wait = 2; r.target == NO_TARGET && wait <= weights.waitFrames; wait += 2) {
                r = Evaluate(turn.layout, ship, direction, fireFrame + wait,
                             costs.life(fireFrame + wait));
            }
            if (r.target == NO_TARGET || costs.upsets(r)) {
                continue;
            }
            const int cost = costs.of(r) + reversal;
            out.items[out.count++] = Candidate{cost, k, k == 0 ? 0 : sign, direction, r};
            int& known = targetCost[r.target + 1];
            if (boundCandidates && cost < known) {
                known = cost;
                int found[MAX_ASTEROIDS + 1];
                int n = 0;
                for (const int c : targetCost) {
                    if (c != NO_HIT) {
                        found[n++] = c;
                    }
                }
                if (n >= lookahead) {
                    std::nth_element(found, found + lookahead - 1, found + n);
                    candidateBound = found[lookahead - 1];
                }
            }
        }
    }
    // Stable: of equal costs the shorter turn, and the right turn, come first.
    std::stable_sort(out.items, out.items + out.count,
                     [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
}

// The planned shot: the turn onto it and the way the best shot after it starts to turn.
struct Aim {
    ShotResult shot;
    int k = 0;           // frames of turning before it leaves
    int sign = 0;        // +1 left, -1 right, 0 straight on
    int followSign = 0;  // the turn the best follow-up starts with; 0 straight on
};

// The best turn for each of the nearest targets, weighed with the best shot that can follow
// it from where that turn leaves the nose: a target that leaves the ship facing the next one
// comes first.
Aim WeighFollowUpShots(Turn& turn, const Costs& costs, const CandidateTurns& candidates) {
    const PlanWeights& weights = turn.weights;
    const ShipState& ship = turn.committed.ship;
    const int lookahead = std::min(weights.lookaheadTargets, MAX_LOOKAHEAD_TARGETS);
    Aim aim;
    int bestCost = NO_HIT;
    int looked[MAX_LOOKAHEAD_TARGETS];
    int lookedCount = 0;
    int evaluations = 0;
    for (int c = 0; c < candidates.count && lookedCount < lookahead; ++c) {
        const Candidate& a = candidates.items[c];
        if (std::find(looked, looked + lookedCount, a.r.target) != looked + lookedCount) {
            continue;
        }
        looked[lookedCount++] = a.r.target;
        int follow = weights.noFollowCost;
        int followSign = 0;
        // The follow-up needs a second slot: one free already, or the first shot's own.
        const int slotNext = std::min(turn.slotFree[1], a.r.hitFrame + 1);
        const int fa = a.r.fireFrame;
        for (int k2 = 0; k2 <= MAX_TURN_FRAMES && lookahead > 1; ++k2) {
            // Fire needs a release between presses: the next shot two frames on at the soonest.
            const int f2 = std::max(fa + std::max(k2, 2), slotNext);
            if (f2 - turn.now - FOLLOW_BONUS_BOUND >= follow ||
                evaluations >= MAX_FOLLOW_EVALUATIONS) {
                break;
            }
            for (int sign = -1; sign <= 1; sign += 2) {
                if (k2 == 0 && sign > 0) {
                    continue;
                }
                ++evaluations;
                const ShotResult r2 =
                    Evaluate(turn.layout, ship, a.direction + sign * rules::ROTATION_STEP * k2, f2,
                             costs.life(f2), a.r.target, costs.lastUsefulHit(follow, f2));
                if (r2.target == NO_TARGET || costs.upsets(r2)) {
                    continue;
                }
                const int cost2 = costs.of(r2);
                if (cost2 < follow) {
                    follow = cost2;
                    followSign = k2 == 0 ? 0 : sign;
                }
            }
        }
        const int total = a.cost + follow * weights.followPercent / 100;
        if (total < bestCost) {
            bestCost = total;
            aim.sign = a.sign;
            aim.k = a.k;
            aim.shot = a.r;
            aim.followSign = followSign;
        }
    }
    return aim;
}

struct Escape {
    bool shotSaves = false;  // the planned shot takes the threat in time
    bool escaping = false;
    std::uint8_t keys = 0;  // the escape's keys in `first`
    // The game's own state, stepped with the ship coasting, keeps it: the threat the courses
    // see is not one, and no jump is made for it.
    bool coastingKeeps = false;
};

// Where the courses find no escape and the belief is exact: the search over the pilot's keys
// on the game's own state, starting with the plan kept from the turn before.
void SearchEscapeOnTheGame(Turn& turn, KeptEscape& kept, int threatFrame, Escape& escape) {
    const PlanWeights& weights = turn.weights;
    PlanChoice& choice = turn.choice;
    const bool follows = kept.valid && kept.firstFrame + 1 == turn.first;
    const bool resumes = kept.resumeCost >= 0 && kept.resumeFirst + 1 == turn.first;
    kept.valid = false;
    kept.resumeCost = -1;
    Belief belief = BeliefOf(turn.model);
    if (!belief.exact) {
        return;
    }
    AdvanceToKeys(belief, turn.model, turn.first);
    const int until = threatFrame + weights.dodgeMargin;
    // A wave that enters before then may enter anywhere its unseen low bytes allow: the plan
    // must keep the ship at both ends of their range as well.
    Belief variants[ENTRY_VARIANTS];
    const int variantCount = EntryVariants(belief, until - belief.frame, variants);
    KeyPlan plan;
    bool found = false;
    int passes = 0;
    if (follows) {
        plan = kept.plan.after();
        const int keptUntil = std::max(until, kept.until);
        found = PlanKeepsShip(belief, plan, keptUntil, passes);
        for (int v = 0; v < variantCount && found; ++v) {
            found = PlanKeepsShip(variants[v], plan, keptUntil, passes);
        }
    }
    if (!found) {
        // The plans the last turn found wanting start a frame later now, and seldom do
        // better: the search goes on where it stopped.
        const SearchResult r = SearchEscape(belief, variants, variantCount, until,
                                            weights.searchPasses, resumes ? kept.resumeCost : 0);
        found = r.found;
        plan = r.plan;
        if (!found && r.stoppedAt >= 0) {
            kept.resumeCost = r.stoppedAt;
            kept.resumeFirst = turn.first;
        }
    }
    if (!found) {
        return;
    }
    kept.valid = true;
    kept.plan = plan;
    kept.firstFrame = turn.first;
    kept.until = std::max(until, follows ? kept.until : until);
    if (plan.cost() == 0) {
        escape.coastingKeeps = true;
        return;
    }
    escape.escaping = true;
    escape.keys = plan.keysAt(0);
    choice.dodgeTurn = plan.turnFrames;
    choice.dodgeSign = plan.sign;
    choice.dodgeThrust = plan.thrustFrames;
}

// A threat that no shot removes in time: the cheapest turn-and-thrust that escapes.
Escape FindEscape(Turn& turn, const Aim& aim, KeptEscape& kept) {
    const PlanWeights& weights = turn.weights;
    PlanChoice& choice = turn.choice;
    const ShotResult& best = aim.shot;
    Escape escape;
    escape.shotSaves = choice.threatFrame >= 0 && best.target != NO_TARGET &&
                       best.hitFrame < choice.threatFrame &&
                       ((best.target == -1 && turn.threatAsteroid == HIT_BY_SAUCER) ||
                        (best.target >= 0 && best.target == turn.threatAsteroid));
    if (choice.threatFrame < 0 && weights.searchPasses > 0 && turn.ahead.shipLostFrame >= 0 &&
        turn.ahead.shipLostFrame - turn.first <= weights.dodgeHorizon) {
        // The courses see nothing coming, but the game stepped ahead loses the ship.
        SearchEscapeOnTheGame(turn, kept, turn.ahead.shipLostFrame, escape);
        return escape;
    }
    if (choice.threatFrame < 0 || escape.shotSaves ||
        choice.threatFrame - turn.first > weights.dodgeHorizon) {
        return escape;
    }
    int bestEscape = NO_HIT;
    for (const int turnFrames : ESCAPE_TURNS) {
        for (int sign = -1; sign <= 1; sign += 2) {
            if (turnFrames == 0 && sign > 0) {
                continue;
            }
            for (const int thrust : ESCAPE_THRUSTS) {
                if (turnFrames + thrust >= bestEscape) {
                    continue;
                }
                std::uint8_t plan[ESCAPE_PLAN] = {};
                for (int t = 0; t < turnFrames; ++t) {
                    plan[t] = sign > 0 ? rules::keys::LEFT : rules::keys::RIGHT;
                }
                for (int t = turnFrames; t < turnFrames + thrust; ++t) {
                    plan[t] = rules::keys::THRUST;
                }
                const int hit =
                    ShipHitFrame(turn.layout, turn.committed.ship, turn.committed.thrustParity,
                                 plan, turnFrames + thrust,
                                 choice.threatFrame - turn.layout.base + weights.dodgeMargin);
                if (hit == NO_HIT) {
                    bestEscape = turnFrames + thrust;
                    escape.keys = plan[0];
                    escape.escaping = true;
                    choice.dodgeTurn = turnFrames;
                    choice.dodgeSign = turnFrames == 0 ? 0 : sign;
                    choice.dodgeThrust = thrust;
                }
            }
        }
    }
    if (!escape.escaping && weights.searchPasses > 0 && weights.knowRandom != 0) {
        SearchEscapeOnTheGame(turn, kept, choice.threatFrame, escape);
    }
    return escape;
}

// Shorter flights: with nothing on course for it, the ship closes in on its target while its
// nose is on it; a shot leaves before the thrust of its frame, so it stays exact. Its target,
// not the asteroids' middle: late in a wave the asteroids left are spread over the field, and
// between waves the target is where the next wave enters.
bool ApproachThrust(const Turn& turn, const ShotResult& target) {
    const World& committed = turn.committed;
    const ShipState& ship = committed.ship;
    const PlanWeights& w = turn.weights;
    // Without the lock the fragments to come and the saucer's aim are guesses: a ship on the
    // move meets them.
    if (!turn.foresight || turn.model.lives < w.approachShips ||
        (w.approachSaucer == 0 && (committed.saucer.present || turn.entryFrame >= 0))) {
        return false;
    }
    int hx = 0, hy = 0;
    HitPoint(turn.layout, target, hx, hy);
    const long dx = WrapDelta(hx, ship.x, rules::FIELD_X);
    const long dy = WrapDelta(hy, ship.y, rules::FIELD_Y);
    const long near = w.approachDistance;
    const long along = (static_cast<long>(rules::Cosine(ship.direction)) * ship.vx +
                        static_cast<long>(rules::Sine(ship.direction)) * ship.vy) /
                       rules::SINE_ONE;
    return dx * dx + dy * dy > near * near && along < w.approachSpeed;
}

struct Keys {
    std::uint8_t held = 0;
    bool fires = false;
};

// The keys for the planned shot, or the escape's: the turn now, and fire in `first` when a
// slot is free, the press rule allows it and the shot hits. `lastSign` becomes the way the
// ship turns now, where it turns.
Keys ChooseKeys(Turn& turn, const Costs& costs, const Aim& aim, const Escape& escape,
                int& lastSign) {
    const PlanWeights& weights = turn.weights;
    const World& committed = turn.committed;
    const ShipState& ship = committed.ship;
    PlanChoice& choice = turn.choice;
    const int first = turn.first;
    const ShotResult& best = aim.shot;
    int bestK = aim.k;
    int bestSign = aim.sign;
    Keys out;
    // The turn onto the planned shot, before an escape takes the keys.
    if (escape.escaping) {
        out.held = escape.keys;
        bestSign = (escape.keys & rules::keys::LEFT) != 0    ? 1
                   : (escape.keys & rules::keys::RIGHT) != 0 ? -1
                                                             : 0;
        bestK = bestSign != 0 ? 1 : 0;
    } else if (bestK > 0) {
        out.held |= bestSign > 0 ? rules::keys::LEFT : rules::keys::RIGHT;
    } else if (aim.followSign != 0) {
        // The shot leaves now: the nose may already start towards the next target.
        out.held |= aim.followSign > 0 ? rules::keys::LEFT : rules::keys::RIGHT;
    }
    lastSign = bestK > 0 ? bestSign : lastSign;

    int turnNow = bestK > 0                                 ? bestSign * rules::ROTATION_STEP
                  : !escape.escaping && aim.followSign != 0 ? aim.followSign * rules::ROTATION_STEP
                                                            : 0;
    if (turn.slotFree[0] <= first && !committed.previousFire) {
        ShotResult r =
            Evaluate(turn.layout, ship, ship.direction + turnNow, first, costs.life(first));
        if (bestK == 0 && turnNow != 0 && r.target != best.target) {
            // Turning early would lose the shot: it leaves straight, and the turn waits.
            turnNow = 0;
            out.held &= static_cast<std::uint8_t>(~(rules::keys::LEFT | rules::keys::RIGHT));
            r = Evaluate(turn.layout, ship, ship.direction, first, costs.life(first));
        }
        if (r.target != NO_TARGET && !costs.upsets(r) &&
            (r.hitFrame - first <= turn.opportunity || r.target == best.target ||
             (bestK <= 1 && r.hitFrame == best.hitFrame))) {
            out.fires = true;
            choice.fireFrame = first;
            choice.hitFrame = r.hitFrame;
            choice.targetId = r.target == -1 ? TARGET_SAUCER : committed.asteroids[r.target].id;
            choice.direction = (ship.direction + turnNow) & (rules::DIRECTIONS - 1);
            HitPoint(turn.layout, r, choice.hitX, choice.hitY);
        }
    }
    if (out.fires) {
        out.held |= rules::keys::FIRE;
    } else if (best.target != NO_TARGET) {
        choice.hitFrame = best.hitFrame;
        choice.targetId = best.target == -1 ? TARGET_SAUCER : committed.asteroids[best.target].id;
        choice.fireFrame = best.fireFrame;
        choice.direction =
            (ship.direction + aim.sign * rules::ROTATION_STEP * aim.k) & (rules::DIRECTIONS - 1);
        choice.turnFrames = aim.k;
        choice.turnSign = aim.sign;
        HitPoint(turn.layout, best, choice.hitX, choice.hitY);
    }
    if (out.fires || best.target != NO_TARGET) {
        choice.errand = Errand::AIM;
    }
    if (weights.approachSpeed > 0 && !escape.escaping && choice.threatFrame < 0 &&
        bestK <= weights.approachTurn && best.target >= 0 && committed.asteroidCount > 0 &&
        ApproachThrust(turn, best)) {
        out.held |= rules::keys::THRUST;
    }
    return out;
}

// The game's own state, stepped with these keys and then coasting, keeps the ship for
// `frames`; true where the belief is not exact enough to tell.
bool BeliefKeepsShip(const Turn& turn, std::uint8_t keys, int frames) {
    Belief belief = BeliefOf(turn.model);
    if (!belief.exact) {
        return true;
    }
    AdvanceToKeys(belief, turn.model, turn.first);
    if (StepBelief(belief, keys).shipsLost > 0) {
        return false;
    }
    for (int t = 1; t < frames; ++t) {
        if (StepBelief(belief, 0).shipsLost > 0) {
            return false;
        }
    }
    return true;
}

// Without foresight the next wave may enter anywhere along its edges: a ship that waits for
// it near one makes its way home faster.
bool WaveEdgeNear(const Turn& turn) {
    const ShipState& ship = turn.committed.ship;
    const auto near = [](int v, int period) {
        return v < WAVE_EDGE_BAND || v >= period - WAVE_EDGE_BAND;
    };
    return !turn.foresight && turn.committed.asteroidCount == 0 &&
           (near(ship.x, rules::FIELD_X) || near(ship.y, rules::FIELD_Y));
}

PlanWeights FasterHome(const PlanWeights& w) {
    PlanWeights faster = w;
    faster.homeSpeed = std::max(w.homeSpeed, WAVE_EDGE_HOME_SPEED);
    return faster;
}

// Nothing to aim at and nothing coming (mostly the pause between two waves, and after an
// escape or a jump): the ship makes its way home, or after the asteroids left that no shot
// reaches yet. Then no thrust but an escape's may leave a course that does not coast clear.
void RunErrands(Turn& turn, const Aim& aim, const Escape& escape, Keys& keysOut) {
    const PlanWeights& weights = turn.weights;
    const ShipState& ship = turn.committed.ship;
    PlanChoice& choice = turn.choice;
    if (!escape.escaping && !keysOut.fires && aim.shot.target == NO_TARGET &&
        choice.threatFrame < 0) {
        const int chase = weights.chaseSpeed > 0
                              ? ChaseKeys(turn.layout, ship, 1, weights, choice.goalX, choice.goalY)
                              : -1;
        if (chase >= 0) {
            keysOut.held = static_cast<std::uint8_t>(chase);
            choice.errand = Errand::CHASE;
        } else if (weights.homeRadius > 0) {
            keysOut.held = HomeKeys(ship, WaveEdgeNear(turn) ? FasterHome(weights) : weights);
            choice.errand = Errand::HOME;
            choice.goalX = weights.homeX;
            choice.goalY = weights.homeY;
        }
    }
    // A shot or an asteroid that would pass the ship at rest may meet it on its way.
    if (!escape.escaping && (keysOut.held & rules::keys::THRUST) != 0) {
        const std::uint8_t plan[1] = {keysOut.held};
        if (ShipHitFrame(turn.layout, ship, turn.committed.thrustParity, plan, 1, SAFE_COAST) !=
                NO_HIT ||
            (weights.thrustCheck > 0 &&
             !BeliefKeepsShip(turn, keysOut.held, weights.thrustCheck))) {
            keysOut.held &= static_cast<std::uint8_t>(~rules::keys::THRUST);
        }
    }
}

// Without the lock any jump is a chance. With it the landing is known: a jump that fails its
// test, or lands on an asteroid's course, is not made; the ship stays and rams what comes.
bool JumpMayBeTaken(const PilotModel& model, const World& committed, int first,
                    const PlanWeights& w) {
    if (w.knowRandom == 0 || !model.lock.locked()) {
        return true;
    }
    Belief belief = BeliefOf(model);
    AdvanceToKeys(belief, model, first);
    if (belief.exact) {
        // The game itself, stepped through the jump and the watch after the return.
        int lost = StepBelief(belief, rules::keys::HYPERSPACE).shipsLost;
        for (int t = 0; t < rules::HYPERSPACE_FRAMES + LANDING_WATCH && lost == 0; ++t) {
            lost += StepBelief(belief, 0).shipsLost;
        }
        return lost == 0;
    }
    // The jump's draws as the game makes them; the landing weighed against the courses.
    StepBelief(belief, rules::keys::HYPERSPACE);
    const rules::Ship& landing = belief.state.objects.ship;
    if (landing.hyperspaceFails) {
        return false;
    }
    const int x = landing.x;
    const int y = landing.y;
    const int back = first + rules::HYPERSPACE_FRAMES - committed.frame;
    for (int r = 0; r < committed.asteroidCount; ++r) {
        const AsteroidState& asteroid = committed.asteroids[r];
        for (int t = back; t <= back + LANDING_WATCH; ++t) {
            const Body b = Advance(asteroid.body, t);
            if (asteroid.alive && rules::Hits(x, y, b.x, b.y,
                                              rules::AsteroidHitValue(asteroid.size) +
                                                  rules::BONUS_SHIP + LANDING_MARGIN)) {
                return false;
            }
        }
    }
    return true;
}

// What the threat is and what the plan does about it, for those who watch.
void DescribeThreat(Turn& turn, const Escape& escape) {
    PlanChoice& choice = turn.choice;
    if (choice.threatFrame < 0) {
        return;
    }
    if (turn.threatAsteroid >= 0) {
        choice.threatBy = ThreatBy::ASTEROID;
        choice.threatId = turn.committed.asteroids[turn.threatAsteroid].id;
    } else {
        choice.threatBy = turn.threatAsteroid == HIT_BY_SAUCER        ? ThreatBy::SAUCER
                          : turn.threatAsteroid == HIT_BY_SAUCER_SHOT ? ThreatBy::SAUCER_SHOT
                                                                      : ThreatBy::OWN_SHOT;
    }
    if (escape.escaping) {
        choice.answer = Answer::DODGE;
    } else if (escape.shotSaves || choice.answer == Answer::SHOT) {
        choice.answer = Answer::SHOT;
    } else if (choice.threatFrame - turn.first > turn.weights.dodgeHorizon) {
        choice.answer = Answer::LATER;
    }
}

// The last resort: the ship is hit in `first` unless it leaves.
void JumpAsLastResort(Turn& turn, const Escape& escape, Keys& keysOut) {
    PlanChoice& choice = turn.choice;
    const int threatAsteroid = turn.threatAsteroid;
    if (choice.threatFrame >= 0 && choice.threatFrame <= turn.first && !escape.escaping &&
        !escape.coastingKeeps) {
        // A shot that meets the threat in the very frame it reaches the ship comes too late
        // where the asteroid's position is a unit off, and an asteroid that splits there leaves its
        // fragments on the ship.
        const bool savedByShot =
            keysOut.fires && choice.hitFrame < choice.threatFrame &&
            ((choice.targetId == TARGET_SAUCER && threatAsteroid == HIT_BY_SAUCER) ||
             (threatAsteroid >= 0 &&
              choice.targetId == turn.committed.asteroids[threatAsteroid].id));
        if (!savedByShot && JumpMayBeTaken(turn.model, turn.committed, turn.first, turn.weights)) {
            keysOut.held = rules::keys::HYPERSPACE;
        }
        choice.answer = savedByShot ? Answer::SHOT : Answer::NONE;
    }
    DescribeThreat(turn, escape);
    if (keysOut.held == rules::keys::HYPERSPACE) {
        choice.answer = Answer::JUMP;
    }
}

}  // namespace
}  // namespace plan

Planner::Planner() : layout_(new plan::Layout()), ahead_(new plan::GameAhead()) {}

Planner::Planner(const Planner& other)
    : weights(other.weights),
      lastSign_(other.lastSign_),
      kept_(other.kept_),
      layout_(new plan::Layout(*other.layout_)),
      ahead_(new plan::GameAhead(*other.ahead_)) {}

Planner& Planner::operator=(const Planner& other) {
    weights = other.weights;
    lastSign_ = other.lastSign_;
    kept_ = other.kept_;
    *layout_ = *other.layout_;
    *ahead_ = *other.ahead_;
    return *this;
}

Planner::~Planner() = default;

void Planner::reset() {
    lastSign_ = 0;
    kept_ = KeptEscape();
}

PlanChoice Planner::decide(const PilotModel& model) {
    PlanChoice choice;
    if (!model.shipPresent) {
        return choice;
    }
    plan::Turn turn(model, weights, *layout_, *ahead_, choice);
    choice.baseFrame = turn.first - 1;
    if (!plan::PlayKeysSent(turn)) {
        return choice;
    }
    plan::FollowShotsInFlight(turn);
    plan::Foresee(turn);
    plan::LayOutCourses(turn);
    plan::ForeseeSaucerShot(turn);
    const plan::Costs costs(turn);
    plan::CandidateTurns candidates;
    plan::ListCandidateTurns(turn, costs, lastSign_, candidates);
    const plan::Aim aim = plan::WeighFollowUpShots(turn, costs, candidates);
    const plan::Escape escape = plan::FindEscape(turn, aim, kept_);
    plan::Keys keysOut = plan::ChooseKeys(turn, costs, aim, escape, lastSign_);
    plan::RunErrands(turn, aim, escape, keysOut);
    plan::JumpAsLastResort(turn, escape, keysOut);
    choice.keys = keysOut.held;
    return choice;
}

}  // namespace pilot
