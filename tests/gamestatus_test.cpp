// The game status record: construction, the per-frame reset, the tracker hand-over and
// teardown, the texts of phases and events and the diagnostic dump.
#include "gamestatus.h"

#include <gtest/gtest.h>

#include <string>

#include "stdout_capture.h"

namespace {

int destroyed = 0;

// Makes deletions visible, so a test can tell when a tracked shot dies and that it dies once.
class CountedShot : public Shot {
public:
    CountedShot(int x, int y) : Shot(x, y) {}
    ~CountedShot() override { ++destroyed; }
};

TEST(GameStatusRecord, StartsEmpty) {
    const GameStatus status;
    EXPECT_STREQ(ToString(status.state), "unknown");
    EXPECT_EQ(status.events, 0u);
    // The counts are unsigned, so small leftovers cannot cancel each other and one sum checks all
    // six.
    EXPECT_EQ(status.asteroidCount + status.largeAsteroidCount + status.mediumAsteroidCount +
                  status.smallAsteroidCount + status.shotCount + status.explosionCount,
              0u);
    EXPECT_EQ(status.turn, 0);
    EXPECT_EQ(status.frameno, 0);
    EXPECT_EQ(status.score, 0u);
    EXPECT_EQ(status.lives, 0u);
    EXPECT_EQ(status.waveCount, 0u);
    EXPECT_FALSE(status.ship.IsPresent());
    EXPECT_FALSE(status.saucer.IsPresent());
    EXPECT_EQ(status.asteroidManager.count(), 0u);
    EXPECT_EQ(status.shotManager.count(), 0u);
    // The last array entry stands for the whole array: its type shows that the elements were built
    // as their kind.
    EXPECT_EQ(status.asteroids[MAX_ASTEROIDS - 1].type, TYPE_ASTEROID);
    EXPECT_EQ(status.explosions[MAX_EXPLOSIONS - 1].type, TYPE_EXPLOSION);
}

// Every field gets a value other than its initial one first, so a field that clear() resets can be
// told from one it leaves alone.
TEST(GameStatusRecord, ClearResetsOnlyThePerFramePart) {
    GameStatus status;
    status.state = GameStatus::STATE_PLAYING;
    status.events = GameStatus::EVENT_NEXTLEVEL | GameStatus::EVENT_SHIP_LOST;
    status.ship.set(500, 400, 3, 4);
    status.saucer.set(100, 300, 15);
    status.asteroids[0].set(200, 300, 2, 0);
    status.asteroidCount = 1;
    status.largeAsteroidCount = 1;
    status.mediumAsteroidCount = 2;
    status.smallAsteroidCount = 3;
    status.shotCount = 4;
    status.explosionCount = 5;
    status.lives = 3;
    status.turn = 17;
    status.frameno = 300;
    status.score = 123450;
    status.waveCount = 2;
    // Tracked objects carry tag, age and velocity from frame to frame, so clear() must not empty
    // the managers.
    status.asteroidManager.Add(new Asteroid(10, 200, 1, 0));
    status.shotManager.Add(new Shot(10, 200));

    status.clear();
    EXPECT_EQ(status.state, GameStatus::STATE_UNKNOWN);
    EXPECT_EQ(status.events, 0u);
    EXPECT_FALSE(status.ship.IsPresent());
    EXPECT_EQ(status.ship.view.x, 3.0f);  // only the flag is reset
    EXPECT_FALSE(status.saucer.IsPresent());
    // Size 15 gave this radius. Only presence is withdrawn, so readers must ask IsPresent() before
    // using the other fields.
    EXPECT_EQ(status.saucer.radius, RADIUS_MEDIUM);
    // Lives is reset along with the object counts, whereas score, turn, frameno and waveCount
    // below survive.
    EXPECT_EQ(status.asteroidCount + status.largeAsteroidCount + status.mediumAsteroidCount +
                  status.smallAsteroidCount + status.shotCount + status.explosionCount +
                  status.lives,
              0u);
    EXPECT_EQ(status.asteroids[0].sighting.x, 200.0f);  // entries stay, only counts reset
    EXPECT_EQ(status.turn, 17);
    EXPECT_EQ(status.frameno, 300);
    EXPECT_EQ(status.score, 123450u);
    EXPECT_EQ(status.waveCount, 2u);
    EXPECT_EQ(status.asteroidManager.count(), 1u);
    EXPECT_EQ(status.shotManager.count(), 1u);
}

TEST(GameStatusRecord, UpdateHandsTheFrameToTheTrackerAndTeardownDestroysIt) {
    destroyed = 0;
    {
        // The inner scope ends the life of the status before the final count. fresh is declared
        // later and so is destroyed first, but it is empty by then.
        GameStatus status;
        ObjectManager fresh;
        fresh.Add(new CountedShot(100, 300));
        fresh.Add(new CountedShot(200, 300));
        // The tracker starts empty, so both shots are taken over as they are. Ownership moves with
        // the pointers: fresh ends with none, and nothing is deleted or copied on the way.
        status.Update(&status.shotManager, &fresh);
        EXPECT_EQ(fresh.count(), 0u);
        EXPECT_EQ(status.shotManager.count(), 2u);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 2);
}

// The named states run from 1 to 6. The values 0 and 7 on either side, and -1, must get the
// fallback text, which differs from "unknown" for state 1.
TEST(GameStatusTexts, States) {
    struct Case {
        int value;
        const char* text;
    };
    const Case cases[] = {
        {0, "state not set"}, {1, "unknown"},       {2, "standby"},
        {3, "prepare"},       {4, "playing"},       {5, "gameover"},
        {6, "highscore"},     {7, "state not set"}, {-1, "state not set"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(ToString(static_cast<GameStatus::State>(c.value)), c.text) << c.value;
    }
}

// Names are joined from the lowest bit up, and bits above 0x80 are ignored. 0x168 is 0x100 + 0x40
// + 0x20 + 0x08: the first has no name, the others give newlife, nextlevel and ship_inhyperspace,
// printed in reverse of that order.
TEST(GameStatusTexts, Events) {
    struct Case {
        std::uint32_t bits;
        const char* text;
    };
    const Case cases[] = {
        {0x00, ""},
        {0x80, "state_changed"},
        {0x03, "ship_lost | asteroid_destroyed"},
        {0x14, "saucer_destroyed | gamestart"},
        {0x100, ""},
        {0x168, "ship_inhyperspace | nextlevel | newlife"},
        {0xFF,
         "ship_lost | asteroid_destroyed | saucer_destroyed | ship_inhyperspace | gamestart | "
         "nextlevel | newlife | state_changed"},
        {0xFFFFFFFF,
         "ship_lost | asteroid_destroyed | saucer_destroyed | ship_inhyperspace | gamestart | "
         "nextlevel | newlife | state_changed"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(ToString(static_cast<GameStatus::Event>(c.bits)), c.text) << c.bits;
    }
    // One buffer: a second call overwrites the first result.
    const char* const first = ToString(GameStatus::EVENT_NEWLIFE);
    // Called only for its effect on the buffer. Code that needs both texts has to copy the first
    // before this point.
    ToString(GameStatus::EVENT_GAMESTART);
    EXPECT_STREQ(first, "gamestart");
}

// Fills trackers, saucer and ship with fixed values and compares the printed dump as a whole, so
// any change to the format shows up here.
class Dump : public ::testing::Test {
protected:
    Dump() {
        status.frameno = 321;
        Asteroid* const a = new Asteroid(100, 200, 1, 0);
        a->velocity.set(1.5f, -0.25f);
        // The constructor draws a tag of its own; a fixed one is needed for the expected text to
        // hold on every run.
        a->tag = 42;
        a->age = 7;
        // Printed as a whole number, rounded: "ft: 13".
        a->interceptTime = 12.6f;
        asteroids.Add(a);
        Shot* const s = new Shot(300, 400);
        s->velocity.set(-8.0f, 0.0f);
        s->tag = 5;
        s->age = 2;
        shots.Add(s);
        ship.set(510, 520, -12, 5);
        // ship.set() writes only the sighting, while the dump prints the position. 510.4 and 519.6
        // come out as 510 and 520.
        ship.position.set(510.4f, 519.6f);
        // The ship's velocity is printed without decimals, so 1.6 becomes 2 and -0.4 becomes -0,
        // with its sign kept.
        ship.velocity.set(1.6f, -0.4f);
    }
    ~Dump() override {
        // Releases the objects made in the constructor. It also runs after a test has emptied the
        // managers itself, when there is nothing left to delete.
        asteroids.ClearDelete();
        shots.ClearDelete();
    }

    std::string dump() {
        // The capture must exist before the dump prints, and its text must be taken before it goes
        // out of scope.
        fake::StdoutCapture capture(fake::StdoutCapture::Kind::Pipe);
        // The objects come from the arguments, not from the managers inside status; status
        // contributes the frame number in the heading.
        status.Kometenanzeige(&asteroids, &shots, &saucer, &ship);
        return capture.take();
    }

    GameStatus status;
    ObjectManager asteroids;
    ObjectManager shots;
    Saucer saucer;
    Ship ship;
};

const char* const DUMP_HEAD =
    "1 asteroids ========= frameno: 321 =================\n"
    "Typ: 10, x(100, 200), v(1.50, -0.25), tag: 42, age: 7, ft: 13\n"
    "1 shots------------------------------------------------------\n"
    "Typ: 50, x(300, 400), v(-8.00, 0.00), tag: 5, age: 2\n";
const char* const DUMP_TAIL =
    "------------------------------------------------------\n"
    "Typ: 40, x(510, 520), v(2, -0), rad: 16, view(-12, 5)\n"
    "======================================================\n";

TEST_F(Dump, WithoutSaucerOneSeparator) {
    // The conversion to std::string is needed because two plain character pointers cannot be
    // added.
    EXPECT_EQ(dump(), std::string(DUMP_HEAD) + DUMP_TAIL);
}

TEST_F(Dump, WithSaucerItsLineBetweenTwoSeparators) {
    saucer.set(700, 300, 14);
    // Needed besides set(), which leaves the position alone; without it the line would not show
    // 700, 300.
    saucer.position.set(700.0f, 300.0f);
    saucer.velocity.set(2.0f, 0.5f);
    saucer.priority = 9;
    // DUMP_TAIL opens with a separator of its own, so only the one before the saucer line is added
    // here.
    EXPECT_EQ(dump(), std::string(DUMP_HEAD) +
                          "------------------------------------------------------\n"
                          "Typ: 30, x(700, 300), v(2.00, 0.50), rad: 10, prio: 9\n" +
                          DUMP_TAIL);
}

TEST_F(Dump, EmptyTrackersAndAbsentShip) {
    asteroids.ClearDelete();
    shots.ClearDelete();
    const Ship absent;
    // Assigning a fresh ship also zeroes position, velocity, radius and view. The ship line is
    // printed even when the ship is absent, unlike the saucer's.
    ship = absent;
    EXPECT_EQ(dump(),
              "0 asteroids ========= frameno: 321 =================\n"
              "0 shots------------------------------------------------------\n"
              "------------------------------------------------------\n"
              "Typ: 40, x(0, 0), v(0, 0), rad: 0, view(0, 0)\n"
              "======================================================\n");
}

}  // namespace
