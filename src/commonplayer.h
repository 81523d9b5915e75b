// Geometry the player applies to every candidate target: lead, intercept, tolerance,
// priority, fly-by distance, centring and steering.
#pragma once

#include "gameobject.h"
#include "objectmanager.h"
#include "scheduler.h"

class CommonPlayer {
public:
    static void InitializeDistanceVectors(GameObject** nearest, GameObject** best,
                                          GameObject& object, Ship& ship, ObjectManager& shots,
                                          int* maxPriority, int* minDistance);
    static float CalculateLeadingShot(GameObject& object, Ship& ship);
    static float FiringAccuracy(GameObject& object);
    static void CalculateTargetPriority(GameObject& object, Ship& ship, ObjectManager& shots);
    static float flybyDist(GameObject& object, Ship& ship);
    static bool ObjectCentered(Vector2& point, float margin);
    static void SteerShipTo(Vector2 target, Ship& ship, TaskList& schedule);

    // Vector2::phase and Vector2::vectorAngle with the cosine held within [-1, 1]: rounding
    // of x / length can pass 1 for a nearly axis-parallel vector, and acos would then give
    // not a number. Otherwise the same values.
    static float Phase(const Vector2& v);
    static float VectorAngle(const Vector2& v, const Vector2& other);
};
