// The ship's move by one frame as the plan plays it forward: its escapes, its coasting and
// the course a thrust leaves. Every such step goes through here, so that the plan follows
// the game's rules for the ship in one place.
#pragma once

#include <cstdint>

#include "pilotpredict.h"
#include "pilotrules.h"

namespace pilot {
namespace plan {

// `held` keys in one frame: the turn first, then the velocity where thrust and friction act
// in this frame (`velocityFrame`), then the move by the velocity's high bytes.
inline void MoveShipOneFrame(ShipState& ship, std::uint8_t held, bool velocityFrame) {
    if ((held & keys::LEFT) != 0) {
        ship.direction = (ship.direction + ROTATION_STEP) & (DIRECTIONS - 1);
    } else if ((held & keys::RIGHT) != 0) {
        ship.direction = (ship.direction - ROTATION_STEP) & (DIRECTIONS - 1);
    }
    if (velocityFrame) {
        StepShipVelocity(ship, (held & keys::THRUST) != 0);
    }
    ship.x = Wrap(ship.x + Asr(ship.vx, 8), FIELD_X);
    ship.y = Wrap(ship.y + Asr(ship.vy, 8), FIELD_Y);
}

}  // namespace plan
}  // namespace pilot
