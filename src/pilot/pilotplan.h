// The plan: from the model, the keys of the next frame the game will take. It weighs every
// rotation that brings the ship onto a target and the frame its shot would leave, simulates
// each shot in flight to its end (so no two shots go for one target), fires whenever a free
// slot, the press rule and a hit allow, puts the saucer and anything on course for the ship
// first, and jumps into hyperspace only when nothing else saves the ship.
#pragma once

#include <cstdint>

#include "pilotmodel.h"

namespace pilot {

const int TARGET_NONE = 0;
const int TARGET_SAUCER = -1;

struct PlanChoice {
    std::uint8_t keys = 0;
    int targetId = TARGET_NONE;  // rock track id, TARGET_SAUCER or TARGET_NONE
    int hitFrame = -1;           // frame the planned shot hits
    int fireFrame = -1;          // frame the planned shot leaves
    int threatFrame = -1;        // frame the ship would be hit if nothing were done; -1 none
    int claimed = 0;             // targets the shots in flight will hit
};

class Planner {
public:
    void reset() { lastSign_ = 0; }
    PlanChoice decide(const PilotModel& model);

private:
    int lastSign_ = 0;
};

}  // namespace pilot
