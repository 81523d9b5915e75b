// Tests of the player's turn decision on small game situations built as status records:
// no ship, the flight to the centre between waves, fire cadence, the shot limit, the two
// hyperspace escapes, heading calibration and a turn with nothing to aim at.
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
