// The game's arithmetic: shifts of signed values, the wrapping axes, the sine table, the
// collision test and screen coordinates. Plain functions without state.
#pragma once

#include <cstdint>

#include "rules/constants.h"

namespace rules {

const int BYTE_SHIFT = 8;
const int LOW_BYTE_MASK = 0xFF;

// Arithmetic shift right, also for negative values.
inline int Asr(int value, int bits) {
    return value >= 0 ? value >> bits : ~(~value >> bits);
}

// The whole internal units of an 8.8 velocity: what a frame moves the ship by.
inline int HighByte(int velocity) {
    return Asr(velocity, BYTE_SHIFT);
}

// A position with its high byte replaced: the game draws new high bytes and keeps the low
// byte the slot held.
inline int WithHighByte(int position, int high) {
    return (high << BYTE_SHIFT) | (position & LOW_BYTE_MASK);
}

inline int Wrap(int value, int period) {
    const int r = value % period;
    return r < 0 ? r + period : r;
}

// A difference of positions as the shortest displacement on the wrapping axis, in
// -period/2 .. period/2 - 1.
inline int ShortestWay(int difference, int period) {
    return Wrap(difference + period / 2, period) - period / 2;
}

// round(127 sin(2 pi d / 256)) and the cosine, as the game's table gives them.
const int SINE_ONE = 127;
int Sine(int direction);
int Cosine(int direction);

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

// 132, 72 or 42; inline, for the collision loops of every pass
inline int AsteroidHitValue(int size) {
    return size == SIZE_LARGE ? HIT_LARGE : size == SIZE_MEDIUM ? HIT_MEDIUM : HIT_SMALL;
}
int AsteroidPoints(int size);  // 20, 50 or 100

// Screen coordinates of an internal position, as the display list draws it.
inline int ScreenX(int x) {
    return x >> UNIT_SHIFT;
}
inline int ScreenY(int y) {
    return (y >> UNIT_SHIFT) + SCREEN_Y_OFFSET;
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

}  // namespace rules
