// Targeting geometry of the player: lead, intercept, tolerance, priority and steering.
#include "commonplayer.h"

void CommonPlayer::InitializeDistanceVectors(GameObject**, GameObject**, GameObject&, Ship&,
                                             ObjectManager&, int*, int*) {}

float CommonPlayer::CalculateLeadingShot(GameObject& object, Ship&) {
    return object.leadAngle;
}

float CommonPlayer::FiringAccuracy(GameObject&) {
    return 0.0f;
}

void CommonPlayer::CalculateTargetPriority(GameObject&, Ship&, ObjectManager&) {}

float CommonPlayer::flybyDist(GameObject&, Ship&) {
    return 0.0f;
}

bool CommonPlayer::ObjectCentered(Vector2&, float) {
    return false;
}

void CommonPlayer::SteerShipTo(Vector2, Ship&, TaskList&) {}
