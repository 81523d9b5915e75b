// The pilot's prediction and plan on worlds set up by hand, and a whole game of it against
// the simulated host.
#include <gtest/gtest.h>

#include "pilot_scenes.h"
#include "pilot_testgame.h"
#include "pilotplan.h"
#include "pilotplayer.h"
#include "test_loopback.h"

namespace {

using namespace pilot;

using namespace scene;

using rules::Cosine;
using rules::FIELD_X;
using rules::FIELD_Y;
using rules::SHIP_START_X;
using rules::SHIP_START_Y;
using rules::SHOT_LIFE_MAX;
using rules::SHOT_LIFE_MIN;
using rules::SHOT_SLOTS;
using rules::Sine;
using rules::SIZE_LARGE;
using rules::SIZE_MEDIUM;
using rules::SIZE_SMALL;
using rules::UNIT_SHIFT;
namespace keys = rules::keys;

const char* const ADDRESS = testnet::loopback("127.0.0.91");

TEST(PilotPlan, ShootsATargetAheadAtOnce) {
    PilotModel model = ShipAlone(DIRECTION_RIGHT);
    model.asteroids.push_back(
        ExactAsteroid(7, SIZE_MEDIUM, SHIP_START_X + 1600, SHIP_START_Y, 0, 0));
    Planner planner;
    const PlanChoice choice = planner.decide(model);
    EXPECT_EQ(rules::keys::FIRE, choice.keys);
    EXPECT_EQ(7, choice.targetId);
    EXPECT_EQ(NOW + model.delay(), choice.fireFrame);
    EXPECT_GT(choice.hitFrame, choice.fireFrame);
}

TEST(PilotPlan, ItsShotHitsWhereTheStepsOfTheGameHitAlsoAcrossTheEdges) {
    // The shot the plan fires at once, stepped frame by frame: it takes the planned asteroid in
    // the planned frame, also where the shot or the asteroid crosses an edge of the field, or the
    // asteroid sits at one (the hit test does not reach across the edges).
    struct Case {
        int shipX, shipY, direction;
        int size, x, y, vx, vy;
    };
    const int DIRECTION_DOWN = 192;
    const int DIRECTION_DIAGONAL = 32;
    const Case cases[] = {
        {7800, SHIP_START_Y, DIRECTION_RIGHT, SIZE_MEDIUM, 300, SHIP_START_Y, 0, 0},
        {7000, SHIP_START_Y, DIRECTION_RIGHT, SIZE_SMALL, FIELD_X - 40, SHIP_START_Y, 0, 0},
        {6000, SHIP_START_Y, DIRECTION_RIGHT, SIZE_MEDIUM, 100, SHIP_START_Y, -20, 0},
        {SHIP_START_X, 5800, DIRECTION_UP, SIZE_LARGE, SHIP_START_X, 200, 0, 0},
        {SHIP_START_X, 600, DIRECTION_DOWN, SIZE_SMALL, SHIP_START_X, FIELD_Y - 30, 0, 0},
        {SHIP_START_X, SHIP_START_Y, DIRECTION_RIGHT, SIZE_SMALL, 5632, SHIP_START_Y + 60, -5, 0},
        {7600, 5600, DIRECTION_DIAGONAL, SIZE_MEDIUM, 330, 380, 0, 0},
        // A still asteroid is placed in the middle of its screen unit (+4). The shot starts 94
        // ahead and moves 63 a frame: after 7 moves it is 145 short of the asteroid, the edge of
        // a medium asteroid's reach, here 5 units short of a multiple of 256 (where the plan's
        // cells of the field meet).
        {5004 - 94 - 7 * 63 - 145, 3172, DIRECTION_RIGHT, SIZE_MEDIUM, 5004, 3172, 0, 0},
    };
    for (const Case& c : cases) {
        PilotModel model = ShipAlone(c.direction);
        model.ship.x = c.shipX;
        model.ship.y = c.shipY;
        model.asteroids.push_back(ExactAsteroid(5, c.size, c.x, c.y, c.vx, c.vy));
        Planner planner;
        const PlanChoice choice = planner.decide(model);
        ASSERT_EQ(rules::keys::FIRE, choice.keys & rules::keys::FIRE) << c.x << " " << c.y;
        EXPECT_EQ(5, choice.targetId) << c.x << " " << c.y;
        World w = model.world();
        int hitFrame = -1;
        while (hitFrame < 0 && w.frame < choice.fireFrame + SHOT_LIFE_MAX) {
            const bool fire = w.frame + 1 == choice.fireFrame;
            if (StepWorld(w, fire ? rules::keys::FIRE : 0).asteroidsShot != 0) {
                hitFrame = w.frame;
            }
        }
        EXPECT_EQ(hitFrame, choice.hitFrame) << c.x << " " << c.y;
    }
}

TEST(PilotPlan, TurnsTheShorterWayToItsTarget) {
    struct Case {
        int dx, dy;
        std::uint8_t turn;
    };
    const Case cases[] = {
        {0, 1500, rules::keys::LEFT},    // up: left turns add to the direction
        {0, -1500, rules::keys::RIGHT},  // down
        {-1500, 300, rules::keys::LEFT},
        {-1500, -300, rules::keys::RIGHT},
    };
    for (const Case& c : cases) {
        PilotModel model = ShipAlone(DIRECTION_RIGHT);
        model.asteroids.push_back(
            ExactAsteroid(3, SIZE_LARGE, SHIP_START_X + c.dx, SHIP_START_Y + c.dy, 0, 0));
        Planner planner;
        const PlanChoice choice = planner.decide(model);
        EXPECT_EQ(c.turn, choice.keys & (rules::keys::LEFT | rules::keys::RIGHT))
            << c.dx << " " << c.dy;
        EXPECT_EQ(3, choice.targetId);
    }
}

TEST(PilotPlan, NeverSendsASecondShotAfterATargetAlreadyTaken) {
    PilotModel model = ShipAlone(DIRECTION_RIGHT);
    model.asteroids.push_back(
        ExactAsteroid(7, SIZE_MEDIUM, SHIP_START_X + 1600, SHIP_START_Y, 0, 0));
    Planner planner;
    EXPECT_EQ(rules::keys::FIRE, planner.decide(model).keys & rules::keys::FIRE);
    // A shot of its own already on the way to it, 600 units short.
    model.ownShots.push_back(ShotAt(SHIP_START_X + 1000, SHIP_START_Y, 63, 0));
    const PlanChoice choice = planner.decide(model);
    EXPECT_EQ(0, choice.keys & rules::keys::FIRE);
    EXPECT_EQ(1, choice.claimed);
    // A second asteroid further on is fair game again.
    model.asteroids.push_back(
        ExactAsteroid(8, SIZE_MEDIUM, SHIP_START_X + 2600, SHIP_START_Y, 0, 0));
    const PlanChoice next = planner.decide(model);
    EXPECT_EQ(rules::keys::FIRE, next.keys & rules::keys::FIRE);
    EXPECT_EQ(8, next.targetId);
}

TEST(PilotPlan, NeverFiresThroughAAsteroidTakenLaterThanTheShotWouldMeetIt) {
    // Asteroid 7 600 units ahead is taken by a shot coming up from below, 22 frames from now; a
    // shot fired ahead now would meet it in its 7th frame, long before, and never reach asteroid 8
    // behind it.
    PilotModel model = ShipAlone(DIRECTION_RIGHT);
    model.asteroids.push_back(ExactAsteroid(7, SIZE_SMALL, SHIP_START_X + 600, SHIP_START_Y, 0, 0));
    model.asteroids.push_back(
        ExactAsteroid(8, SIZE_SMALL, SHIP_START_X + 1600, SHIP_START_Y, 0, 0));
    model.ownShots.push_back(ShotAt(SHIP_START_X + 600, SHIP_START_Y - 1500, 0, 63));
    Planner planner;
    const PlanChoice choice = planner.decide(model);
    EXPECT_EQ(1, choice.claimed);
    EXPECT_FALSE((choice.keys & rules::keys::FIRE) != 0 && choice.targetId == 8);
    // Once the shot in flight is past it, the way to asteroid 8 is open.
    model.ownShots[0].body.y = SHIP_START_Y - 200;
    EXPECT_EQ(rules::keys::FIRE, planner.decide(model).keys & rules::keys::FIRE);
}

TEST(PilotPlan, TurnsToTheSaucerAndTakesTheAsteroidOnTheWay) {
    PilotModel model = ShipAlone(DIRECTION_RIGHT);
    model.asteroids.push_back(
        ExactAsteroid(7, SIZE_SMALL, SHIP_START_X + 1200, SHIP_START_Y, 0, 0));
    Planner planner;
    EXPECT_EQ(rules::keys::FIRE, planner.decide(model).keys);
    // The small saucer up and a little further away: the ship turns to it, and the shot
    // that leaves in this frame still takes the asteroid.
    model.saucerPresent = true;
    model.saucerSmall = true;
    model.saucerX.start(SHIP_START_X >> UNIT_SHIFT, NOW, FIELD_X);
    model.saucerY.start((SHIP_START_Y + 1800) >> UNIT_SHIFT, NOW, FIELD_Y);
    const PlanChoice choice = planner.decide(model);
    EXPECT_EQ(rules::keys::FIRE | rules::keys::LEFT, choice.keys);
    EXPECT_EQ(7, choice.targetId);
}

TEST(PilotPlan, EscapesAShotItCannotStopAndJumpsOnlyAtTheLast) {
    // A saucer shot straight at the ship from the right, 30 frames off.
    auto withShot = [](int distance) {
        PilotModel model = ShipAlone(DIRECTION_UP);
        SaucerShot e;
        e.sx = (SHIP_START_X + distance) >> UNIT_SHIFT;
        e.sy = SHIP_START_Y >> UNIT_SHIFT;
        e.firstFrame = NOW - 10;
        e.lastFrame = NOW;
        e.vxLow = e.vxHigh = -70;
        e.vyLow = e.vyHigh = 0;
        model.saucerShots.push_back(e);
        return model;
    };
    Planner planner;
    const PlanChoice early = planner.decide(withShot(70 * 30));
    EXPECT_GE(early.threatFrame, NOW + 20);
    EXPECT_EQ(0, early.keys & rules::keys::HYPERSPACE);
    EXPECT_NE(0, early.keys & (rules::keys::THRUST | rules::keys::LEFT | rules::keys::RIGHT));
    // Two frames off nothing but the jump saves the ship.
    const PlanChoice late = planner.decide(withShot(70 * 2 + 40));
    EXPECT_EQ(rules::keys::HYPERSPACE, late.keys);
}

TEST(PilotPlan, TakesFirstTheTargetThatLeavesItFacingTheNext) {
    // Two asteroids as near as each other, 7 turn steps to either side of the nose, and a third
    // beyond the left one: left first, then on to the third, beats right and all the way back.
    auto asteroidAt = [](int id, int direction) {
        const int distance = 1600;
        return ExactAsteroid(id, SIZE_LARGE, SHIP_START_X + Cosine(direction) * distance / 127,
                             SHIP_START_Y + Sine(direction) * distance / 127, 0, 0);
    };
    PilotModel model = ShipAlone(DIRECTION_UP);
    model.asteroids.push_back(asteroidAt(1, DIRECTION_UP - 21));
    model.asteroids.push_back(asteroidAt(2, DIRECTION_UP + 21));
    model.asteroids.push_back(asteroidAt(3, DIRECTION_UP + 45));
    Planner planner;
    const PlanChoice choice = planner.decide(model);
    EXPECT_EQ(rules::keys::LEFT, choice.keys);
    EXPECT_EQ(2, choice.targetId);
    // Weighing no follow-up, the tie goes to the right.
    Planner greedy;
    greedy.weights.lookaheadTargets = 1;
    EXPECT_EQ(rules::keys::RIGHT, greedy.decide(model).keys);
}

TEST(PilotPlan, WithNothingToAimAtMakesItsWayHome) {
    const PlanWeights w;
    struct Case {
        int dx, dy;     // from home
        int direction;  // the nose
        std::uint8_t keys;
    };
    const Case cases[] = {
        {-3000, 0, DIRECTION_RIGHT, rules::keys::THRUST},  // nose towards home: thrust
        {3000, 0, DIRECTION_RIGHT,
         rules::keys::LEFT},  // nose away: turn (either way is a half turn)
        {0, -1400, DIRECTION_RIGHT, rules::keys::LEFT},  // home above: the quarter turn left
        {0, 1400, DIRECTION_RIGHT, rules::keys::RIGHT},
        {-300, 250, DIRECTION_RIGHT,
         rules::keys::RIGHT},             // near enough: it turns to wait nose down
        {-300, 250, w.waitDirection, 0},  // and then waits
    };
    for (const Case& c : cases) {
        PilotModel model = ShipAlone(c.direction);
        model.ship.x = w.homeX + c.dx;
        model.ship.y = w.homeY + c.dy;
        Planner planner;
        EXPECT_EQ(c.keys, planner.decide(model).keys) << c.dx << " " << c.dy;
    }
    // Home is not the centre, where every ship starts: from there it sets out.
    EXPECT_NE(0, Planner().decide(ShipAlone(DIRECTION_RIGHT)).keys);
    // Already on its way at the speed it wants, nose down: it coasts.
    PilotModel moving = ShipAlone(w.waitDirection);
    moving.ship.x = w.homeX - 3000;
    moving.ship.y = w.homeY;
    moving.ship.vx = 1536;
    Planner planner;
    EXPECT_EQ(0, planner.decide(moving).keys);
}

TEST(PilotPlan, WithEveryAsteroidTakenTurnsToWhereFragmentsWillCome) {
    const PlanWeights w;
    struct Case {
        int size;
        std::uint8_t keys;
    };
    const Case cases[] = {
        {SIZE_MEDIUM, rules::keys::LEFT},  // its fragments come up there: the nose turns up
        {SIZE_SMALL, rules::keys::RIGHT},  // nothing comes of it: the nose turns down to wait
    };
    for (const Case& c : cases) {
        PilotModel model = ShipAlone(DIRECTION_RIGHT);
        model.ship.x = w.homeX;
        model.ship.y = w.homeY;
        model.asteroids.push_back(ExactAsteroid(7, c.size, w.homeX, w.homeY + 1600, 0, 0));
        model.ownShots.push_back(ShotAt(w.homeX, w.homeY + 600, 0, 63));
        Planner planner;
        const PlanChoice choice = planner.decide(model);
        EXPECT_EQ(1, choice.claimed) << c.size;
        EXPECT_EQ(c.keys, choice.keys) << c.size;
    }
}

TEST(PilotPredict, FiresOnPressEdgesIntoFourSlots) {
    // Fire held in every frame gives one shot; pressed every other frame, four and no more.
    struct Case {
        int period;  // fire pressed in frames where frame % period == 0
        int shots;
    };
    for (const Case c : {Case{1, 1}, Case{2, 4}, Case{3, 4}}) {
        World w;
        w.ship.alive = true;
        w.shotLife = SHOT_LIFE_MIN;
        for (int f = 0; f < 20; ++f) {
            StepWorld(w, f % c.period == 0 ? rules::keys::FIRE : 0);
        }
        int used = 0;
        for (const ShotState& s : w.shots) {
            used += s.used ? 1 : 0;
        }
        EXPECT_EQ(c.shots, used) << c.period;
    }
}

TEST(PilotPredict, ShotsHitAsteroidsTheGamesWay) {
    // A shot from the ship pointing right, a small asteroid 600 units ahead: hit on the frame the
    // shot comes within the small asteroid's reach, and the asteroid is gone.
    World w;
    w.ship.alive = true;
    w.shotLife = SHOT_LIFE_MIN;
    w.asteroidCount = 1;
    w.asteroids[0].alive = true;
    w.asteroids[0].size = SIZE_SMALL;
    w.asteroids[0].body = Body{SHIP_START_X + 600, SHIP_START_Y, 0, 0};
    StepWorld(w, rules::keys::FIRE);
    int frames = 1;
    int points = 0;
    while (w.asteroids[0].alive && frames < 20) {
        points += StepWorld(w, 0).points;
        ++frames;
    }
    // It starts 94 ahead and moves 63 a frame from its first frame on; a small asteroid reaches
    // 85 units: 94 + 63 t >= 600 - 85 after t = 7 frames.
    EXPECT_EQ(7, frames);
    EXPECT_EQ(100, points);
    EXPECT_FALSE(w.shots[SHOT_SLOTS - 1].used);
}

TEST(PilotPredict, AHitIsSureOnlyWhereEveryPlaceOfTheAsteroidGivesItsFrame) {
    // A small asteroid at rest reaches 85 units; the shot flies 60 a frame to the left and is
    // now `ahead` units right of the asteroid, which the screen places within `offset` either way.
    struct Case {
        int ahead;
        int offset;
        bool sure;
    };
    const Case cases[] = {
        {85, 0, true},  // at the edge, but the place is exact
        {84, 1, true},  // within reach of every place, out of it the frame before
        {40, 1, true},
        {85, 1, false},                    // one place leaves it out of reach until the next frame
        {25, 1, false},                    // the frame before, at 85, one place already had it
        {40, MAX_SURE_OFFSET + 1, false},  // too loose to weigh
    };
    for (const Case& c : cases) {
        AsteroidState asteroid;
        asteroid.alive = true;
        asteroid.size = SIZE_SMALL;
        asteroid.body = Body{4000, 3000, 0, 0};
        asteroid.offsetX = asteroid.offsetY = c.offset;
        const Body shot{4000 + c.ahead, 3000, -60, 0};
        EXPECT_EQ(c.sure, SureHit(shot, asteroid)) << c.ahead << " " << c.offset;
    }
}

// One game's loss can be the chance of its seed: over a few, the pilot plays without one.
TEST(PilotPlayer, PlaysGamesWithoutLosingAShip) {
    const int FRAMES = 3000;
    const std::uint64_t SEEDS[] = {1, 2, 3, 4, 5};
    int lost = 0;
    for (const std::uint64_t seed : SEEDS) {
        PilotTestGame game(ADDRESS, seed, 2, FRAMES);
        PilotPlayer player;
        player.Prepare(game.status());
        KeysPacket keys;
        while (game.playing()) {
            GameStatus& status = game.step();
            keys.clear();
            player.MakeTurn(status, keys);
            game.answer(keys.keys);
        }
        ASSERT_FALSE(game.host().history.empty());
        const host::GameRecord& record = game.host().history.back();
        lost += record.shipsLost;
        // felsbot's player makes about 7 000 points in these frames.
        EXPECT_GT(record.score, 11000u) << "seed " << seed;
        EXPECT_GT(record.hits * 10, record.shotsFired * 9) << "seed " << seed;
    }
    EXPECT_LE(lost, 1);
}

}  // namespace
