// The ship's controls as the game applies them in one frame: turning, thrust and friction,
// the move by the velocity's high bytes, and the place and velocity of a new shot.
#pragma once

#include "rules/gamestate.h"

namespace rules {

// A held rotate key turns the nose by 3 units a frame; left wins over right.
int Turn(int direction, std::uint8_t keysHeld);

// One frame's thrust or friction on an 8.8 velocity (the game applies it in every other
// frame): thrust adds twice the unit vector, clamped to a high byte of -64 .. +63; friction
// takes a 128th, at least one step, off each axis.
void ApplyThrust(int& vx, int& vy, int direction, bool thrust);

// The ship's move in one frame by the high bytes of its velocity.
void MoveShip(int& x, int& y, int vx, int vy);

// A new shot before its first move: three quarters of the unit vector ahead of its source,
// with the source's velocity (whole units) plus half the unit vector, clamped. Its life is
// the full count.
Shot ShotFrom(int x, int y, int vx, int vy, int direction);

}  // namespace rules
