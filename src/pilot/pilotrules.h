// The game's rules as the pilot needs them, in the game's own units: the playfield in
// internal units (8 to a screen unit), the sine table, shots, collision values and the hit
// test. Plain functions without state.
#pragma once

#include <cstdint>

namespace pilot {

const int FIELD_X = 8192;  // internal units; both axes wrap
const int FIELD_Y = 6144;
const int UNIT_SHIFT = 3;         // screen unit = internal unit >> 3
const int SCREEN_Y_OFFSET = 128;  // screen y of internal y 0
const int SHIP_START_X = 4192;    // the ship's place at every respawn
const int SHIP_START_Y = 3168;

const int DIRECTIONS = 256;
const int ROTATION_STEP = 3;  // direction units per frame of a held rotate key

const int SHOT_SLOTS = 4;
const int SHOT_SPEED_LIMIT = 111;
const int SHOT_LIFE_MIN = 69;  // frames a shot is drawn: 69 to 72 by the 4-frame phase
const int SHOT_LIFE_MAX = 72;
const int SHOT_LIFE_PHASES = 4;  // the life counts down in every 4th frame

// Asteroid sizes as the game codes them.
const int SIZE_SMALL = 1;
const int SIZE_MEDIUM = 2;
const int SIZE_LARGE = 4;

// Collision: target values and the tested object's bonus; no hit from HIT_RANGE on.
const int HIT_RANGE = 512;
const int HIT_SHIP = 42;
const int HIT_SMALL_SAUCER = 42;
const int HIT_LARGE_SAUCER = 72;
const int BONUS_SHIP = 28;
const int BONUS_SMALL_SAUCER = 19;
const int BONUS_LARGE_SAUCER = 37;

const int POINTS_SMALL_SAUCER = 1000;
const int POINTS_LARGE_SAUCER = 200;

// Key bits of the key datagram.
namespace keys {
const std::uint8_t HYPERSPACE = 0x01;
const std::uint8_t FIRE = 0x02;
const std::uint8_t THRUST = 0x04;
const std::uint8_t RIGHT = 0x08;
const std::uint8_t LEFT = 0x10;
}  // namespace keys

// round(127 sin(2 pi d / 256)) and the cosine, as the game's table gives them.
int Sine(int direction);
int Cosine(int direction);

// Arithmetic shift right, also for negative values.
inline int Asr(int value, int bits) {
    return value >= 0 ? value >> bits : ~(~value >> bits);
}

// The index of the lowest set bit of a value that is not 0.
inline int LowestSetBit(std::uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctzll(v);
#else
    int n = 0;
    while ((v & 1) == 0) {
        v >>= 1;
        ++n;
    }
    return n;
#endif
}

inline int Wrap(int value, int period) {
    const int r = value % period;
    return r < 0 ? r + period : r;
}

// The shortest signed difference a - b on a wrapping axis.
inline int WrapDelta(int a, int b, int period) {
    int d = Wrap(a - b, period);
    return d > period / 2 ? d - period : d;
}

// The game's collision test: a box of half-width 2T cut at the corners, on the raw
// coordinates (no test across the edges).
inline bool Hits(int x1, int y1, int x2, int y2, int t) {
    const int dx = x1 > x2 ? x1 - x2 : x2 - x1;
    const int dy = y1 > y2 ? y1 - y2 : y2 - y1;
    if (dx >= HIT_RANGE || dy >= HIT_RANGE) {
        return false;
    }
    const int a = dx / 2;
    const int b = dy / 2;
    return a <= t && b <= t && 2 * (a + b) < 3 * t;
}

int RockHitValue(int size);  // 132, 72 or 42
int RockPoints(int size);    // 20, 50 or 100

// A new shot: start point three quarters of the unit vector ahead of the ship, velocity the
// ship's (high bytes) plus half the unit vector, clamped. Position before its first move.
struct ShotStart {
    int x = 0, y = 0;
    int vx = 0, vy = 0;
};
ShotStart FireFrom(int shipX, int shipY, int shipVxHigh, int shipVyHigh, int direction);

// Screen coordinates of an internal position.
inline int ScreenX(int x) {
    return x >> UNIT_SHIFT;
}
inline int ScreenY(int y) {
    return (y >> UNIT_SHIFT) + SCREEN_Y_OFFSET;
}

}  // namespace pilot
