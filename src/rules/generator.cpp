// What the game's random calls decide.
#include "rules/generator.h"

#include <algorithm>
#include <cmath>

#include "rules/arithmetic.h"
#include "rules/constants.h"

namespace rules {

namespace {

const double PI = 3.14159265358979323846;
const int AIM_DIVISOR = 64;  // the small saucer aims by the distance over this
const int FINE_AIM_MASK = 7;
const int FINE_AIM_SPAN = 8;
const int FINE_AIM_CARRY = 1;  // left by the score test
const int SIGN_BIT = 0x80;
const int PART_MASK = 15;
const int PART_RANGE = 16;
const int UNUSED_VELOCITY_CALLS = 3;  // the velocity routine's calls between vx and vy
const int SHAPE_SHIFT = 3;
const int SHAPE_MASK = 3;
const int EDGE_BIT = 1;
const int POSITION_MASK = 31;  // a random high byte of a position
const int HIGH_ROWS = 24;      // rows 24..31 fold onto 16..23
const int ROW_FOLD_MASK = 0x17;
const int HYPER_X_MIN = 3;
const int HYPER_X_MAX = 28;
const int HYPER_Y_MIN = 3;
const int HYPER_Y_MAX = 20;
const int HYPER_UNUSED_CALLS = 4;
const int HYPER_TESTED_FROM = 24;  // random rows below this return untested
const int HYPER_TEST_BASE = 4;     // tested value 4 + 2j, j = 0 .. 7
const int HYPER_TEST_MASK = 7;
const int SAUCER_HEIGHT_SHIFT = 3;
const int SAUCER_LOW_MASK = 7;  // the height's low 3 bits become the Y low byte's top
const int SAUCER_LOW_SHIFT = 5;
const int SAUCER_CLIMB_MASK = 3;

// The game's velocity routine: five calls, the first for vx and the last for vy.
void NextVelocity(Generator& g, int sourceVx, int sourceVy, int& vx, int& vy) {
    vx = ClampAsteroidSpeed(sourceVx + RandomPart(g.next()));
    g.skip(UNUSED_VELOCITY_CALLS);
    vy = ClampAsteroidSpeed(sourceVy + RandomPart(g.next()));
}

int Shape(int value) {
    return (value >> SHAPE_SHIFT) & SHAPE_MASK;
}

}  // namespace

int RandomPart(int value) {
    return (value & SIGN_BIT) != 0 ? (value & PART_MASK) - PART_RANGE : value & PART_MASK;
}

int ClampAsteroidSpeed(int v) {
    return v >= 0 ? std::min(std::max(v, ASTEROID_SPEED_MIN), ASTEROID_SPEED_MAX)
                  : std::max(std::min(v, -ASTEROID_SPEED_MIN), -ASTEROID_SPEED_MAX);
}

int RandomRow(int value) {
    return value >= HIGH_ROWS ? value & ROW_FOLD_MASK : value;
}

int WaveSize(int wave) {
    return std::min(WAVE_SIZE_FIRST + WAVE_SIZE_STEP * (std::max(wave, 1) - 1), WAVE_SIZE_MAX);
}

WaveAsteroidDraw NextWaveAsteroid(Generator& g) {
    WaveAsteroidDraw r;
    r.shape = Shape(g.next());
    // From the saucer's velocity, which is 0 whenever a wave can start.
    NextVelocity(g, 0, 0, r.vx, r.vy);
    const int edge = g.next();
    const int p = (edge >> 1) & POSITION_MASK;
    r.leftEdge = (edge & EDGE_BIT) != 0;
    r.high = r.leftEdge ? RandomRow(p) : p;
    return r;
}

FragmentDraw NextFragment(Generator& g, int parentVx, int parentVy) {
    FragmentDraw f;
    f.shape = Shape(g.next());
    NextVelocity(g, parentVx, parentVy, f.vx, f.vy);
    return f;
}

void OffsetFragment(int n, const FragmentDraw& f, int& x, int& y) {
    const int FRAGMENT_OFFSET_MASK = 31;
    if (n == 0) {
        x ^= (f.vx & FRAGMENT_OFFSET_MASK) * 2;
    } else {
        y ^= (f.vy & FRAGMENT_OFFSET_MASK) * 2;
    }
}

int SaucerReload(int entries) {
    return std::max(SAUCER_RELOAD_START - SAUCER_RELOAD_STEP * entries, SAUCER_RELOAD_MIN);
}

SaucerEntryDraw NextSaucerEntry(Generator& g, int reload, int score) {
    SaucerEntryDraw e;
    const int v = g.next();
    e.yHigh = RandomRow(v >> SAUCER_HEIGHT_SHIFT);
    e.yLowTop = (v & SAUCER_LOW_MASK) << SAUCER_LOW_SHIFT;
    e.left = (g.state & GENERATOR_SIDE_BIT) != 0;
    if (reload >= SAUCER_LARGE_RELOAD) {
        e.small = false;
    } else if (score >= SAUCER_SMALL_SCORE) {
        e.small = true;
    } else {
        e.small = g.next() > reload / 2;
    }
    return e;
}

int NextSaucerSteering(Generator& g) {
    const int v = g.next() & SAUCER_CLIMB_MASK;
    return v == 0 ? -SAUCER_SPEED : v == SAUCER_CLIMB_MASK ? SAUCER_SPEED : 0;
}

HyperspaceDraw NextHyperspace(Generator& g) {
    HyperspaceDraw h;
    h.xHigh = std::min(std::max(g.next() & POSITION_MASK, HYPER_X_MIN), HYPER_X_MAX);
    g.skip(HYPER_UNUSED_CALLS);
    const int a = g.next() & POSITION_MASK;
    if (a < HYPER_TESTED_FROM) {
        h.yHigh = std::min(std::max(a, HYPER_Y_MIN), HYPER_Y_MAX);
    } else {
        h.tested = true;
        h.test = HYPER_TEST_BASE + 2 * (a & HYPER_TEST_MASK);
        h.yHigh = h.test;
    }
    return h;
}

int SmallSaucerAim(int toShipX, int toShipY, int saucerVx, int saucerVy, bool shortestWay) {
    if (shortestWay) {
        toShipX = ShortestWay(toShipX, FIELD_X);
        toShipY = ShortestWay(toShipY, FIELD_Y);
    }
    const int dx = toShipX / AIM_DIVISOR - saucerVx / 2;
    const int dy = toShipY / AIM_DIVISOR - saucerVy / 2;
    const double turn = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
    return static_cast<int>(std::lround(turn * DIRECTIONS / (2.0 * PI)));
}

// Below 35 000 points as a velocity's random part; from then on the low 3 bits with bit 7 as
// the sign, plus the carry the score test leaves.
int RandomAimError(int value, int score) {
    if (score < SAUCER_FINE_AIM_SCORE) {
        return RandomPart(value);
    }
    const int part = value & FINE_AIM_MASK;
    return ((value & SIGN_BIT) != 0 ? part - FINE_AIM_SPAN : part) + FINE_AIM_CARRY;
}

}  // namespace rules
