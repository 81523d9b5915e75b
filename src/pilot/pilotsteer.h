// The ship's way to a place of its own when there is nothing to aim at: home, where the next
// wave's first shots are short, or after the asteroids that no shot reaches yet.
#pragma once

#include <cstdint>

#include "pilotlayout.h"
#include "pilotplan.h"

namespace pilot {
namespace plan {

// The keys towards home, and at rest the nose turned to where the next wave's first shots
// are likeliest to go.
std::uint8_t HomeKeys(const ShipState& ship, const PlanWeights& w);

// The keys after the nearest asteroid out of reach (or, with every asteroid taken by a shot in
// flight, towards the fragments to come), with the place it makes for in `goalX`, `goalY`;
// -1 where there is neither. Asteroids count from layout index `bornBy` on.
int ChaseKeys(const Layout& layout, const ShipState& ship, int bornBy, const PlanWeights& w,
              int& goalX, int& goalY);

}  // namespace plan
}  // namespace pilot
