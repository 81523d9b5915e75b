// The bot's player: its module globals and the per-frame turn decision (attack while there
// is something to shoot, otherwise fly to the middle of the screen).
#include "exampleplayer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "commonplayer.h"
#include "stats.h"

int gameMode = 0;
int muzzleHot = 0;
int calibration_counter = 0;
int memorize_rotations = 0;
bool saucer_alarm = false;
TaskList Schedule;
int movement_sequence = -1;

void ResetPlayerGlobals() {
    gameMode = 0;
    muzzleHot = 0;
    calibration_counter = 0;
    memorize_rotations = 0;
    saucer_alarm = false;
    Schedule.clear();
    movement_sequence = -1;
}

namespace {

const int START_PRIORITY = -1000000;
const int START_DISTANCE = 1000000;
const int CALIBRATION_INTERVAL = 15;      // attack turns between heading calibrations
const float COLLISION_SPEED_MAX = 16.0f;  // faster relative speeds are taken as misreadings
const int SHOT_ALARM_RANGE = 16;          // beyond the ship's radius
const float CLEAR_FIELD_RANGE = 250.0f;   // nearest object farther than this: thrust
const float CRUISE_SPEED_MAX = 3.0f;
const float SAUCER_DODGE_SPEED = 1.0f;
const unsigned int MAX_SHOTS_ON_SCREEN = 3;  // fire only while at most this many shots fly
const int MUZZLE_COOLDOWN = 2;
const int SAUCER_MUZZLE_COOLDOWN = 20;  // added after a shot at the saucer
const float CENTRE_MARGIN = 0.2f;
const float BRAKE_SPEED = 2.0f;  // braking before the flight to the centre ends here
const float REST_SPEED = 1.0f;   // and braking after it here

// Steps of the move-to-centre sequence.
const int MOVE_DECIDE = -1;
const int MOVE_BRAKE = 0;
const int MOVE_FLY = 1;
const int MOVE_SETTLE = 2;

void calibrateHeading(GameStatus& status) {
    Ship& ship = status.ship;
    if (calibration_counter <= 0) {
        const int calibrated = ship.calibrateWinkelbyteByView(memorize_rotations);
        if (calibrated != ship.winkelbyte) {
            std::printf("%d: Calibration: %d --> %d     rot: %d \n", status.frameno,
                        ship.winkelbyte, calibrated, memorize_rotations);
            ship.winkelbyte = calibrated;
        }
        calibration_counter = CALIBRATION_INTERVAL;
    }
    // The next calibration sees only the steps of the turn just before it, which the
    // drawing cannot show yet.
    if (calibration_counter == 1) {
        memorize_rotations = 0;
    }
    calibration_counter -= 1;
}

// Turns towards the target's lead; returns the aiming error before the turn.
float aimAt(GameObject& target, Ship& ship) {
    const double bearing = static_cast<double>(target.distance.phase()) - target.leadAngle;
    const float delta = normalizeAngle(static_cast<float>(bearing - ship.omega()));
    if (delta > ROTATION_ANGLE / 2) {
        Schedule.plan(TASK_TURNLEFT);
        ship.ChangeWinkelbyte(1);
        memorize_rotations += 1;
    }
    if (delta < -ROTATION_ANGLE / 2) {
        Schedule.plan(TASK_TURNRIGHT);
        ship.ChangeWinkelbyte(-1);
        memorize_rotations -= 1;
    }
    return delta;
}

void escapeCollision(GameStatus& status, GameObject& nearest) {
    const Ship& ship = status.ship;
    float closingSpeed = (nearest.velocity - ship.velocity).length();
    if (closingSpeed > COLLISION_SPEED_MAX) {
        closingSpeed = 0.0f;
    }
    const float range = nearest.distance.length();
    if (range < static_cast<float>(ship.radius + nearest.radius) + closingSpeed &&
        nearest.distance * nearest.velocity < 0.0f) {
        Schedule.plan(TASK_HYPERSPACE);
        std::printf("%d: Hyperspace due to tag %d!!! rad: %d, dist: %.0f, speed: %.2f\n",
                    status.frameno, nearest.tag, nearest.radius, static_cast<double>(range),
                    static_cast<double>(closingSpeed));
    }
}

void escapeShots(GameStatus& status) {
    Ship& ship = status.ship;
    ObjectManager& shots = status.shotManager;
    for (unsigned int i = 0; i < shots.count(); ++i) {
        GameObject* shot = shots[i];
        if (shot == nullptr || shot->type != TYPE_SHOT) {
            continue;
        }
        const float range = shot->distance.length();
        if (range < static_cast<float>(ship.radius + SHOT_ALARM_RANGE) &&
            CommonPlayer::flybyDist(*shot, ship) < static_cast<float>(ship.radius) &&
            shot->distance * shot->velocity < 0.0f && shot->tag == 0 && saucer_alarm) {
            Schedule.plan(TASK_HYPERSPACE);
            std::printf("%d: SHOT Hyperspace!!! dist: %.0f \n", status.frameno,
                        static_cast<double>(range));
            return;
        }
    }
}

// Plans the shot and hands its prediction, tagged with the target, to the shot tracker one
// frame later, where the real shot will take over the tag.
void fireAt(GameStatus& status, const GameObject& target) {
    const Ship& ship = status.ship;
    Schedule.plan(TASK_FIRE);

    Shot* const shot =
        new Shot(static_cast<int>(ship.position.x), static_cast<int>(ship.position.y));
    const double heading = ship.omega();
    const Vector2 direction(static_cast<float>(std::cos(heading)),
                            static_cast<float>(std::sin(heading)));
    shot->velocity = ship.velocity + direction * SHOT_VELOCITY;
    shot->position = ship.position + direction * SHOT_OFFSET - shot->velocity;
    shot->tag = target.tag;
    if (!Schedule.plan(status.frameno + 1, TASK_NEWOBJECT, shot)) {
        delete shot;
    }

    stats.IncShots();
    muzzleHot += MUZZLE_COOLDOWN;
    if (target.type == TYPE_SAUCER) {
        muzzleHot += SAUCER_MUZZLE_COOLDOWN;
    }
}

void attack(GameStatus& status) {
    Ship& ship = status.ship;
    ObjectManager& asteroids = status.asteroidManager;
    ObjectManager& shots = status.shotManager;
    const bool saucerPresent = status.saucer.IsPresent();

    int maxPriority = START_PRIORITY;
    int minDistance = START_DISTANCE;
    GameObject* nearest = nullptr;
    GameObject* target = nullptr;
    for (unsigned int i = 0; i < asteroids.count(); ++i) {
        GameObject* object = asteroids[i];
        if (object != nullptr && object->type == TYPE_ASTEROID) {
            CommonPlayer::InitializeDistanceVectors(&nearest, &target, *object, ship, shots,
                                                    &maxPriority, &minDistance);
        }
    }
    if (saucerPresent) {
        CommonPlayer::InitializeDistanceVectors(&nearest, &target, status.saucer, ship, shots,
                                                &maxPriority, &minDistance);
        saucer_alarm = true;
    }
    for (unsigned int i = 0; i < shots.count(); ++i) {
        GameObject* shot = shots[i];
        if (shot != nullptr && shot->type == TYPE_SHOT) {
            shot->distance = shot->position - ship.position;
        }
    }

    calibrateHeading(status);

    // Without a target there is nothing to aim at or fire on, and without a nearest object
    // nothing to flee from or to keep clear of; the shot escape still runs.
    float delta = 0.0f;
    if (target != nullptr) {
        delta = aimAt(*target, ship);
    }
    if (nearest != nullptr) {
        escapeCollision(status, *nearest);
    }
    if (!saucerPresent && shots.count() == 0) {
        saucer_alarm = false;
    }
    escapeShots(status);

    const float speed = ship.velocity.length();
    if (nearest != nullptr && nearest->distance.length() > CLEAR_FIELD_RANGE &&
        speed < CRUISE_SPEED_MAX) {
        Schedule.plan(TASK_THRUST);
    }
    if (speed < SAUCER_DODGE_SPEED && saucerPresent) {
        Schedule.plan(TASK_THRUST);
    }

    if (target != nullptr && CommonPlayer::FiringAccuracy(*target) > std::fabs(delta) &&
        muzzleHot == 0 && status.shotCount <= MAX_SHOTS_ON_SCREEN) {
        fireAt(status, *target);
    }
    if (muzzleHot != 0) {
        muzzleHot -= 1;
    }
}

// Braking steers against the motion: the ship turns to face backwards and thrusts.
void brake(Ship& ship) {
    CommonPlayer::SteerShipTo(ship.position - ship.velocity, ship, Schedule);
}

void moveToCentre(Ship& ship) {
    const float speed = ship.velocity.length();
    switch (movement_sequence) {
        case MOVE_DECIDE:
            movement_sequence = CommonPlayer::ObjectCentered(ship.position, CENTRE_MARGIN)
                                    ? MOVE_SETTLE
                                    : MOVE_BRAKE;
            break;
        case MOVE_BRAKE:
            if (speed > BRAKE_SPEED) {
                brake(ship);
            } else {
                movement_sequence = MOVE_FLY;
            }
            break;
        case MOVE_FLY:
            CommonPlayer::SteerShipTo(ScreenMidpoint, ship, Schedule);
            if (CommonPlayer::ObjectCentered(ship.position, CENTRE_MARGIN)) {
                movement_sequence = MOVE_SETTLE;
            }
            break;
        case MOVE_SETTLE:
            if (speed > REST_SPEED) {
                brake(ship);
            } else {
                movement_sequence = MOVE_DECIDE;
            }
            break;
        default:
            break;
    }
}

}  // namespace

void ExamplePlayer::Prepare(GameStatus const&) {}

void ExamplePlayer::MakeTurn(GameStatus& status, KeysPacket& keys) {
    const std::uint32_t start = Stats::StatsGetTimer();
    if (!status.ship.IsPresent()) {
        return;
    }
    Schedule.connect(&status, &status.asteroidManager, &status.shotManager, &keys);

    gameMode = status.asteroidCount != 0 || status.saucer.IsPresent() ? GAMEMODE_ATTACK
                                                                      : GAMEMODE_MOVETOCENTER;
    if (gameMode == GAMEMODE_ATTACK) {
        attack(status);
    } else {
        moveToCentre(status.ship);
    }

    Schedule.execute();
    stats.UpdateMakeTurnPerformance(Stats::StatsGetTimer() - start);
}

void ExamplePlayer::Abort(GameStatus const&) {}

void ExamplePlayer::GameOver(GameStatus const&) {}
