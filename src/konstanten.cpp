// The angle helpers shared by every module: sign, angle normalisation and angle difference.
#include "konstanten.h"

#include <cmath>
#include <limits>

namespace {

const float TWO_PI = 2.0f * Pi;
// Beyond this many radians the step-by-step reduction would take long or, once a float's
// spacing exceeds a full turn, never finish; such values are first reduced with fmod.
const double LARGE_ANGLE = 64.0 * Pi_double;

// Remainder of a by whole turns, in (-2 pi, 2 pi), taken in double precision.
float reduceByTurns(double a) {
    return static_cast<float>(std::fmod(a, 2.0 * Pi_double));
}

}  // namespace

float sgn(float x) {
    // x / |x| for finite x; zero gives not-a-number as that quotient would (without a
    // floating-point division by zero), an infinity gives its sign, not inf / inf.
    if (x == 0.0f) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    if (std::isnan(x)) {
        return x;
    }
    return x > 0.0f ? 1.0f : -1.0f;
}

float normalizeAngle(float a) {
    if (!std::isfinite(a)) {
        return a;
    }
    if (std::fabs(static_cast<double>(a)) > LARGE_ANGLE) {
        a = reduceByTurns(a);
    }
    while (a < -Pi) {
        a += TWO_PI;
    }
    while (a > Pi) {
        a -= TWO_PI;
    }
    return a;
}

float subtractAngles(float a, float b) {
    if (!std::isfinite(a) || !std::isfinite(b)) {
        return a - b;
    }
    const double difference = static_cast<double>(a) - static_cast<double>(b);
    // The stepwise form adds whole turns to a, which stalls once a itself is large.
    const bool large = std::fabs(difference) > LARGE_ANGLE ||
                       std::fabs(static_cast<double>(a)) > LARGE_ANGLE ||
                       std::fabs(static_cast<double>(b)) > LARGE_ANGLE;
    if (large) {
        float r = reduceByTurns(difference);
        while (r <= -Pi) {
            r += TWO_PI;
        }
        while (r > Pi) {
            r -= TWO_PI;
        }
        return r;
    }
    while (b > a) {
        a += TWO_PI;
    }
    a = a - b;
    while (a > Pi) {
        a -= TWO_PI;
    }
    return a;
}
