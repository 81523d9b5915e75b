// The 2-D vector of screen positions, displacements and velocities.
#pragma once

#include <cmath>

class Vector2 {
public:
    float x = 0.0f;
    float y = 0.0f;

    // constexpr, so that namespace-scope constants such as the screen size are fixed before
    // any dynamic initialisation runs.
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    void set(float x_, float y_) {
        x = x_;
        y = y_;
    }
    void clear() { set(0.0f, 0.0f); }

    float length() const {
        return static_cast<float>(std::sqrt(static_cast<double>(x * x + y * y)));
    }
    float length2() const { return x * x + y * y; }

    // Scales to length 1 and returns the former length; the zero vector stays as it is.
    float normalize() {
        const float len = length();
        if (len > 0.0f) {
            x /= len;
            y /= len;
        }
        return len;
    }

    // Direction angle from +x towards +y, in [-pi, pi]; 0 for the zero vector.
    float phase() const {
        const float len2 = x * x + y * y;
        float angle = 0.0f;
        if (len2 > 0.0f) {
            // The float square of a nearly axis-parallel vector can round below x*x, which
            // would put the cosine past 1 and make acos not a number.
            const double cosine = static_cast<double>(x) / std::sqrt(static_cast<double>(len2));
            angle =
                static_cast<float>(std::acos(cosine > 1.0 ? 1.0 : (cosine < -1.0 ? -1.0 : cosine)));
        }
        if (y < 0.0f) {
            angle = -angle;
        }
        return angle;
    }

    // Signed angle from other's direction to this vector's, in (-pi, pi].
    float vectorAngle(const Vector2* other) const {
        constexpr double PI_D = 3.141592653589793;
        float a = phase();
        const float b = other->phase();
        while (b > a) {
            a = static_cast<float>(a + 2.0 * PI_D);
        }
        a = a - b;
        while (a > PI_D) {
            a = static_cast<float>(a - 2.0 * PI_D);
        }
        return a;
    }

    float cross(const Vector2& other) const { return x * other.y - y * other.x; }
    float operator*(const Vector2& other) const { return x * other.x + y * other.y; }

    // Projection onto `onto`; undefined (division by zero) for the zero vector.
    Vector2 projectOn(const Vector2& onto) const {
        const float scale = *this * onto;
        const float len2 = onto.length2();
        return Vector2(onto.x / len2 * scale, onto.y / len2 * scale);
    }

    Vector2& operator+=(const Vector2& other) {
        x += other.x;
        y += other.y;
        return *this;
    }
    Vector2& operator/=(float f) {
        x /= f;
        y /= f;
        return *this;
    }
};

inline Vector2 operator+(const Vector2& a, const Vector2& b) {
    return Vector2(a.x + b.x, a.y + b.y);
}
inline Vector2 operator-(const Vector2& a, const Vector2& b) {
    return Vector2(a.x - b.x, a.y - b.y);
}
inline Vector2 operator*(const Vector2& v, float f) {
    return Vector2(v.x * f, v.y * f);
}
inline Vector2 operator/(const Vector2& v, float f) {
    return Vector2(v.x / f, v.y / f);
}
