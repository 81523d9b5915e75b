// The sine table and the asteroids' values.
#include "rules/arithmetic.h"

#include <cmath>

namespace rules {

namespace {

const double PI = 3.14159265358979323846;

struct SineTable {
    int value[DIRECTIONS];
    SineTable() {
        for (int d = 0; d < DIRECTIONS; ++d) {
            value[d] =
                static_cast<int>(std::lround(SINE_ONE * std::sin(2.0 * PI * d / DIRECTIONS)));
        }
    }
};

const SineTable& table() {
    static const SineTable t;
    return t;
}

}  // namespace

int Sine(int direction) {
    return table().value[direction & (DIRECTIONS - 1)];
}

int Cosine(int direction) {
    return table().value[(direction + DIRECTIONS / 4) & (DIRECTIONS - 1)];
}

int AsteroidPoints(int size) {
    return size == SIZE_LARGE ? POINTS_LARGE : size == SIZE_MEDIUM ? POINTS_MEDIUM : POINTS_SMALL;
}

}  // namespace rules
