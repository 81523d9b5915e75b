// The sine table, the asteroid values and the shot start of the game's rules.
#include "pilotrules.h"

#include <algorithm>
#include <cmath>

namespace pilot {

namespace {

const double PI = 3.14159265358979323846;
const int SINE_AMPLITUDE = 127;
const int HIT_LARGE = 132;
const int HIT_MEDIUM = 72;
const int HIT_SMALL = 42;
const int POINTS_LARGE = 20;
const int POINTS_MEDIUM = 50;
const int POINTS_SMALL = 100;

// The whole circle is worked out once: each entry is 127 times the sine, rounded to the nearest
// whole number, so a quarter turn (d = DIRECTIONS / 4) holds 127 and three quarters hold -127.
struct SineTable {
    int value[DIRECTIONS];
    SineTable() {
        for (int d = 0; d < DIRECTIONS; ++d) {
            value[d] =
                static_cast<int>(std::lround(SINE_AMPLITUDE * std::sin(2.0 * PI * d / DIRECTIONS)));
        }
    }
};

// Built on the first call, then shared by Sine and Cosine.
const SineTable& table() {
    static const SineTable t;
    return t;
}

}  // namespace

// The mask folds a direction outside the circle back into the table: -1 reads the last entry. This
// holds only while DIRECTIONS is a power of two.
int Sine(int direction) {
    return table().value[direction & (DIRECTIONS - 1)];
}

// A cosine is the sine a quarter turn further on, so one table serves both.
int Cosine(int direction) {
    return table().value[(direction + DIRECTIONS / 4) & (DIRECTIONS - 1)];
}

// A size that is neither large nor medium counts as small; RockPoints does the same.
int RockHitValue(int size) {
    return size == SIZE_LARGE ? HIT_LARGE : size == SIZE_MEDIUM ? HIT_MEDIUM : HIT_SMALL;
}

int RockPoints(int size) {
    return size == SIZE_LARGE ? POINTS_LARGE : size == SIZE_MEDIUM ? POINTS_MEDIUM : POINTS_SMALL;
}

// Half the nose's sine and cosine is added to the ship's speed, and each axis is clamped by
// itself. The start lies three quarters of the same values ahead of the ship: a cosine of 127
// gives 63 + 31 = 94 units across, wrapped at the field's edge.
ShotStart FireFrom(int shipX, int shipY, int shipVxHigh, int shipVyHigh, int direction) {
    const int c = Cosine(direction);
    const int s = Sine(direction);
    ShotStart shot;
    shot.vx = std::min(std::max(shipVxHigh + Asr(c, 1), -SHOT_SPEED_LIMIT), SHOT_SPEED_LIMIT);
    shot.vy = std::min(std::max(shipVyHigh + Asr(s, 1), -SHOT_SPEED_LIMIT), SHOT_SPEED_LIMIT);
    shot.x = Wrap(shipX + Asr(c, 1) + Asr(c, 2), FIELD_X);
    shot.y = Wrap(shipY + Asr(s, 1) + Asr(s, 2), FIELD_Y);
    return shot;
}

}  // namespace pilot
