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
};
