// A search over the pilot's own keys on copies of the game's exact state: rules::Step moves
// each copy on with the keys of one plan, fragments, saucers and their shots included, and
// the cheapest plan that keeps the ship wins. Deterministic: the budget counts the game's
// passes, not time.
#pragma once

#include <cstdint>

#include "pilotbelief.h"

namespace pilot {

// Keys for the frames from the first one on: a turn, then thrust, then coasting.
struct KeyPlan {
    int turnFrames = 0;
    int sign = 0;  // +1 left, -1 right, 0 no turn
    int thrustFrames = 0;

    std::uint8_t keysAt(int t) const;
    // Frames the ship spends on it: what the search keeps low.
    int cost() const { return turnFrames + thrustFrames; }
    // The same plan one frame on, once its first frame's keys have gone out.
    KeyPlan after() const;
};

const int SEARCH_TURN_MAX = 42;    // frames: a little over a half turn
const int SEARCH_THRUST_MAX = 30;  // frames of thrust
const int SEARCH_STEP = 2;         // plans differ by this many frames of turn or thrust

// A plan found in one turn, for the next to check before it searches again.
struct KeptEscape {
    bool valid = false;
    KeyPlan plan;
    int firstFrame = 0;  // the frame its first keys acted in
    int until = 0;       // the frame it keeps the ship through
    // A search the budget cut short goes on in the next turn from this cost (-1: none).
    int resumeCost = -1;
    int resumeFirst = 0;  // the first frame of that turn
};

struct SearchResult {
    bool found = false;
    KeyPlan plan;
    int passes = 0;  // the game's passes the search stepped
    // Where the budget ran out: the cost whose plans were not all tried; -1 where every plan
    // was.
    int stoppedAt = -1;
};

// Whether the game, stepped from `start` with the plan's keys, keeps the ship through frame
// `until`; `passes` counts the passes.
bool PlanKeepsShip(const Belief& start, const KeyPlan& plan, int until, int& passes);

// The cheapest plan that keeps the ship through frame `until`, tried in the order of their
// cost (no turn before a turn, left before right) from the cost `fromCost` on, within
// `budget` passes of the game. `start` is the belief in the frame before the plan's first
// keys act.
SearchResult SearchEscape(const Belief& start, int until, int budget, int fromCost = 0);

// The same, where a plan must also keep the ship when stepped from each of `variants` (the
// same frame as `start`, with what the screen does not tell set otherwise).
SearchResult SearchEscape(const Belief& start, const Belief* variants, int variantCount, int until,
                          int budget, int fromCost = 0);

}  // namespace pilot
