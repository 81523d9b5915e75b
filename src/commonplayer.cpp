// Targeting geometry of the player: the ship-relative distance, the leading shot with its
// intercept, the firing tolerance, the target priority, fly-by distance and steering.
#include "commonplayer.h"

#include <algorithm>
#include <cmath>

namespace {

const int PRIORITY_UNDEFINED_INTERCEPT = -100000;  // below every priority of a reachable target
const double CLOSING_TERM_MAX = 1.0e9;             // keeps the priority sum inside an int
const float CLOSING_MIN = 0.016f;                  // distance share closed per frame
const double CLOSING_WEIGHT = 20000.0;
const int COLLISION_MARGIN = 20;  // extra fly-by clearance for approaching asteroids
// The intercept distance term: AIM_WEIGHT at AIM_PIVOT, rising towards the ship.
const double AIM_PIVOT = 200.0;
const double AIM_DECAY = 0.002;
const double AIM_WEIGHT = 400.0;
const double FAR_AIM_POINT = 500.0;
const int FAR_AIM_PENALTY = 300;
const int VIEW_ANGLE_PENALTY = 80;    // per whole radian off the drawn heading
const int COURSE_ANGLE_PENALTY = 40;  // per whole radian off the course
const float COURSE_SPEED_MIN = 2.0f;
const int SAUCER_BONUS = 400;
const int SHOT_UNDER_WAY_PENALTY = 400;
const float DEFAULT_ACCURACY = 0.07f;  // tolerance when the intercept point is unknown

// Wraps one difference component by whole periods; huge values are first reduced with a
// remainder so that the stepwise wrap takes at most one step. The remainder is exact, so
// the result is the same as stepping period by period.
float reduceByPeriods(float value, float period) {
    if (std::fabs(value) > 2.0f * period) {
        return static_cast<float>(
            std::fmod(static_cast<double>(value), static_cast<double>(period)));
    }
    return value;
}

// ModuloScreen for an intercept point, which may be huge or not finite: finite components are
// wrapped, the others are left as they are.
void wrapAimPoint(Vector2& point) {
    const bool finiteX = std::isfinite(point.x);
    const bool finiteY = std::isfinite(point.y);
    Vector2 wrapped(finiteX ? reduceByPeriods(point.x, ScreenSize.x) : 0.0f,
                    finiteY ? reduceByPeriods(point.y, ScreenSize.y) : 0.0f);
    ModuloScreen(&wrapped);
    if (finiteX) {
        point.x = wrapped.x;
    }
    if (finiteY) {
        point.y = wrapped.y;
    }
}

// A shot fired now meets the object at a finite point, at no negative time (an object that
// recedes faster than the shot closes is out of reach).
bool hasDefinedIntercept(const GameObject& object) {
    return std::isfinite(object.interceptTime) && object.interceptTime >= 0.0f &&
           std::isfinite(object.aimPoint.x) && std::isfinite(object.aimPoint.y);
}

// Whole radians (0 to 3) of the angle between two directions.
int wholeRadians(const Vector2& direction, const Vector2& reference) {
    return static_cast<int>(std::fabs(direction.vectorAngle(&reference)));
}

bool shotUnderWayTo(const GameObject& object, ObjectManager& shots) {
    for (unsigned int i = 0; i < shots.count(); ++i) {
        const GameObject* shot = shots[i];
        if (shot != nullptr && shot->tag == object.tag) {
            return true;
        }
    }
    return false;
}

}  // namespace

void CommonPlayer::InitializeDistanceVectors(GameObject** nearest, GameObject** best,
                                             GameObject& object, Ship& ship, ObjectManager& shots,
                                             int* maxPriority, int* minDistance) {
    object.distance = object.position - ship.position;
    ModuloScreen(&object.distance);
    CalculateLeadingShot(object, ship);
    CalculateTargetPriority(object, ship, shots);

    if (object.priority > *maxPriority) {
        *maxPriority = object.priority;
        *best = &object;
    }
    // The minimum is kept as a whole number, so a later object must be nearer by that much.
    const float range = object.distance.length();
    if (range < static_cast<float>(*minDistance)) {
        *minDistance = static_cast<int>(range);
        *nearest = &object;
    }
}

float CommonPlayer::CalculateLeadingShot(GameObject& object, Ship& ship) {
    const Vector2& v = object.velocity;
    const Vector2& d = object.distance;
    const Vector2 r = v - ship.velocity;

    Vector2 w = d + v;  // where the object is one frame from now, seen from the ship
    w.normalize();
    Vector2 u = r;
    u.normalize();

    // Zero relative velocity or motion along the line of sight gives sgn(0), not a number;
    // the intercept is then undefined and the lead falls back to 0 below.
    const double alpha = std::acos(static_cast<double>(w * u));
    const float beta = static_cast<float>(sgn(u.cross(w)) * alpha);
    const float rLength = r.length();
    const float p = static_cast<float>(std::sin(static_cast<double>(beta)) * rLength);
    const float gamma = static_cast<float>(std::asin(static_cast<double>(p) / SHOT_VELOCITY));

    // The gap closes at the shot's radial speed less the object's speed away from the ship
    // (cos(beta) > 0 when it recedes).
    object.interceptTime =
        static_cast<float>(d.length() / (SHOT_VELOCITY * std::cos(static_cast<double>(gamma)) -
                                         rLength * std::cos(static_cast<double>(beta))));
    object.aimPoint = d + v * object.interceptTime;
    wrapAimPoint(object.aimPoint);

    object.leadAngle = std::fabs(p) <= SHOT_VELOCITY ? gamma : 0.0f;
    return object.leadAngle;
}

float CommonPlayer::FiringAccuracy(GameObject& object) {
    const float range = object.aimPoint.length();
    if (range > 0.0f) {
        // Not a number when the circle holds the intercept point: no comparison then passes.
        return static_cast<float>(std::asin(object.radius / static_cast<double>(range)));
    }
    return DEFAULT_ACCURACY;
}

void CommonPlayer::CalculateTargetPriority(GameObject& object, Ship& ship, ObjectManager& shots) {
    // Without a defined intercept the terms below cannot be ranked; such an object is only
    // chosen when no object with an intercept is there.
    if (!hasDefinedIntercept(object)) {
        object.priority = PRIORITY_UNDEFINED_INTERCEPT;
        return;
    }

    const Vector2& d = object.distance;
    const Vector2 r = object.velocity - ship.velocity;
    const double aimRange = object.aimPoint.length();
    const bool asteroid = object.type == TYPE_ASTEROID;
    int priority = 0;

    const float closing = static_cast<float>(static_cast<double>(r.projectOn(d).length()) /
                                             static_cast<double>(d.length()));
    if (asteroid && closing > CLOSING_MIN && d * r < 0.0f &&
        flybyDist(object, ship) <
            static_cast<float>(ship.radius + object.radius + COLLISION_MARGIN)) {
        const double term = std::floor(static_cast<double>(closing) * CLOSING_WEIGHT);
        priority += static_cast<int>(std::min(term, CLOSING_TERM_MAX));
    }

    priority +=
        static_cast<int>(std::floor(std::exp((AIM_PIVOT - aimRange) * AIM_DECAY) * AIM_WEIGHT));
    if (aimRange > FAR_AIM_POINT) {
        priority -= FAR_AIM_PENALTY;
    }
    priority -= VIEW_ANGLE_PENALTY * wholeRadians(d, ship.view);
    if (ship.velocity.length() > COURSE_SPEED_MIN) {
        priority -= COURSE_ANGLE_PENALTY * wholeRadians(d, ship.velocity);
    }
    if (object.type == TYPE_SAUCER) {
        priority += SAUCER_BONUS;
    }
    if (asteroid) {
        priority += 2 * object.points;
        if (object.radius == RADIUS_SMALL && shotUnderWayTo(object, shots)) {
            priority -= SHOT_UNDER_WAY_PENALTY;
        }
    }
    object.priority = priority;
}

float CommonPlayer::flybyDist(GameObject& object, Ship& ship) {
    const Vector2 r = object.velocity - ship.velocity;
    Vector2 normal(r.y, -r.x);
    normal.normalize();
    const float passing = (ship.position + object.distance) * normal;
    const float own = ship.position * normal;
    return static_cast<float>(std::fabs(static_cast<double>(passing) - static_cast<double>(own)));
}

bool CommonPlayer::ObjectCentered(Vector2& point, float margin) {
    const double marginX = static_cast<double>(margin) * SCREEN_SIZE_X;
    const double marginY = static_cast<double>(margin) * SCREEN_SIZE_Y;
    return marginX + SCREEN_MIN_X < point.x && point.x < SCREEN_MAX_X - marginX &&
           marginY + SCREEN_MIN_Y < point.y && point.y < SCREEN_MAX_Y - marginY;
}

void CommonPlayer::SteerShipTo(Vector2 target, Ship& ship, TaskList& schedule) {
    Vector2 course = target - ship.position;
    ModuloScreen(&course);
    const float delta = normalizeAngle(course.phase() - ship.omega());

    if (delta > ROTATION_ANGLE / 2) {
        schedule.plan(TASK_TURNLEFT);
        ship.ChangeWinkelbyte(1);
    }
    if (delta < -ROTATION_ANGLE / 2) {
        schedule.plan(TASK_TURNRIGHT);
        ship.ChangeWinkelbyte(-1);
    }
    if (std::fabs(delta) < ROTATION_ANGLE) {
        schedule.plan(TASK_THRUST);
    }
}
