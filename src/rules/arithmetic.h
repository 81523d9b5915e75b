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

// Most values are on the field already, or one step off it: those cost no division.
inline int Wrap(int value, int period) {
    if (static_cast<unsigned>(value) < static_cast<unsigned>(period)) {
        return value;
    }
    if (value >= period && value - period < period) {
        return value - period;
    }
    if (value < 0 && value + period >= 0) {
        return value + period;
    }
    const int r = value % period;
    return r < 0 ? r + period : r;
}

// A difference of positions as the shortest displacement on the wrapping axis, in
// -period/2 .. period/2 - 1.
inline int ShortestWay(int difference, int period) {
    return Wrap(difference + period / 2, period) - period / 2;
}

// round(127 sin(2 pi d / 256)) and the cosine, as the game's table gives them. The table is
// written out, so the lookups of every pass inline to a load.
const int SINE_ONE = 127;
const int SINE_QUARTER_ENTRIES = DIRECTIONS / 4 + 1;
constexpr int SINE_QUARTER[SINE_QUARTER_ENTRIES] = {
    0,   3,   6,   9,   12,  16,  19,  22,  25,  28,  31,  34,  37,  40,  43,  46,  49,
    51,  54,  57,  60,  63,  65,  68,  71,  73,  76,  78,  81,  83,  85,  88,  90,  92,
    94,  96,  98,  100, 102, 104, 106, 107, 109, 111, 112, 113, 115, 116, 117, 118, 120,
    121, 122, 122, 123, 124, 125, 125, 126, 126, 126, 127, 127, 127, 127};

struct SineTable {
    int value[DIRECTIONS];
};

// The whole turn from its first quarter: the second mirrors it, the second half negates.
constexpr SineTable MakeSineTable() {
    SineTable t{};
    const int half = DIRECTIONS / 2;
    const int quarter = DIRECTIONS / 4;
    for (int d = 0; d < DIRECTIONS; ++d) {
        const int inHalf = d % half;
        const int v = SINE_QUARTER[inHalf <= quarter ? inHalf : half - inHalf];
        t.value[d] = d < half ? v : -v;
    }
    return t;
}
inline constexpr SineTable SINE_TABLE = MakeSineTable();

inline int Sine(int direction) {
    return SINE_TABLE.value[direction & (DIRECTIONS - 1)];
}
inline int Cosine(int direction) {
    return SINE_TABLE.value[(direction + DIRECTIONS / 4) & (DIRECTIONS - 1)];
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
