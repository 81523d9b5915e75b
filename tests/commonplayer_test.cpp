// Tests of the targeting geometry: the leading shot and its intercept, the firing
// tolerance, the priority terms, nearest and best target, fly-by distance, centring and
// steering.
#include "commonplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// An offset up to 500 to the left or up of here stays at coordinates of zero or more, so most
// cases need no wrapping; the tests about wrapping move things across an edge themselves.
const Vector2 SHIP_AT(500.0f, 500.0f);

// Each test gets a fresh fixture. Tests change the ship freely, and loops that reuse it must reset
// whatever an earlier case changed.
class CommonPlayerTest : public ::testing::Test {
protected:
    // The view points along +x, so an object at a positive x offset lies straight ahead and angles
    // count from that axis.
    void SetUp() override {
        ship.position = SHIP_AT;
        ship.radius = RADIUS_SHIP;
        ship.view.set(1.0f, 0.0f);
    }
    // The manager holds raw pointers to shots made with new, and the last case of a loop leaves
    // its shot behind.
    void TearDown() override { shots.ClearDelete(); }

    // An object at the given offset from the ship, with distance already set.
    GameObject object(int type, int radius, int points, Vector2 offset, Vector2 velocity) {
        GameObject o;
        o.type = type;
        o.radius = radius;
        o.points = points;
        o.position = ship.position + offset;
        // InitializeDistanceVectors works the distance out from the positions, but the tests that
        // call the other functions directly skip that step and need it filled in here.
        o.distance = offset;
        o.velocity = velocity;
        return o;
    }
    GameObject asteroid(Vector2 offset, Vector2 velocity) {
        return object(TYPE_ASTEROID, RADIUS_MEDIUM, 50, offset, velocity);
    }

    Ship ship;
    ObjectManager shots;
};

TEST_F(CommonPlayerTest, CrossingTargetLeadsItsShot) {
    // The target moves only along y, so its aim point keeps x = 100 and gets y = 4 * 14.770666 =
    // 59.082664. The lead is subtracted from the bearing, so a negative one turns the shot towards
    // +y, the way the target moves.
    GameObject target = asteroid(Vector2(100.0f, 0.0f), Vector2(0.0f, 4.0f));
    const float lead = CommonPlayer::CalculateLeadingShot(target, ship);
    EXPECT_NEAR(lead, -0.5231375f, 1e-6);
    EXPECT_FLOAT_EQ(target.leadAngle, lead);
    EXPECT_NEAR(target.interceptTime, 14.770666f, 1e-4);
    EXPECT_FLOAT_EQ(target.aimPoint.x, 100.0f);
    EXPECT_NEAR(target.aimPoint.y, 59.082664f, 1e-3);
}

// A shot fired along phase(distance) - leadAngle, with the ship's velocity added, is where
// the object is after interceptTime frames, for crossing, approaching and receding motion.
TEST_F(CommonPlayerTest, ShotAlongTheLeadMeetsTheObject) {
    struct Case {
        Vector2 offset;
        Vector2 velocity;
        Vector2 shipVelocity;
        float interceptTime;  // < 0: not checked
    };
    // The two cases along the line of sight give the time by plain division. Over a distance of
    // 100, a shot of speed 8 closes at 8 + 4 = 12 per frame on the approaching object and at 8 - 3
    // = 5 on the receding one.
    const Case cases[] = {
        {{100.0f, 0.0f}, {0.0f, 4.0f}, {0.0f, 0.0f}, -1.0f},
        {{100.0f, 0.0f}, {-4.0f, 0.001f}, {0.0f, 0.0f}, 100.0f / 12.0f},  // head-on
        {{100.0f, 0.0f}, {3.0f, 0.001f}, {0.0f, 0.0f}, 100.0f / 5.0f},    // receding
        {{-150.0f, 80.0f}, {-1.0f, 3.0f}, {1.0f, -1.0f}, -1.0f},
        {{200.0f, -50.0f}, {2.0f, 2.0f}, {0.0f, 0.0f}, -1.0f},
        {{60.0f, 120.0f}, {-3.0f, -1.0f}, {0.5f, 0.5f}, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset.x << "," << c.offset.y);
        ship.velocity = c.shipVelocity;
        GameObject target = asteroid(c.offset, c.velocity);
        CommonPlayer::CalculateLeadingShot(target, ship);
        const float t = target.interceptTime;
        // A comparison with NaN is false, so a case without an intercept stops the test here
        // instead of passing NaN on to the sums below.
        ASSERT_GT(t, 0.0f);
        if (c.interceptTime >= 0.0f) {
            EXPECT_NEAR(t, c.interceptTime, 1e-3);
        }

        // All positions below are relative to where the ship was when it fired. The shot inherits
        // the ship's velocity, while the object moves by its own velocity alone.
        const double heading = c.offset.phase() - target.leadAngle;
        const double shotX = (c.shipVelocity.x + SHOT_VELOCITY * std::cos(heading)) * t;
        const double shotY = (c.shipVelocity.y + SHOT_VELOCITY * std::sin(heading)) * t;
        const double missX = c.offset.x + c.velocity.x * t - shotX;
        const double missY = c.offset.y + c.velocity.y * t - shotY;
        // The lead need not be exact, only good enough to hit. In the first case the shot is at
        // about (102.36, 59.04) when the object is at (100, 59.08), a miss of about 2.4.
        EXPECT_LT(std::hypot(missX, missY), RADIUS_SMALL);
        // The aim point uses the object's own velocity, not the one relative to the ship, even in
        // the cases where the ship moves.
        EXPECT_NEAR(target.aimPoint.x, c.offset.x + c.velocity.x * t, 1e-3);
        EXPECT_NEAR(target.aimPoint.y, c.offset.y + c.velocity.y * t, 1e-3);
    }
}

TEST_F(CommonPlayerTest, ZeroRelativeVelocityHasNoIntercept) {
    ship.velocity.set(1.0f, 1.0f);
    GameObject target = asteroid(Vector2(100.0f, 50.0f), Vector2(1.0f, 1.0f));
    // A lead of 0 is also what a target dead ahead could give, so the NaN intercept time is what
    // tells the two apart.
    EXPECT_EQ(CommonPlayer::CalculateLeadingShot(target, ship), 0.0f);
    EXPECT_TRUE(std::isnan(target.interceptTime));
    EXPECT_TRUE(std::isnan(target.aimPoint.x));
    // With a NaN aim point there is no angle to compute, and the tolerance falls back to the fixed
    // 0.07.
    EXPECT_FLOAT_EQ(CommonPlayer::FiringAccuracy(target), 0.07f);
}

TEST_F(CommonPlayerTest, TooFastAcrossTheLineOfSightGivesNoLead) {
    // The object crosses at 10 per frame and the shot flies at 8, so no heading lets the shot keep
    // up sideways: the sine of the lead would have to be 10 / 8.
    GameObject target = asteroid(Vector2(100.0f, 0.0f), Vector2(0.0f, 10.0f));
    EXPECT_EQ(CommonPlayer::CalculateLeadingShot(target, ship), 0.0f);
    EXPECT_TRUE(std::isnan(target.interceptTime));
}

// Receding at nearly the shot's speed: an intercept millions of frames away; the aim point
// is still wrapped into the playfield in one call.
TEST_F(CommonPlayerTest, HugeInterceptIsWrapped) {
    // This velocity has a length of about 7.999998, just under the shot's 8, which leaves almost
    // no closing speed.
    GameObject target = asteroid(Vector2(-291.0f, 130.0f), Vector2(-4.208313942f, -6.803679943f));
    CommonPlayer::CalculateLeadingShot(target, ship);
    // Only the aim point is wrapped; the time keeps its huge value. Its sign is left open here.
    EXPECT_GT(std::fabs(target.interceptTime), 1.0e6f);
    // Wrapping takes the shorter way round, so the aim point ends at most half a playfield from
    // the ship on each axis.
    EXPECT_LE(std::fabs(target.aimPoint.x), 512.0f);
    EXPECT_LE(std::fabs(target.aimPoint.y), 384.0f);
}

TEST_F(CommonPlayerTest, FiringAccuracyIsTheHalfAngleAtTheInterceptPoint) {
    // Offset and velocity stay zero because the tolerance depends on the radius and the aim point
    // alone.
    GameObject target = object(TYPE_ASTEROID, RADIUS_SMALL, 100, Vector2(), Vector2());
    target.aimPoint.set(30.0f, 40.0f);
    // The aim point is 50 away and the radius is 10, so the half angle is asin(10 / 50) =
    // 0.2013579.
    EXPECT_NEAR(CommonPlayer::FiringAccuracy(target), 0.2013579f, 1e-6);
    target.aimPoint.set(3.0f, 4.0f);  // the circle holds the intercept point
    // At a distance of 5 the ratio is 10 / 5 = 2, which has no arcsine. The result is NaN, unlike
    // an aim point exactly at the ship, which gets the fallback.
    EXPECT_TRUE(std::isnan(CommonPlayer::FiringAccuracy(target)));
    target.aimPoint.set(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(CommonPlayer::FiringAccuracy(target), 0.07f);
}

// Each case changes one or two inputs of a common setup, so the difference between two expected
// priorities shows the weight of a term. Changing a weight means reworking every row that uses it.
TEST_F(CommonPlayerTest, PriorityTerms) {
    const int SAUCER_BIG = 200;
    struct Case {
        const char* what;
        int type;
        int radius;
        int points;
        Vector2 offset;
        Vector2 velocity;
        Vector2 aimPoint;
        Vector2 view;
        Vector2 shipVelocity;
        bool shotOnTheWay;
        int priority;
    };
    const Vector2 D(100.0f, 0.0f);
    // This is at right angles to D, so the object neither closes nor recedes and the closing term
    // stays out of the rows that use both.
    const Vector2 SLOW(0.0f, 1.0f);
    const Vector2 AHEAD(1.0f, 0.0f);
    const Vector2 REST(0.0f, 0.0f);
    const Vector2 AIM200(200.0f, 0.0f);
    // With the aim point 200 ahead, the plain rows fit 400 + 2 * points: 800 for 200 points, 600
    // for 100, 440 for 20. A view across costs 80 and a view away 240. A shot on the way takes 400
    // off the small asteroid and nothing off the medium one. The closing bonus fits 20000 *
    // closing speed / distance: passing close has 4 * 100 / 12500 = 0.032, so 500 + 640 = 1140. A
    // pass 60 wide gets none.
    const Case cases[] = {
        {"aim point at the ship",
         TYPE_SAUCER,
         20,
         SAUCER_BIG,
         D,
         SLOW,
         {0, 0},
         AHEAD,
         REST,
         false,
         996},
        {"aim point 200 away", TYPE_SAUCER, 20, SAUCER_BIG, D, SLOW, AIM200, AHEAD, REST, false,
         800},
        {"aim point 500 away",
         TYPE_SAUCER,
         20,
         SAUCER_BIG,
         D,
         SLOW,
         {0, 500},
         AHEAD,
         REST,
         false,
         619},
        {"aim point 600 away",
         TYPE_SAUCER,
         20,
         SAUCER_BIG,
         D,
         SLOW,
         {600, 0},
         AHEAD,
         REST,
         false,
         279},
        {"view across", TYPE_SAUCER, 20, SAUCER_BIG, D, SLOW, AIM200, {0, 1}, REST, false, 720},
        {"view away", TYPE_SAUCER, 20, SAUCER_BIG, D, SLOW, AIM200, {-1, 0}, REST, false, 560},
        {"course across", TYPE_SAUCER, 20, SAUCER_BIG, D, SLOW, AIM200, AHEAD, {0, 3}, false, 760},
        {"slow course across",
         TYPE_SAUCER,
         20,
         SAUCER_BIG,
         D,
         SLOW,
         AIM200,
         AHEAD,
         {0, 2},
         false,
         800},
        {"large asteroid", TYPE_ASTEROID, 40, 20, D, SLOW, AIM200, AHEAD, REST, false, 440},
        {"small asteroid", TYPE_ASTEROID, 10, 100, D, SLOW, AIM200, AHEAD, REST, false, 600},
        {"small asteroid, shot on the way", TYPE_ASTEROID, 10, 100, D, SLOW, AIM200, AHEAD, REST,
         true, 200},
        {"medium asteroid, shot on the way", TYPE_ASTEROID, 20, 50, D, SLOW, AIM200, AHEAD, REST,
         true, 500},
        // closing 0.02 as float is just below it: floor(399.99...) = 399
        {"head-on", TYPE_ASTEROID, 20, 50, D, {-2, 0}, AIM200, AHEAD, REST, false, 899},
        {"receding", TYPE_ASTEROID, 20, 50, D, {2, 0}, AIM200, AHEAD, REST, false, 500},
        {"passing close",
         TYPE_ASTEROID,
         20,
         50,
         {100, 50},
         {-4, 0},
         AIM200,
         AHEAD,
         REST,
         false,
         1140},
        {"passing wide",
         TYPE_ASTEROID,
         20,
         50,
         {100, 60},
         {-4, 0},
         AIM200,
         AHEAD,
         REST,
         false,
         500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a shot from an earlier case whose tag matches the target would still count
        // as on its way.
        shots.ClearDelete();
        GameObject target = object(c.type, c.radius, c.points, c.offset, c.velocity);
        target.tag = 4711;
        target.aimPoint = c.aimPoint;
        // No lead is computed here, so a finite, positive time is set by hand; otherwise the
        // object would get the fixed priority for having no intercept.
        target.interceptTime = 10.0f;
        ship.view = c.view;
        ship.velocity = c.shipVelocity;
        Shot* shot = new Shot(1, 200);
        // A shot is present in every case, and only its tag decides whether it belongs to this
        // target.
        shot->tag = c.shotOnTheWay ? target.tag : 0;
        shots.Add(shot);
        CommonPlayer::CalculateTargetPriority(target, ship, shots);
        EXPECT_EQ(target.priority, c.priority);
    }
}

// An object without an intercept gets one fixed priority that ranks below every object
// with one, however badly that one is placed, but is still taken when it is alone.
TEST_F(CommonPlayerTest, ObjectWithoutInterceptRanksLast) {
    const float INF = std::numeric_limits<float>::infinity();
    const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
    GameObject reference = asteroid(Vector2(100.0f, 0.0f), Vector2(0.0f, 1.0f));
    reference.aimPoint.set(NOT_A_NUMBER, NOT_A_NUMBER);
    reference.interceptTime = NOT_A_NUMBER;
    CommonPlayer::CalculateTargetPriority(reference, ship, shots);
    const int undefined = reference.priority;

    struct Case {
        float time;
        Vector2 aimPoint;
    };
    // One bad value is enough: an infinite time, an infinite aim point with a usable time, or a
    // negative time with a usable aim point.
    const Case cases[] = {{INF, {INF, INF}}, {10.0f, {INF, 5.0f}}, {-3.0f, {20.0f, 5.0f}}};
    for (const Case& c : cases) {
        GameObject o = reference;
        o.interceptTime = c.time;
        o.aimPoint = c.aimPoint;
        CommonPlayer::CalculateTargetPriority(o, ship, shots);
        EXPECT_EQ(o.priority, undefined);
    }

    // A badly placed large asteroid: behind the drawn ship and behind its course.
    ship.velocity.set(5.0f, 0.0f);
    GameObject moving =
        object(TYPE_ASTEROID, RADIUS_BIG, 20, Vector2(-300.0f, 1.0f), Vector2(0.0f, 3.0f));
    // It copies the ship's velocity, so it must be built after that velocity is set.
    GameObject resting = asteroid(Vector2(50.0f, 0.0f), ship.velocity);  // no relative motion

    // The starting values lie beyond any real result, so the first object becomes both nearest and
    // best. The fixed priority must stay above -1000000, or a lone object without an intercept
    // would never be taken.
    int maxPriority = -1000000;
    int minDistance = 1000000;
    GameObject* nearest = nullptr;
    GameObject* best = nullptr;
    CommonPlayer::InitializeDistanceVectors(&nearest, &best, resting, ship, shots, &maxPriority,
                                            &minDistance);
    EXPECT_EQ(resting.priority, undefined);
    EXPECT_EQ(best, &resting);
    CommonPlayer::InitializeDistanceVectors(&nearest, &best, moving, ship, shots, &maxPriority,
                                            &minDistance);
    EXPECT_GT(moving.priority, undefined);
    EXPECT_EQ(best, &moving);
    // Nearest and best are tracked separately: the resting object, 50 away, stays nearest though
    // the one 300 away is now the better target.
    EXPECT_EQ(nearest, &resting);
}

TEST_F(CommonPlayerTest, NearestAndBestKeepTheFirstOnTies) {
    GameObject first = asteroid(Vector2(50.0f, 50.0f), Vector2(0.0f, 1.0f));  // 70.71 away
    GameObject twin = first;
    // 70.5 and the first object's 70.71 both become 70 as whole numbers, so this counts as a tie
    // although it is really closer.
    GameObject barelyNearer = asteroid(Vector2(70.5f, 0.0f), Vector2(0.0f, 1.0f));
    GameObject nearer = asteroid(Vector2(69.9f, 0.0f), Vector2(0.0f, 1.0f));
    // InitializeDistanceVectors computes distance from the positions, across the edge too.
    nearer.position.set(SHIP_AT.x + 69.9f - SCREEN_SIZE_X, SHIP_AT.y);

    int maxPriority = -1000000;
    int minDistance = 1000000;
    GameObject* nearest = nullptr;
    GameObject* best = nullptr;
    CommonPlayer::InitializeDistanceVectors(&nearest, &best, first, ship, shots, &maxPriority,
                                            &minDistance);
    CommonPlayer::InitializeDistanceVectors(&nearest, &best, twin, ship, shots, &maxPriority,
                                            &minDistance);
    EXPECT_EQ(twin.priority, first.priority);
    // An equal priority does not replace the best target, so the order in which objects are passed
    // decides ties.
    EXPECT_EQ(best, &first);
    EXPECT_EQ(maxPriority, first.priority);
    EXPECT_EQ(minDistance, 70);

    CommonPlayer::InitializeDistanceVectors(&nearest, &best, barelyNearer, ship, shots,
                                            &maxPriority, &minDistance);
    EXPECT_EQ(nearest, &first);
    CommonPlayer::InitializeDistanceVectors(&nearest, &best, nearer, ship, shots, &maxPriority,
                                            &minDistance);
    EXPECT_EQ(nearest, &nearer);
    EXPECT_EQ(minDistance, 69);
    EXPECT_NEAR(nearer.distance.x, 69.9f, 1e-3);
}

TEST_F(CommonPlayerTest, FlybyDistanceIsTheMissOfTheRelativePath) {
    ship.velocity.set(1.0f, 0.0f);
    // Seen from the ship it moves at (-5, 0), so its path keeps y = 10 and passes at that
    // distance.
    GameObject passing = asteroid(Vector2(20.0f, 10.0f), Vector2(-4.0f, 0.0f));
    EXPECT_FLOAT_EQ(CommonPlayer::flybyDist(passing, ship), 10.0f);
    GameObject resting = asteroid(Vector2(20.0f, 10.0f), ship.velocity);
    // Without relative motion there is no path to measure, and the result is 0 rather than the
    // actual distance of about 22.4.
    EXPECT_FLOAT_EQ(CommonPlayer::flybyDist(resting, ship), 0.0f);
}

TEST_F(CommonPlayerTest, ObjectCenteredBounds) {
    struct Case {
        float x;
        float y;
        bool centred;
    };
    // Each pair of neighbours brackets one limit. For a margin of 0.2, x must lie from about 205
    // to 818 and y from about 282 to 741; the y range is not centred on half its height because
    // the playfield does not start at y = 0.
    const Case cases[] = {
        {200, 500, false}, {205, 500, true}, {818, 500, true}, {819, 500, false},
        {500, 281, false}, {500, 282, true}, {500, 741, true}, {500, 742, false},
    };
    for (const Case& c : cases) {
        Vector2 point(c.x, c.y);
        EXPECT_EQ(CommonPlayer::ObjectCentered(point, 0.2f), c.centred) << c.x << "," << c.y;
    }
}

TEST_F(CommonPlayerTest, SteerShipToTurnsAndThrusts) {
    struct Case {
        Vector2 from;
        float bearing;  // direction of the target from the ship, radians
        std::vector<int> tasks;
        int winkelbyte;
    };
    // The bearings bracket two thresholds: turning starts between 0.03 and 0.05 radians off the
    // heading, and thrust stops between 0.05 and 0.2. At 0.05 both happen, with the turn queued
    // first. A right turn from 0 wraps winkelbyte to 255.
    const Case cases[] = {
        {SHIP_AT, 0.05f, {TASK_TURNLEFT, TASK_THRUST}, 1},
        {SHIP_AT, 0.03f, {TASK_THRUST}, 0},
        {SHIP_AT, -0.2f, {TASK_TURNRIGHT}, 255},
        {SHIP_AT, 0.2f, {TASK_TURNLEFT}, 1},
        // the target lies across the right edge: straight ahead, not behind
        {{1000.0f, 500.0f}, 0.0f, {TASK_THRUST}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bearing);
        TaskList schedule;
        ship.position = c.from;
        // The ship is shared by all cases and SteerShipTo changes this value, so each case starts
        // again from 0.
        ship.winkelbyte = 0;
        Vector2 target = c.from + Vector2(std::cos(c.bearing), std::sin(c.bearing)) * 100.0f;
        // Only the last case gets here: 1000 + 100 = 1100 is past the right edge, so the target
        // reappears near the left one. No case crosses another edge.
        if (target.x > SCREEN_MAX_X) {
            target.x -= SCREEN_SIZE_X;
        }
        CommonPlayer::SteerShipTo(target, ship, schedule);
        std::vector<int> kinds;
        for (const Task& task : schedule.tasks) {
            kinds.push_back(task.kind);
        }
        // Comparing whole vectors checks the order and the number of tasks as well as their kinds.
        EXPECT_EQ(kinds, c.tasks);
        EXPECT_EQ(ship.winkelbyte, c.winkelbyte);
    }
}

}  // namespace
