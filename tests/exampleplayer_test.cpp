// Tests of the player's turn decision on small game situations built as status records:
// no ship, the flight to the centre between waves, aiming with the lead, fire cadence and the
// predicted shot, the shot limit, thrust, the two hyperspace escapes and the saucer alarm,
// heading calibration and a turn with nothing to aim at.
#include "exampleplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/platform.h"
#include "stats.h"

namespace {

const int FIRST_FRAME = 1000;
const int TARGET_TAG = 77;
const int RELEASED = KeysPacket::KEYS_RELEASED;
const int HYPERSPACE = KeysPacket::KEY_HYPERSPACE;
const int FIRE = KeysPacket::KEY_FIRE;
const int THRUST = KeysPacket::KEY_THRUST;
const int LEFT = KeysPacket::KEY_LEFT;
const int RIGHT = KeysPacket::KEY_RIGHT;
const Vector2 MIDDLE(500.0f, 500.0f);

// The player lives in globals that outlive each test: every test starts from them reset.
class ExamplePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlayerGlobals();
        initialize_winkelbyte();
        status.frameno = FIRST_FRAME;
    }
    void TearDown() override { Schedule.clear(); }

    // The ship drawn pointing along +x, which is heading count 0.
    void placeShip(Vector2 at, Vector2 velocity = Vector2()) {
        status.ship.set(static_cast<int>(at.x), static_cast<int>(at.y), 1, 0);
        status.ship.position = at;
        status.ship.velocity = velocity;
    }

    Asteroid* addAsteroid(Vector2 offset, Vector2 velocity, int scale = 15) {
        const Vector2 at = status.ship.position + offset;
        Asteroid* asteroid = new Asteroid(static_cast<int>(at.x), static_cast<int>(at.y), 1, scale);
        asteroid->position = at;
        asteroid->velocity = velocity;
        asteroid->tag = TARGET_TAG;
        status.asteroidManager.Add(asteroid);
        status.asteroidCount += 1;
        return asteroid;
    }

    Shot* addShot(Vector2 offset, Vector2 velocity, int tag) {
        const Vector2 at = status.ship.position + offset;
        Shot* shot = new Shot(static_cast<int>(at.x), static_cast<int>(at.y));
        shot->position = at;
        shot->velocity = velocity;
        shot->tag = tag;
        status.shotManager.Add(shot);
        return shot;
    }

    void placeSaucer(Vector2 offset) {
        const Vector2 at = status.ship.position + offset;
        status.saucer.set(static_cast<int>(at.x), static_cast<int>(at.y), 15);
        status.saucer.position = at;
    }

    // One turn at the next frame; returns the keys it pressed.
    int turn() {
        keys.clear();
        player.MakeTurn(status, keys);
        status.frameno += 1;
        return keys.keys;
    }

    // A medium asteroid 200 ahead, coming straight at the ship: no lead, no turn needed.
    void targetDeadAhead() { addAsteroid(Vector2(200.0f, 0.0f), Vector2(-1.0f, 0.001f)); }

    GameStatus status;
    KeysPacket keys;
    ExamplePlayer player;
};

TEST_F(ExamplePlayerTest, NoShipMeansNoTurn) {
    platform::ScopedApi restore;
    // A clock that moves 10 ms with every reading, whichever frequency the timer took in.
    platform::api().performanceFrequency = [] {
        return platform::nativeApi().performanceFrequency();
    };
    platform::api().performanceCounter = [] {
        static std::uint64_t now = 0;
        return now += platform::nativeApi().performanceFrequency() / 100;
    };
    placeShip(MIDDLE);
    targetDeadAhead();
    status.ship.present = false;
    Schedule.plan(FIRST_FRAME, TASK_THRUST);
    const std::uint32_t before = stats.makeTurnTimes.total;

    EXPECT_EQ(turn(), RELEASED);
    EXPECT_EQ(gameMode, 0);
    EXPECT_EQ(stats.makeTurnTimes.total, before);
    EXPECT_EQ(Schedule.tasks.size(), 1u);  // waits for a turn with a ship

    status.ship.present = true;
    EXPECT_EQ(turn(), RELEASED | FIRE | THRUST);
    EXPECT_GT(stats.makeTurnTimes.total, before);
}

TEST_F(ExamplePlayerTest, ShipAtRestInTheMiddleAlternatesWithoutKeys) {
    placeShip(MIDDLE);
    const int expected[] = {2, -1, 2, -1};
    for (int step : expected) {
        EXPECT_EQ(turn(), RELEASED);
        EXPECT_EQ(gameMode, GAMEMODE_MOVETOCENTER);
        EXPECT_EQ(movement_sequence, step);
    }
}

TEST_F(ExamplePlayerTest, BrakesFliesToTheMiddleAndBrakesAgain) {
    Ship& ship = status.ship;
    placeShip(Vector2(100.0f, 500.0f), Vector2(3.0f, 0.0f));
    EXPECT_EQ(turn(), RELEASED);
    EXPECT_EQ(movement_sequence, 0);

    // Braking: the ship turns to face against its motion (pi from heading 0).
    EXPECT_EQ(turn(), RELEASED | LEFT);
    EXPECT_EQ(movement_sequence, 0);
    ship.winkelbyte = 128;  // pointing along -x, against the motion
    EXPECT_EQ(turn(), RELEASED | THRUST);

    ship.velocity.set(2.0f, 0.0f);
    EXPECT_EQ(turn(), RELEASED);
    EXPECT_EQ(movement_sequence, 1);

    // Flying: the midpoint lies ahead along +x.
    ship.winkelbyte = 0;
    EXPECT_EQ(turn(), RELEASED | THRUST);
    EXPECT_EQ(movement_sequence, 1);
    ship.position.set(400.0f, 511.0f);
    ship.velocity.set(1.5f, 0.0f);
    turn();
    EXPECT_EQ(movement_sequence, 2);

    ship.winkelbyte = 128;
    EXPECT_EQ(turn(), RELEASED | THRUST);
    EXPECT_EQ(movement_sequence, 2);
    ship.velocity.set(1.0f, 0.0f);
    EXPECT_EQ(turn(), RELEASED);
    EXPECT_EQ(movement_sequence, -1);
}

TEST_F(ExamplePlayerTest, FiresEverySecondTurnAndPredictsTheShot) {
    placeShip(MIDDLE, Vector2(0.5f, 0.0f));
    targetDeadAhead();
    const int shotsBefore = stats.shotsFired;

    EXPECT_EQ(turn(), RELEASED | FIRE);
    EXPECT_EQ(gameMode, GAMEMODE_ATTACK);
    EXPECT_EQ(muzzleHot, 1);
    EXPECT_EQ(status.shotManager.count(), 0u);  // the prediction joins one frame later

    EXPECT_EQ(turn() & FIRE, 0);
    EXPECT_EQ(muzzleHot, 0);
    ASSERT_EQ(status.shotManager.count(), 1u);
    const GameObject* predicted = status.shotManager[0];
    EXPECT_EQ(predicted->type, TYPE_SHOT);
    EXPECT_EQ(predicted->tag, TARGET_TAG);
    EXPECT_FLOAT_EQ(predicted->velocity.x, 0.5f + SHOT_VELOCITY);
    // One frame's travel short of the muzzle point.
    EXPECT_FLOAT_EQ(predicted->position.x + predicted->velocity.x, MIDDLE.x + SHOT_OFFSET);
    EXPECT_FLOAT_EQ(predicted->position.y + predicted->velocity.y, MIDDLE.y);

    EXPECT_EQ(turn() & FIRE, FIRE);
    EXPECT_EQ(stats.shotsFired - shotsBefore, 2);
}

// The prediction leaves along the heading after this turn's aiming step: the ship, at count
// 191 (61/256 of a turn), turns left onto count 192, a quarter turn (3 * 192 = 2 * 256 + 64),
// and fires in the same turn at a target straight above it.
TEST_F(ExamplePlayerTest, PredictedShotLeavesAlongTheHeadingAfterTheTurn) {
    placeShip(MIDDLE, Vector2(0.5f, 0.25f));
    status.ship.winkelbyte = 191;
    calibration_counter = 10;  // no calibration in this turn
    addAsteroid(Vector2(0.0f, 100.0f), Vector2(0.0f, -1.0f));

    EXPECT_EQ(turn(), RELEASED | LEFT | FIRE);
    EXPECT_EQ(status.ship.winkelbyte, 192);
    turn();
    ASSERT_EQ(status.shotManager.count(), 1u);
    const GameObject* predicted = status.shotManager[0];
    // The ship's velocity plus 8 straight up.
    EXPECT_NEAR(predicted->velocity.x, 0.5f, 1e-4f);
    EXPECT_NEAR(predicted->velocity.y, 8.25f, 1e-4f);
    // The muzzle point 12 above the ship.
    EXPECT_NEAR(predicted->position.x + predicted->velocity.x, MIDDLE.x, 1e-4f);
    EXPECT_NEAR(predicted->position.y + predicted->velocity.y, MIDDLE.y + SHOT_OFFSET, 1e-4f);
}

// Aiming, one step of 3/256 of a turn per turn, until the aim lies within half a step; fire is
// withheld (four shots on screen) so that only the turns show. Keys per turn: L left, R right.
TEST_F(ExamplePlayerTest, TurnsTowardsTheLeadOfItsTarget) {
    const struct {
        const char* name;
        Vector2 offset;
        Vector2 velocity;
        const char* turns;
        int heading;  // the count after the turns
    } cases[] = {
        // 45 degrees is 32/256: eleven steps reach 33/256, within half a step.
        {"at rest 45 degrees to the left", Vector2(100.0f, 100.0f), Vector2(), "LLLLLLLLLLL...",
         11},
        {"at rest 45 degrees to the right", Vector2(100.0f, -100.0f), Vector2(), "RRRRRRRRRRR...",
         245},
        // Crossing at 2 per frame: the shot at 8 leads by asin(2/8) = 0.2527, 10.3/256 of a turn,
        // towards the target's motion; three steps reach 9/256.
        {"200 ahead crossing upwards", Vector2(200.0f, 0.0f), Vector2(0.0f, 2.0f), "LLL...........",
         3},
        {"200 ahead crossing downwards", Vector2(200.0f, 0.0f), Vector2(0.0f, -2.0f),
         "RRR...........", 253},
        // 0.5 to the left (20.4/256), crossing clockwise at 2: the aim comes back to
        // 0.5 - 0.2527 = 0.2473 (10.1/256), three steps; without the lead it would take seven.
        {"0.5 to the left crossing towards the nose",
         Vector2(200.0f * std::cos(0.5f), 200.0f * std::sin(0.5f)),
         Vector2(2.0f * std::sin(0.5f), -2.0f * std::cos(0.5f)), "LLL...........", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPlayerGlobals();
        status.asteroidManager.ClearDelete();
        status.asteroidCount = 0;
        placeShip(MIDDLE);
        status.ship.winkelbyte = 0;
        status.shotCount = 4;
        addAsteroid(c.offset, c.velocity);

        std::string turns;
        for (int i = 0; i < 14; ++i) {  // the next calibration would come in the 16th turn
            const int pressed = turn();
            EXPECT_EQ(pressed & ~(LEFT | RIGHT), RELEASED);
            turns += (pressed & LEFT) != 0 ? ((pressed & RIGHT) != 0 ? '?' : 'L')
                                           : ((pressed & RIGHT) != 0 ? 'R' : '.');
        }
        EXPECT_EQ(turns, c.turns);
        EXPECT_EQ(status.ship.winkelbyte, c.heading);
        const int net = c.heading > 128 ? c.heading - 256 : c.heading;
        EXPECT_EQ(memorize_rotations, net);
    }
}

TEST_F(ExamplePlayerTest, ThrustRules) {
    const struct {
        const char* name;
        float asteroidRange;  // 0: no asteroid
        float saucerRange;    // 0: no saucer
        float speed;
        bool thrust;
    } cases[] = {
        {"nothing within 250, at rest", 260.0f, 0.0f, 0.0f, true},
        {"nothing within 250, just below 3", 260.0f, 0.0f, 2.9f, true},
        {"nothing within 250, at 3", 260.0f, 0.0f, 3.0f, false},
        {"an asteroid within 250", 240.0f, 0.0f, 0.0f, false},
        {"the saucer within 250, just below 1", 0.0f, 200.0f, 0.9f, true},
        {"the saucer within 250, at 1", 0.0f, 200.0f, 1.0f, false},
        {"slow without the saucer", 200.0f, 0.0f, 0.5f, false},
        {"the saucer beyond 250, at 2", 0.0f, 300.0f, 2.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        status.asteroidManager.ClearDelete();
        status.asteroidCount = 0;
        status.saucer = Saucer();
        placeShip(MIDDLE, Vector2(c.speed, 0.0f));
        if (c.asteroidRange > 0.0f) {
            addAsteroid(Vector2(0.0f, c.asteroidRange), Vector2());
        }
        if (c.saucerRange > 0.0f) {
            placeSaucer(Vector2(0.0f, c.saucerRange));
        }
        EXPECT_EQ((turn() & THRUST) != 0, c.thrust);
    }
}

TEST_F(ExamplePlayerTest, ShotAtTheSaucerCoolsFor22Turns) {
    placeShip(MIDDLE, Vector2(2.0f, 0.0f));  // fast enough not to dodge the saucer
    status.saucer.set(700, 500, 15);
    status.saucer.position.set(700.0f, 500.0f);
    status.saucer.velocity.set(-1.0f, 0.001f);

    std::string firing;
    for (int i = 0; i < 24; ++i) {
        firing += (turn() & FIRE) != 0 ? 'F' : '.';
    }
    EXPECT_EQ(firing, "F.....................F.");
    EXPECT_TRUE(saucer_alarm);
}

TEST_F(ExamplePlayerTest, NoFireWithFourShotsOnScreen) {
    placeShip(MIDDLE, Vector2(0.5f, 0.0f));
    targetDeadAhead();
    status.shotCount = 4;
    EXPECT_EQ(turn(), RELEASED);
    EXPECT_EQ(muzzleHot, 0);
    turn();
    EXPECT_EQ(status.shotManager.count(), 0u);
}

// Collision escape: an object approaching along +x from 30 away.
TEST_F(ExamplePlayerTest, HyperspaceFromAnApproachingObject) {
    struct Case {
        int scale;  // 15: radius 20, 14: radius 10
        float speed;
        bool hyperspace;
    };
    const Case cases[] = {
        {15, 17.0f, true},   // 30 < 16 + 20; too fast to be real, so speed counts 0
        {14, 17.0f, false},  // 30 > 16 + 10
        {14, 5.0f, true},    // 30 < 16 + 10 + 5
        {14, -5.0f, false},  // moving away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.speed);
        status.asteroidManager.ClearDelete();
        status.asteroidCount = 0;
        placeShip(MIDDLE, Vector2(0.0f, 0.0f));
        addAsteroid(Vector2(30.0f, 0.0f), Vector2(-c.speed, 0.0f), c.scale);
        muzzleHot = 0;

        testing::internal::CaptureStdout();
        const int pressed = turn();
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ((pressed & HYPERSPACE) != 0, c.hyperspace);
        EXPECT_EQ(output.find("Hyperspace due to tag 77!!! rad: ") != std::string::npos,
                  c.hyperspace);
        if (c.hyperspace) {
            // Only the hyperspace key goes out, but the shot counts as fired.
            EXPECT_EQ(pressed, RELEASED | HYPERSPACE);
            EXPECT_EQ(muzzleHot, 1);
        }
    }
}

TEST_F(ExamplePlayerTest, HyperspaceShotIsPredictedAnyway) {
    placeShip(MIDDLE);
    addAsteroid(Vector2(30.0f, 0.0f), Vector2(-5.0f, 0.0f), 14);
    testing::internal::CaptureStdout();
    EXPECT_EQ(turn(), RELEASED | HYPERSPACE);
    status.asteroidManager[0]->velocity.set(5.0f, 0.0f);  // now moving away
    EXPECT_EQ(turn(), RELEASED);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(status.shotManager.count(), 1u);
    EXPECT_EQ(status.shotManager[0]->tag, TARGET_TAG);
}

// Shot escape: a shot 20 away, passing the ship at 10 and coming closer.
TEST_F(ExamplePlayerTest, HyperspaceFromASaucerShotOnly) {
    struct Case {
        int tag;
        bool alarm;
        bool hyperspace;
    };
    const Case cases[] = {{0, true, true}, {5, true, false}, {0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tag << " " << c.alarm);
        status.asteroidManager.ClearDelete();
        status.shotManager.ClearDelete();
        status.asteroidCount = 0;
        placeShip(MIDDLE);
        addAsteroid(Vector2(-300.0f, 0.0f), Vector2(0.0f, 1.0f), 0);
        addShot(Vector2(std::sqrt(300.0f), 10.0f), Vector2(-5.0f, 0.0f), c.tag);
        saucer_alarm = c.alarm;

        testing::internal::CaptureStdout();
        const int pressed = turn();
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ((pressed & HYPERSPACE) != 0, c.hyperspace);
        EXPECT_EQ(output.find(": SHOT Hyperspace!!! dist: 20 \n") != std::string::npos,
                  c.hyperspace);
    }
}

TEST_F(ExamplePlayerTest, FirstAttackTurnCalibratesTheHeading) {
    // Drawn pointing along +y, which only count 192 gives; the target lies that way too.
    placeShip(MIDDLE);
    status.ship.view.set(0.0f, 1.0f);
    addAsteroid(Vector2(0.0f, 200.0f), Vector2(0.001f, -1.0f));

    testing::internal::CaptureStdout();
    turn();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1000: Calibration: 0 --> 192     rot: 0 \n");
    EXPECT_EQ(status.ship.winkelbyte, 192);
    EXPECT_EQ(calibration_counter, 14);

    // A heading that agrees with the drawing is left without a message.
    calibration_counter = 0;
    testing::internal::CaptureStdout();
    turn();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(status.ship.winkelbyte, 192);
}

// Calibrations come every 15 attack turns and take the steps planned in the turn before. The
// ship is put back to count 0 before every turn, so it plans one left step in each; drawn at
// step 0, the count must be one above a count of step 0, and the nearest to 0 is 1.
TEST_F(ExamplePlayerTest, CalibratesEvery15TurnsWithTheStepsOfTheTurnBefore) {
    placeShip(MIDDLE);
    addAsteroid(Vector2(100.0f, 100.0f), Vector2());
    status.shotCount = 4;

    testing::internal::CaptureStdout();
    for (int i = 1; i <= 31; ++i) {
        status.ship.winkelbyte = 0;
        turn();
        if (i == 14) {
            EXPECT_EQ(memorize_rotations, 14);
        }
        if (i == 15) {
            EXPECT_EQ(memorize_rotations, 1);  // cleared, then this turn's step
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "1015: Calibration: 0 --> 1     rot: 1 \n"
              "1030: Calibration: 0 --> 1     rot: 1 \n");
}

// The alarm outlives the saucer while shots fly, and ends with the last of them: a shot that
// then comes at the ship is taken for the player's own.
TEST_F(ExamplePlayerTest, SaucerAlarmEndsWithTheLastShot) {
    placeShip(MIDDLE);
    addAsteroid(Vector2(-300.0f, 0.0f), Vector2(0.0f, 1.0f), 0);
    saucer_alarm = true;
    addShot(Vector2(300.0f, 0.0f), Vector2(8.0f, 0.0f), 0);
    turn();
    EXPECT_TRUE(saucer_alarm);

    status.shotManager.ClearDelete();
    turn();
    EXPECT_FALSE(saucer_alarm);

    addShot(Vector2(std::sqrt(300.0f), 10.0f), Vector2(-5.0f, 0.0f), 0);
    EXPECT_EQ(turn() & HYPERSPACE, 0);
}

// Asteroids counted on screen but none tracked: nothing to aim at, flee from or fire on.
TEST_F(ExamplePlayerTest, AttackTurnWithoutObjects) {
    placeShip(MIDDLE);
    status.asteroidCount = 3;
    muzzleHot = 2;
    EXPECT_EQ(turn(), RELEASED);
    EXPECT_EQ(gameMode, GAMEMODE_ATTACK);
    EXPECT_EQ(muzzleHot, 1);
    EXPECT_TRUE(Schedule.tasks.empty());
}

}  // namespace
