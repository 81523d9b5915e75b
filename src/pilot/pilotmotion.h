// The ship's move by one frame as the plan plays it forward: its escapes, its coasting and
// the course a thrust leaves. Every such step goes through here, so that the plan follows
// the game's rules for the ship in one place.
#pragma once

#include <cstdint>

#include "pilotworld.h"
#include "rules/ship.h"

namespace pilot {
namespace plan {

// `held` keys in one frame: the turn first, then the velocity where thrust and friction act
// in this frame (`velocityFrame`), then the move by the velocity's high bytes.
inline void MoveShipOneFrame(ShipState& ship, std::uint8_t held, bool velocityFrame) {
    ship.direction = rules::Turn(ship.direction, held);
    if (velocityFrame) {
        rules::ApplyThrust(ship.vx, ship.vy, ship.direction, (held & rules::keys::THRUST) != 0);
    }
    rules::MoveShip(ship.x, ship.y, ship.vx, ship.vy);
}

}  // namespace plan
}  // namespace pilot
