// Vector math, angle helpers and the playfield wrap-around, by tables of cases.
#include "konstanten.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gameobject.h"
#include "vector2.h"

namespace {

const float INF = std::numeric_limits<float>::infinity();
const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
const float HALF_PI = Pi / 2.0f;

struct WrapCase {
    Vector2 in;
    Vector2 out;
};

// The expected values come from a field 1024 wide and 768 high, centred on the origin, so a
// component ends between plus and minus half of that. 600 lies beyond 512 and becomes 600 - 1024 =
// -424; -400 becomes -400 + 768 = 368; 3000 needs three periods, 3000 - 3072 = -72. The comparison
// is exact, so a new case needs numbers that float holds without rounding.
TEST(ModuloScreen, WrapsEachComponentToTheShortestDisplacement) {
    const WrapCase cases[] = {
        {{600, -400}, {-424, 368}},
        {{512, -384}, {512, -384}},  // on a bound: strict tests leave it
        {{-512, 384}, {-512, 384}},
        {{513, 385}, {-511, -383}},
        {{-513, -385}, {511, 383}},
        {{-600, 0}, {424, 0}},
        {{3000, 0}, {-72, 0}},  // several periods
        {{-3000, 2000}, {72, -304}},
        {{0.25f, -0.5f}, {0.25f, -0.5f}},
        {{1e9f, -1e9f}, {512, -256}},  // reduced by whole periods at once
    };
    for (const WrapCase& c : cases) {
        Vector2 v = c.in;
        ModuloScreen(&v);
        EXPECT_EQ(v.x, c.out.x) << "in (" << c.in.x << ", " << c.in.y << ")";
        EXPECT_EQ(v.y, c.out.y) << "in (" << c.in.x << ", " << c.in.y << ")";
    }
}

// At the largest float, adding or taking one period changes nothing because the gap between
// neighbouring floats is far wider, so a loop that steps by single periods would never end. Only
// the range is checked here, not an exact remainder.
TEST(ModuloScreen, HugeAndNonFiniteComponentsEnd) {
    Vector2 huge(std::numeric_limits<float>::max(), -std::numeric_limits<float>::max());
    ModuloScreen(&huge);
    EXPECT_LE(std::fabs(huge.x), 512.0f);
    EXPECT_LE(std::fabs(huge.y), 384.0f);

    // An infinity has no remainder to wrap to and has to come back as it went in, sign included.
    Vector2 infinite(INF, -INF);
    ModuloScreen(&infinite);
    EXPECT_EQ(infinite.x, INF);
    EXPECT_EQ(infinite.y, -INF);

    Vector2 mixed(NOT_A_NUMBER, 500.0f);
    ModuloScreen(&mixed);
    EXPECT_TRUE(std::isnan(mixed.x));
    EXPECT_EQ(mixed.y, -268.0f);  // the finite component is still wrapped
}

// The three-argument form gives the object's place as seen from the ship by the shortest way.
// Directly it is 10 - 1000 = -990, beyond -512, so one period is added: -990 + 1024 = 34, just
// past the right edge.
TEST(ModuloScreen, ObjectRelativeToShipAcrossTheEdge) {
    Shot object(10, 500);
    Ship ship;
    ship.position.set(1000.0f, 500.0f);
    // The start value is one that cannot be part of the result, which shows that the output is
    // overwritten and not added to.
    Vector2 out(99.0f, 99.0f);
    ModuloScreen(&out, &object, &ship);
    EXPECT_EQ(out.x, 34.0f);
    EXPECT_EQ(out.y, 0.0f);
}

// The zero vector has no direction and is given the angle 0. The negative zero matters on the left
// half axis: a plain atan2(-0, -1) would give -pi, while the case asks for +pi.
TEST(Vector2, PhaseOfTheAxesAndZero) {
    struct Case {
        Vector2 v;
        float phase;
    };
    const Case cases[] = {
        {{0, 0}, 0.0f},      {{1, 0}, 0.0f},
        {{0, 1}, HALF_PI},   {{0, -1}, -HALF_PI},
        {{-1, 0}, Pi},       {{-1, -0.0f}, Pi},  // -0 counts as 0
        {{1, 1}, Pi / 4.0f}, {{-1, -1}, -3 * Pi / 4.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.v.phase(), c.phase) << "(" << c.v.x << ", " << c.v.y << ")";
    }
}

// For many x, x * x rounds down as float and x / length would exceed 1 unless held.
TEST(Vector2, NearlyAxisParallelVectorsHaveAnAngle) {
    // The arc cosine is very steep near 1: a cosine short by 6e-8, about one float step, already
    // means an angle of sqrt(2 * 6e-8), roughly 3.5e-4. A tighter bound would fail on rounding
    // alone.
    const float TOLERANCE = 5e-4f;  // what the float square costs near the axis
    for (int k = 1; k < 2000; ++k) {
        const float x = 0.37f * static_cast<float>(k);
        const Vector2 right(x, 0.0f);
        const Vector2 left(-x, 0.0f);
        const Vector2 up(0.0f, 1.0f);
        EXPECT_NEAR(right.phase(), 0.0f, TOLERANCE) << x;
        EXPECT_NEAR(left.phase(), Pi, TOLERANCE) << x;
        EXPECT_NEAR(left.vectorAngle(&up), Pi / 2, TOLERANCE) << x;
    }
}

// The result is the phase of this vector less the phase of the other, brought back into one turn.
// For (0, 1) against (-1, 0) that is pi/2 - pi = -pi/2, so swapping the two vectors flips the
// sign.
TEST(Vector2, VectorAngleIsSignedFromOtherToThis) {
    struct Case {
        Vector2 v;
        Vector2 other;
        float angle;
    };
    const Case cases[] = {
        {{0, -1}, {1, 0}, -HALF_PI}, {{0, 1}, {-1, 0}, -HALF_PI}, {{1, 0}, {0, 1}, -HALF_PI},
        {{0, 1}, {1, 0}, HALF_PI},   {{1, 1}, {1, 1}, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.v.vectorAngle(&c.other), c.angle, 1e-6f)
            << "(" << c.v.x << ", " << c.v.y << ") against (" << c.other.x << ", " << c.other.y
            << ")";
    }
    // Opposite directions: pi rounded to float lies just above pi, so the result comes out
    // as the half turn just above -pi rather than pi; either way a half turn.
    const Vector2 left(-1, 0);
    const Vector2 right(1, 0);
    EXPECT_NEAR(std::fabs(left.vectorAngle(&right)), Pi, 1e-6f);
    EXPECT_NEAR(std::fabs(right.vectorAngle(&left)), Pi, 1e-6f);
}

TEST(Vector2, LengthNormalizeProjectionAndProducts) {
    Vector2 v(3.0f, 4.0f);
    EXPECT_EQ(v.length(), 5.0f);
    EXPECT_EQ(v.length2(), 25.0f);
    // normalize() returns the length from before the change, so a caller gets direction and
    // distance from one call.
    EXPECT_EQ(v.normalize(), 5.0f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);

    // A zero vector stays zero and reports the length 0; dividing by that length would have filled
    // it with NaN.
    Vector2 zero;
    EXPECT_EQ(zero.normalize(), 0.0f);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);

    const Vector2 p = Vector2(2.0f, 2.0f).projectOn(Vector2(1.0f, 0.0f));
    EXPECT_EQ(p.x, 2.0f);
    EXPECT_EQ(p.y, 0.0f);
    // The target is not of unit length, so this case fails if the division by its squared length
    // is left out: the dot product is 2 + 6 = 8, the squared length 8, the factor 1, and the
    // result is (2, 2) itself.
    const Vector2 q = Vector2(1.0f, 3.0f).projectOn(Vector2(2.0f, 2.0f));
    EXPECT_FLOAT_EQ(q.x, 2.0f);
    EXPECT_FLOAT_EQ(q.y, 2.0f);

    const Vector2 a(1.0f, 2.0f);
    const Vector2 b(3.0f, -4.0f);
    EXPECT_EQ(a * b, -5.0f);
    // The order of the operands counts: 1 * -4 - 2 * 3 = -10, and b.cross(a) would be +10.
    EXPECT_EQ(a.cross(b), -10.0f);
    const Vector2 sum = a + b;
    const Vector2 diff = a - b;
    const Vector2 scaled = b * 0.5f;
    const Vector2 divided = b / 2.0f;
    EXPECT_EQ(sum.x, 4.0f);
    EXPECT_EQ(sum.y, -2.0f);
    EXPECT_EQ(diff.x, -2.0f);
    EXPECT_EQ(diff.y, 6.0f);
    EXPECT_EQ(scaled.x, divided.x);
    EXPECT_EQ(scaled.y, divided.y);
}

// Zero of either sign has no sign here and gives NaN, so a caller that may hold zero has to test
// for it first. The infinities still give plus and minus 1, which a bare x / |x| would not.
TEST(AngleHelpers, Sign) {
    EXPECT_EQ(sgn(-2.5f), -1.0f);
    EXPECT_EQ(sgn(0.001f), 1.0f);
    EXPECT_EQ(sgn(-INF), -1.0f);
    EXPECT_EQ(sgn(INF), 1.0f);
    EXPECT_TRUE(std::isnan(sgn(0.0f)));
    EXPECT_TRUE(std::isnan(sgn(-0.0f)));
    EXPECT_TRUE(std::isnan(sgn(NOT_A_NUMBER)));
}

TEST(AngleHelpers, NormalizeAngleByWholeTurns) {
    struct Case {
        float in;
        float out;
    };
    const Case cases[] = {
        {4.0f, 4.0f - 2.0f * Pi},   {-4.0f, -4.0f + 2.0f * Pi}, {Pi, Pi}, {-Pi, -Pi}, {0.5f, 0.5f},
        {13.0f, 13.0f - 4.0f * Pi},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(normalizeAngle(c.in), c.out) << c.in;
    }
    EXPECT_EQ(normalizeAngle(Pi), Pi);  // returned unchanged, not mapped to -pi
    EXPECT_EQ(normalizeAngle(-Pi), -Pi);
}

// The range is open at -pi and closed at pi, unlike normalizeAngle, which leaves -pi alone. So 0 -
// pi comes out as +pi, and -3 - 3 = -6 becomes 2 * pi - 6, about 0.283.
TEST(AngleHelpers, SubtractAnglesIntoHalfOpenRange) {
    struct Case {
        float a;
        float b;
        float out;
    };
    const Case cases[] = {
        {0.5f, 0.2f, 0.3f},
        {-3.0f, 3.0f, 2.0f * Pi - 6.0f},
        {3.0f, -3.0f, 6.0f - 2.0f * Pi},
        {0.0f, Pi, Pi},
        {Pi, 0.0f, Pi},
        {Pi, -Pi, 0.0f},
        {-Pi, Pi, 0.0f},
        {10.0f, 0.0f, 10.0f - 4.0f * Pi},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(subtractAngles(c.a, c.b), c.out, 1e-6f) << c.a << " - " << c.b;
    }
}

TEST(AngleHelpers, HugeAndNonFiniteAnglesEnd) {
    // Floats near 1e9 are 64 apart, so adding or taking one turn of about 6.28 is rounded away and
    // a stepping loop would stand still.
    for (const float a : {1e9f, -1e9f, 3e38f, -3e38f}) {
        const float n = normalizeAngle(a);
        EXPECT_GE(n, -Pi) << a;
        EXPECT_LE(n, Pi) << a;
        const float d = subtractAngles(a, 0.5f);
        EXPECT_GT(d, -Pi) << a;
        EXPECT_LE(d, Pi) << a;
    }
    // At 1e9 the reduction still keeps the direction.
    EXPECT_NEAR(std::cos(normalizeAngle(1e9f)), std::cos(1e9), 1e-4);
    // In float, 1e9 - 0.5 rounds back to 1e9 and the half would be lost, so the expected value is
    // worked out in double. The check passes only if the large angle is reduced before the small
    // one is taken off.
    EXPECT_NEAR(std::cos(subtractAngles(1e9f, 0.5f)), std::cos(1e9 - 0.5), 1e-4);
    // Both large and close: stepping a by whole turns would stall at this magnitude.
    EXPECT_NEAR(subtractAngles(1e9f, 1e9f - 64.0f), 64.0f - 20.0f * Pi, 1e-4f);

    EXPECT_EQ(normalizeAngle(INF), INF);
    EXPECT_EQ(normalizeAngle(-INF), -INF);
    EXPECT_TRUE(std::isnan(normalizeAngle(NOT_A_NUMBER)));
    EXPECT_EQ(subtractAngles(INF, 1.0f), INF);
    EXPECT_EQ(subtractAngles(1.0f, INF), -INF);
    EXPECT_TRUE(std::isnan(subtractAngles(NOT_A_NUMBER, 1.0f)));
}

}  // namespace
