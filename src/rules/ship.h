// The ship's controls as the game applies them in one frame: turning, thrust and friction,
// the move by the velocity's high bytes, and the place and velocity of a new shot. Inline:
// the plan lays out thousands of these moves and shots in a turn.
#pragma once

#include <algorithm>
#include <cstdint>

#include "rules/arithmetic.h"
#include "rules/gamestate.h"

namespace rules {

namespace detail {

// Three quarters of a sine value, the distance of a new shot ahead of its source.
inline int ThreeQuarters(int value) {
    return Asr(value, 1) + Asr(value, 2);
}

inline int ClampShotSpeed(int v) {
    return std::min(std::max(v, -SHOT_SPEED_LIMIT), SHOT_SPEED_LIMIT);
}

inline void ThrustAxis(int& v, int push, bool thrust) {
    if (thrust) {
        v += push;
        if (v > VELOCITY_LIMIT) {
            v = VELOCITY_LIMIT;
        } else if (v < VELOCITY_FLOOR) {
            v = -VELOCITY_LIMIT;
        }
    } else if (v != 0) {
        const int h = HighByte(v);
        v += h >= 0 ? -(2 * h + 1) : -2 * h;
    }
}

}  // namespace detail

// A held rotate key turns the nose by 3 units a frame; left wins over right.
inline int Turn(int direction, std::uint8_t keysHeld) {
    if ((keysHeld & keys::LEFT) != 0) {
        return (direction + ROTATION_STEP) & (DIRECTIONS - 1);
    }
    if ((keysHeld & keys::RIGHT) != 0) {
        return (direction - ROTATION_STEP) & (DIRECTIONS - 1);
    }
    return direction;
}

// One frame's thrust or friction on an 8.8 velocity (the game applies it in every other
// frame): thrust adds twice the unit vector, clamped to a high byte of -64 .. +63; friction
// takes a 128th, at least one step, off each axis.
inline void ApplyThrust(int& vx, int& vy, int direction, bool thrust) {
    detail::ThrustAxis(vx, 2 * Cosine(direction), thrust);
    detail::ThrustAxis(vy, 2 * Sine(direction), thrust);
}

// The ship's move in one frame by the high bytes of its velocity.
inline void MoveShip(int& x, int& y, int vx, int vy) {
    x = Wrap(x + HighByte(vx), FIELD_X);
    y = Wrap(y + HighByte(vy), FIELD_Y);
}

// A new shot before its first move: three quarters of the unit vector ahead of its source,
// with the source's velocity (whole units) plus half the unit vector, clamped. Its life is
// the full count.
inline Shot ShotFrom(int x, int y, int vx, int vy, int direction) {
    const int c = Cosine(direction);
    const int s = Sine(direction);
    Shot shot;
    shot.used = true;
    shot.vx = detail::ClampShotSpeed(vx + Asr(c, 1));
    shot.vy = detail::ClampShotSpeed(vy + Asr(s, 1));
    shot.x = Wrap(x + detail::ThreeQuarters(c), FIELD_X);
    shot.y = Wrap(y + detail::ThreeQuarters(s), FIELD_Y);
    shot.life = SHOT_LIFE;
    return shot;
}

}  // namespace rules
