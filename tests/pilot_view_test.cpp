// The pilot's view of scenes set up by hand: what it shows of the shots in flight, the
// planned shot, the threat and the next wave is what the plan decided, and stepping the game's
// rules with the plan's keys meets it in the frames and places the view gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pilot_scenes.h"
#include "pilotplan.h"
#include "pilotview.h"

namespace {

using namespace pilot;
using namespace scene;

using rules::LowestSetBit;
using rules::ROTATION_STEP;
using rules::SHIP_START_X;
using rules::SHIP_START_Y;
using rules::SHOT_LIFE_MAX;
using rules::SHOT_SLOTS;
using rules::SIZE_LARGE;
using rules::SIZE_MEDIUM;
using rules::SIZE_SMALL;
using rules::UNIT_SHIFT;
namespace keys = rules::keys;

// Steps the model's world with `keysAt(frame)` until a player shot hits an asteroid: the frame
// and the asteroid's index, or -1 when none does within a shot's life after `until`.
struct Hit {
    int frame = -1;
    int asteroid = -1;
};
template <typename Keys>
Hit FirstShotHit(const PilotModel& model, Keys keysAt, int until) {
    World w = model.world();
    while (w.frame < until + SHOT_LIFE_MAX) {
        const StepEvents e = StepWorld(w, keysAt(w.frame + 1));
        if (e.asteroidsShot != 0) {
            return Hit{w.frame, LowestSetBit(e.asteroidsShot)};
        }
    }
    return Hit{};
}

TEST(PilotView, AShotInFlightIsJoinedToTheAsteroidItWillHitWhereAndWhenItHits) {
    PilotModel model = ShipAlone(DIRECTION_RIGHT);
    model.asteroids.push_back(
        ExactAsteroid(7, SIZE_MEDIUM, SHIP_START_X + 1600, SHIP_START_Y, 0, -3));
    model.asteroids.push_back(
        ExactAsteroid(9, SIZE_SMALL, SHIP_START_X - 2000, SHIP_START_Y + 900, 5, 0));
    model.ownShots.push_back(ShotAt(SHIP_START_X + 1000, SHIP_START_Y, 63, 0));
    Planner planner;
    const PlanChoice choice = planner.decide(model);
    const PilotView view = BuildPilotView(model, choice);

    ASSERT_TRUE(view.planned);
    ASSERT_EQ(1u, view.shots.size());
    const ViewShot& s = view.shots[0];
    EXPECT_FALSE(s.leaving);
    EXPECT_EQ(SHIP_START_X + 1000, s.body.x) << "the shot where the model sees it now";
    EXPECT_EQ(7, s.targetId);
    // The game's rules, the shot left alone, take asteroid 7 in that frame, and there.
    const Hit hit = FirstShotHit(
        model, [](int) { return std::uint8_t{0}; }, NOW);
    ASSERT_EQ(0, hit.asteroid);
    EXPECT_EQ(hit.frame, s.hitFrame);
    EXPECT_EQ(SHIP_START_X + 1000 + 63 * (hit.frame - NOW), s.hitX);
    EXPECT_EQ(SHIP_START_Y, s.hitY);
    ASSERT_TRUE(s.targetSeen);
    EXPECT_EQ(model.asteroids[0].at(NOW).x, s.targetX) << "the target where it is now";
    EXPECT_EQ(model.asteroids[0].at(NOW).y, s.targetY);
    EXPECT_EQ(ShotsInWords(view), "1 in flight, 1 claimed");
    // The asteroids: both exact, where they are.
    ASSERT_EQ(2u, view.asteroids.size());
    EXPECT_TRUE(view.asteroids[0].exact && view.asteroids[1].exact);
    EXPECT_EQ(-3, view.asteroids[0].body.vy);
}

TEST(PilotView, ThePlannedShotLeavesInItsFrameAlongItsDirectionAndHitsItsTarget) {
    // An asteroid ahead (fired at at once), one up (a turn to the left first), one down behind (a
    // turn to the right).
    struct Case {
        int dx, dy;
        bool firesNow;
        int turnSign;
    };
    const Case cases[] = {
        {1600, 0, true, 0},
        {0, 1500, false, 1},
        {-600, -1500, false, -1},
    };
    for (const Case& c : cases) {
        PilotModel model = ShipAlone(DIRECTION_RIGHT);
        model.asteroids.push_back(
            ExactAsteroid(3, SIZE_LARGE, SHIP_START_X + c.dx, SHIP_START_Y + c.dy, 0, 0));
        Planner planner;
        const PlanChoice choice = planner.decide(model);
        const PilotView view = BuildPilotView(model, choice);
        const ViewPlan& p = view.plan;
        ASSERT_TRUE(p.any) << c.dx << " " << c.dy;
        EXPECT_EQ(c.firesNow, p.firesNow) << c.dx << " " << c.dy;
        EXPECT_EQ(3, p.targetId);
        EXPECT_EQ(c.turnSign, p.turnSign) << c.dx << " " << c.dy;
        EXPECT_EQ((DIRECTION_RIGHT + p.turnSign * ROTATION_STEP * p.turnFrames) & 255, p.direction);
        // The turn held from the first frame the keys act in, fire on its last step: the game's
        // rules take the asteroid in the planned frame, in the planned place.
        const int first = NOW + model.delay();
        const int fireFrame = p.fireFrame;
        const std::uint8_t turn = p.turnSign > 0   ? rules::keys::LEFT
                                  : p.turnSign < 0 ? rules::keys::RIGHT
                                                   : 0;
        const Hit hit = FirstShotHit(
            model,
            [&](int f) {
                std::uint8_t k = f >= first && f < first + p.turnFrames ? turn : 0;
                return static_cast<std::uint8_t>(k | (f == fireFrame ? rules::keys::FIRE : 0));
            },
            fireFrame);
        EXPECT_EQ(first + std::max(p.turnFrames - 1, 0), fireFrame) << c.dx << " " << c.dy;
        ASSERT_EQ(0, hit.asteroid) << c.dx << " " << c.dy;
        EXPECT_EQ(hit.frame, p.hitFrame) << c.dx << " " << c.dy;
        EXPECT_EQ(model.asteroids[0].at(NOW).x, p.hitX) << "an asteroid at rest is hit where it is";
        EXPECT_EQ(model.asteroids[0].at(NOW).y, p.hitY);
        EXPECT_NE(std::string::npos, PlanInWords(view).find("asteroid 3")) << PlanInWords(view);
    }
}

TEST(PilotView, TheThreatWithItsFrameAndTheAnswerThePlanGivesIt) {
    // A saucer shot from the right straight at the ship, far off (it dodges) and two frames
    // off (only the jump saves it); an asteroid ahead on course for the ship that a shot takes
    // first; one from behind while every shot slot is taken, further off than the plan dodges.
    struct Case {
        const char* what;
        int shotDistance;  // 0: no saucer shot
        int asteroidDx, asteroidVx;
        int dodgeHorizon;
        ThreatBy by;
        Answer answer;
    };
    const PlanWeights w;
    const Case cases[] = {
        {"a dodge", 70 * 30, 0, 0, w.dodgeHorizon, ThreatBy::SAUCER_SHOT, Answer::DODGE},
        {"a jump", 70 * 2 + 40, 0, 0, w.dodgeHorizon, ThreatBy::SAUCER_SHOT, Answer::JUMP},
        {"a shot", 0, 1500, -30, w.dodgeHorizon, ThreatBy::ASTEROID, Answer::SHOT},
        {"later", 0, -1500, 30, 10, ThreatBy::ASTEROID, Answer::LATER},
    };
    for (const Case& c : cases) {
        PilotModel model = ShipAlone(c.shotDistance != 0 ? DIRECTION_UP : DIRECTION_RIGHT);
        if (c.shotDistance != 0) {
            SaucerShot e;
            e.sx = (SHIP_START_X + c.shotDistance) >> UNIT_SHIFT;
            e.sy = SHIP_START_Y >> UNIT_SHIFT;
            e.firstFrame = NOW - 10;
            e.lastFrame = NOW;
            e.vxLow = e.vxHigh = -70;
            e.vyLow = e.vyHigh = 0;
            model.saucerShots.push_back(e);
        } else {
            model.asteroids.push_back(ExactAsteroid(4, SIZE_LARGE, SHIP_START_X + c.asteroidDx,
                                                    SHIP_START_Y, c.asteroidVx, 0));
        }
        if (c.answer == Answer::LATER) {
            for (int i = 0; i < SHOT_SLOTS; ++i) {
                OwnShot busy = ShotAt(1000 + 200 * i, 500, 0, 63);
                busy.firstFrame = NOW - 1;
                model.ownShots.push_back(busy);
            }
        }
        Planner planner;
        planner.weights.dodgeHorizon = c.dodgeHorizon;
        const PlanChoice choice = planner.decide(model);
        const PilotView view = BuildPilotView(model, choice);
        const ViewThreat& t = view.threat;
        ASSERT_GE(choice.threatFrame, 0) << c.what;
        EXPECT_EQ(c.by, t.by) << c.what;
        EXPECT_EQ(choice.threatFrame, t.frame) << c.what;
        EXPECT_EQ(c.answer, t.answer) << c.what << ": " << ThreatInWords(view);
        // The ship coasts at rest: it is hit where it stands.
        EXPECT_EQ(SHIP_START_X, t.x) << c.what;
        EXPECT_EQ(SHIP_START_Y, t.y) << c.what;
        if (c.by == ThreatBy::ASTEROID) {
            EXPECT_EQ(4, t.asteroidId);
            ASSERT_TRUE(t.sourceSeen);
            EXPECT_EQ(model.asteroids[0].at(NOW).x, t.sourceX);
        }
        switch (c.answer) {
            case Answer::DODGE: {
                // The escape's first frame is in the keys: a turn, or thrust where it has none.
                const std::uint8_t first =
                    t.dodgeTurn > 0 ? (t.dodgeSign > 0 ? rules::keys::LEFT : rules::keys::RIGHT)
                                    : rules::keys::THRUST;
                EXPECT_EQ(first, choice.keys) << c.what;
                EXPECT_GT(t.dodgeThrust, 0);
                break;
            }
            case Answer::JUMP:
                EXPECT_EQ(rules::keys::HYPERSPACE, choice.keys);
                break;
            case Answer::SHOT:
                EXPECT_EQ(4, view.plan.targetId);
                EXPECT_LT(view.plan.hitFrame, t.frame);
                break;
            default:
                EXPECT_GT(t.frame - NOW, planner.weights.dodgeHorizon);
                break;
        }
    }
}

TEST(PilotView, TheNextWaveWhereItEntersAndAShotThatWaitsForIt) {
    // One large asteroid of the next wave, foreseen 30 frames before it enters ahead of the nose,
    // and nothing else: the view shows it at its entry, and the plan's shot goes for it.
    PilotModel model = ShipAlone(DIRECTION_RIGHT);
    AsteroidState coming;
    coming.alive = true;
    coming.id = 21;
    coming.size = SIZE_LARGE;
    coming.bornFrame = NOW + 30;
    coming.body = Body{SHIP_START_X + 2400, SHIP_START_Y, -8, 0};
    model.comingWave.push_back(coming);
    Planner planner;
    const PlanChoice choice = planner.decide(model);
    const PilotView view = BuildPilotView(model, choice);
    ASSERT_EQ(1u, view.wave.size());
    EXPECT_EQ(21, view.wave[0].id);
    EXPECT_EQ(NOW + 30, view.wave[0].entryFrame);
    EXPECT_EQ(SHIP_START_X + 2400, view.wave[0].body.x);
    EXPECT_TRUE(view.asteroids.empty()) << "not on the screen yet";
    ASSERT_TRUE(view.plan.any);
    EXPECT_EQ(21, view.plan.targetId);
    EXPECT_GE(view.plan.hitFrame, NOW + 30) << "it cannot be hit before it is drawn";
    EXPECT_FALSE(view.plan.targetSeen);
    EXPECT_EQ(SHIP_START_X + 2400 - 8 * (view.plan.hitFrame - (NOW + 30)), view.plan.hitX);
}

TEST(PilotView, WithNothingToAimAtItShowsTheWayHomeAndWithoutAShipNoPlan) {
    const PlanWeights w;
    PilotModel model = ShipAlone(DIRECTION_RIGHT);
    model.ship.x = w.homeX - 3000;
    Planner planner;
    const PilotView home = BuildPilotView(model, planner.decide(model));
    EXPECT_EQ(Errand::HOME, home.errand);
    EXPECT_EQ(w.homeX, home.goalX);
    EXPECT_EQ(w.homeY, home.goalY);
    EXPECT_FALSE(home.plan.any);
    EXPECT_EQ(ThreatBy::NOTHING, home.threat.by);

    model.shipPresent = false;
    const PilotView none = BuildPilotView(model, planner.decide(model));
    EXPECT_FALSE(none.planned);
    EXPECT_EQ("no ship", PlanInWords(none));
    // A choice made for another frame is not this frame's plan.
    PilotModel later = ShipAlone(DIRECTION_RIGHT);
    const PlanChoice old = planner.decide(later);
    later.frame = NOW + 5;
    EXPECT_FALSE(BuildPilotView(later, old).planned);
}

}  // namespace
