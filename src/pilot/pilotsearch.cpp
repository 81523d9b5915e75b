// The search over the pilot's own keys on copies of the game's state.
#include "pilotsearch.h"

#include <algorithm>

namespace pilot {

namespace {

// Steps `belief` by `frames` passes with the keys `keys`; false where the ship is lost.
bool StepKeeping(Belief& belief, std::uint8_t keys, int frames, int& passes) {
    for (int t = 0; t < frames; ++t) {
        // Counted before the step, so the pass that loses the ship is included; SearchEscape reads
        // the frame of the loss from this.
        ++passes;
        if (StepBelief(belief, keys).shipsLost > 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

// With turnFrames 4, sign 1 and thrustFrames 2, frames 0 to 3 give LEFT, 4 and 5 THRUST, and from
// 6 on no key.
std::uint8_t KeyPlan::keysAt(int t) const {
    if (t < turnFrames) {
        return sign > 0 ? rules::keys::LEFT : sign < 0 ? rules::keys::RIGHT : 0;
    }
    return t < turnFrames + thrustFrames ? rules::keys::THRUST : 0;
}

// Uses up the turn before the thrust, and clears the sign with the last turning frame. A plan that
// has come down to coasting is returned unchanged.
KeyPlan KeyPlan::after() const {
    KeyPlan next = *this;
    if (next.turnFrames > 0) {
        --next.turnFrames;
        next.sign = next.turnFrames > 0 ? next.sign : 0;
    } else if (next.thrustFrames > 0) {
        --next.thrustFrames;
    }
    return next;
}

// Steps a copy, so `start` stays usable for the next plan. The legs are cut to the frames there
// are: with 10 frames, a turn of 8 and a thrust of 6 become 8, 2 and no coasting. Where no frames
// are left it returns true without a pass.
bool PlanKeepsShip(const Belief& start, const KeyPlan& plan, int until, int& passes) {
    Belief b = start;
    const int frames = until - start.frame;
    const int turn = std::min(plan.turnFrames, frames);
    const int thrust = std::min(plan.thrustFrames, frames - turn);
    return StepKeeping(b, plan.keysAt(0), turn, passes) &&
           StepKeeping(b, rules::keys::THRUST, thrust, passes) &&
           StepKeeping(b, 0, frames - turn - thrust, passes);
}

SearchResult SearchEscape(const Belief& start, int until, int budget, int fromCost) {
    return SearchEscape(start, nullptr, 0, until, budget, fromCost);
}

SearchResult SearchEscape(const Belief& start, const Belief* variants, int variantCount, int until,
                          int budget, int fromCost) {
    SearchResult result;
    const int frames = until - start.frame;
    // Nothing to step: found stays false and stoppedAt stays -1, the same answer as a search that
    // tried every plan in vain.
    if (frames <= 0) {
        return result;
    }
    // The frame each way of turning loses the ship in while it turns: no longer turn that
    // way can keep it.
    int turnLost[2] = {SEARCH_TURN_MAX + 1, SEARCH_TURN_MAX + 1};
    const int costMax = SEARCH_TURN_MAX + SEARCH_THRUST_MAX;
    // Cost is turn plus thrust, so the first plan that holds is the cheapest, and the search can
    // return at once. Cost 0 is plain coasting. At cost 40 the turns below 10 are skipped, since
    // they would need more than 30 frames of thrust.
    for (int cost = std::max(0, fromCost); cost <= costMax; cost += SEARCH_STEP) {
        for (int turn = 0; turn <= std::min(cost, SEARCH_TURN_MAX); turn += SEARCH_STEP) {
            const int thrust = cost - turn;
            if (thrust > SEARCH_THRUST_MAX) {
                continue;
            }
            for (int sign = 1; sign >= -1; sign -= 2) {
                if (turn == 0 && sign < 0) {
                    continue;
                }
                const int way = sign > 0 ? 0 : 1;
                // If turning left loses the ship in its 5th frame, a left turn of 4 may still be
                // followed by thrust, but 6 or more would pass through the same loss.
                if (turn > 0 && turn >= turnLost[way]) {
                    continue;
                }
                // Asks for room for a full run from `start` before beginning a plan, so the result
                // depends on counted passes alone. Passes spent on the variants are added
                // afterwards and weigh on the next plan's check.
                if (result.passes + frames > budget) {
                    result.stoppedAt = cost;
                    return result;
                }
                KeyPlan plan;
                // The plan keeps its full lengths even where they reach past `until`; only the
                // stepping is cut short.
                plan.turnFrames = turn;
                plan.sign = turn > 0 ? sign : 0;
                plan.thrustFrames = thrust;
                Belief b = start;
                int steps = 0;
                // The turn is stepped apart from the rest so that `steps` tells the frame in which
                // turning itself lost the ship.
                const bool kept = StepKeeping(b, plan.keysAt(0), std::min(turn, frames), steps);
                if (!kept && turn > 0) {
                    turnLost[way] = std::min(turnLost[way], steps);
                }
                result.passes += steps;
                if (!kept) {
                    continue;
                }
                const int rest = frames - std::min(turn, frames);
                const int pushed = std::min(thrust, rest);
                // The turn's passes are already in the result, so the count starts again for
                // thrust and coasting.
                steps = 0;
                const bool safe = StepKeeping(b, rules::keys::THRUST, pushed, steps) &&
                                  StepKeeping(b, 0, rest - pushed, steps);
                result.passes += steps;
                bool everywhere = safe;
                // Variants are stepped only for a plan that holds from `start`, and the first one
                // that loses the ship ends the check.
                for (int v = 0; v < variantCount && everywhere; ++v) {
                    everywhere = PlanKeepsShip(variants[v], plan, until, result.passes);
                }
                if (everywhere) {
                    result.found = true;
                    result.plan = plan;
                    return result;
                }
            }
        }
    }
    // Every plan from fromCost on was tried: found is false and stoppedAt is -1, so there is no
    // cost to resume from.
    return result;
}

}  // namespace pilot
