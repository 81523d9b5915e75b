// The ship's controls in one frame.
#include "rules/ship.h"

#include <algorithm>

#include "rules/arithmetic.h"

namespace rules {

namespace {

// Three quarters of a sine value, the distance of a new shot ahead of its source.
int ThreeQuarters(int value) {
    // Half and quarter are cut separately, so 127 gives 63 + 31 = 94, not 95.
    return Asr(value, 1) + Asr(value, 2);
}

int ClampShotSpeed(int v) {
    return std::min(std::max(v, -SHOT_SPEED_LIMIT), SHOT_SPEED_LIMIT);
}

void ThrustAxis(int& v, int push, bool thrust) {
    if (thrust) {
        v += push;
        if (v > VELOCITY_LIMIT) {
            v = VELOCITY_LIMIT;
        } else if (v < VELOCITY_FLOOR) {
            // -16384 itself passes the test, but anything below it lands on -16383.
            v = -VELOCITY_LIMIT;
        }
    } else if (v != 0) {
        const int h = HighByte(v);
        // High byte 2 loses 5, high byte -2 gains 4. A velocity of -1 gains 2, so it crosses to 1
        // and reaches 0 on the next call.
        v += h >= 0 ? -(2 * h + 1) : -2 * h;
    }
}

}  // namespace

int Turn(int direction, std::uint8_t keysHeld) {
    if ((keysHeld & keys::LEFT) != 0) {
        return (direction + ROTATION_STEP) & (DIRECTIONS - 1);
    }
    if ((keysHeld & keys::RIGHT) != 0) {
        // The mask wraps below 0 too: 1 - 3 = -2 becomes 254.
        return (direction - ROTATION_STEP) & (DIRECTIONS - 1);
    }
    return direction;
}

void ApplyThrust(int& vx, int& vy, int direction, bool thrust) {
    ThrustAxis(vx, 2 * Cosine(direction), thrust);
    ThrustAxis(vy, 2 * Sine(direction), thrust);
}

void MoveShip(int& x, int& y, int vx, int vy) {
    // A velocity of 255 leaves x in place, while -1 moves it back one unit.
    x = Wrap(x + HighByte(vx), FIELD_X);
    y = Wrap(y + HighByte(vy), FIELD_Y);
}

Shot ShotFrom(int x, int y, int vx, int vy, int direction) {
    const int c = Cosine(direction);
    const int s = Sine(direction);
    Shot shot;
    shot.used = true;
    // Clamped after the sum: 60 plus half of 120 gives 120, cut to 111.
    shot.vx = ClampShotSpeed(vx + Asr(c, 1));
    shot.vy = ClampShotSpeed(vy + Asr(s, 1));
    shot.x = Wrap(x + ThreeQuarters(c), FIELD_X);
    shot.y = Wrap(y + ThreeQuarters(s), FIELD_Y);
    shot.life = SHOT_LIFE;
    return shot;
}

}  // namespace rules
