// Game objects: construction by kind, copy semantics, the debug line and the exact course
// of the per-frame velocity estimate.
#include "gameobject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Covers both size scales. For asteroids, scale 0 is big, 15 medium and 14 small; for saucers, 15
// is the large one and 14 the small one, so 14 gives RADIUS_SMALL for either kind.
TEST(GameObjects, KindsFillTypeRadiusAndPoints) {
    struct Case {
        const char* name;
        // Held by value as the base class, so each temporary in the table is sliced and only
        // fields of GameObject itself can be compared.
        GameObject object;
        int type;
        int radius;
        int points;
        // Asteroids and explosions keep the scale they were given. A saucer stays at -1, because
        // its size shows only in radius and points.
        int scale;
    };
    const Case cases[] = {
        {"asteroid scale 0", Asteroid(100, 200, 1, 0), TYPE_ASTEROID, RADIUS_BIG, 20, 0},
        {"asteroid scale 15", Asteroid(100, 200, 2, 15), TYPE_ASTEROID, RADIUS_MEDIUM, 50, 15},
        {"asteroid scale 14", Asteroid(100, 200, 3, 14), TYPE_ASTEROID, RADIUS_SMALL, 100, 14},
        {"large saucer", Saucer(100, 200, 15), TYPE_SAUCER, RADIUS_MEDIUM, 200, -1},
        {"small saucer", Saucer(100, 200, 14), TYPE_SAUCER, RADIUS_SMALL, 1000, -1},
        {"explosion", Explosion(100, 200, 3, 11), TYPE_EXPLOSION, 0, 0, 11},
        {"shot", Shot(100, 200), TYPE_SHOT, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.object.type, c.type);
        EXPECT_EQ(c.object.radius, c.radius);
        EXPECT_EQ(c.object.points, c.points);
        EXPECT_EQ(c.object.scale, c.scale);
        // Constructors with coordinates leave the position on the sighting.
        EXPECT_EQ(c.object.position.x, 100.0f);
        EXPECT_EQ(c.object.position.y, 200.0f);
        EXPECT_EQ(c.object.sighting.x, 100.0f);
        EXPECT_EQ(c.object.sighting.y, 200.0f);
        EXPECT_EQ(c.object.age, 0);
        // The index starts on the last ring slot, so the first motion update stores there and
        // wraps the index to 0.
        EXPECT_EQ(c.object.historyIndex, SPEED_AVERAGING - 1);
        EXPECT_FALSE(c.object.matched);
    }
}

TEST(GameObjects, DefaultKindsAndTheirOwnFields) {
    const Asteroid asteroid;
    EXPECT_EQ(asteroid.type, TYPE_ASTEROID);
    EXPECT_EQ(asteroid.scale, -1);
    EXPECT_EQ(asteroid.shape, 0);
    EXPECT_EQ(asteroid.radius, 0);

    const Ship ship;
    EXPECT_EQ(ship.type, TYPE_SHIP);
    EXPECT_EQ(ship.winkelbyte, 0);
    EXPECT_FALSE(ship.IsPresent());

    const Explosion explosion(5, 300, 2, 7);
    EXPECT_EQ(explosion.pattern, 2);
    EXPECT_EQ(Shot(1, 200).tag, 0);

    // Every asteroid draws its own tag.
    const Asteroid first(10, 200, 1, 0);
    // Same arguments as the first asteroid, so a different tag can only come from the constructor.
    const Asteroid second(10, 200, 1, 0);
    EXPECT_NE(first.tag, second.tag);
    EXPECT_EQ(first.shape, 1);
}

TEST(GameObjects, SaucerPresenceAndSize) {
    Saucer saucer;
    EXPECT_FALSE(saucer.IsPresent());
    // Presence depends on the size being above zero, not on its being 14 or 15; 0 and -1 below are
    // the values just outside.
    for (const int size : {1, 14, 15, 200}) {
        saucer.set(300, 400, size);
        EXPECT_TRUE(saucer.IsPresent()) << size;
    }
    for (const int size : {0, -1}) {
        saucer.set(300, 400, size);
        EXPECT_FALSE(saucer.IsPresent()) << size;
    }
    saucer.set(300, 400, 14);
    EXPECT_EQ(saucer.radius, RADIUS_SMALL);
    EXPECT_EQ(saucer.points, 1000);
}

// The motion update takes the way from position to sighting as the displacement. If set() moved
// the position as well, that displacement would be 0 and the velocity estimate would lose the
// step.
TEST(GameObjects, SetWritesOnlyTheSighting) {
    Ship ship;
    ship.position.set(1.0f, 2.0f);
    ship.set(500, 400, -12, 5);
    EXPECT_EQ(ship.view.x, -12.0f);
    EXPECT_EQ(ship.view.y, 5.0f);
    EXPECT_TRUE(ship.IsPresent());
    EXPECT_EQ(ship.radius, RADIUS_SHIP);
    EXPECT_EQ(ship.sighting.x, 500.0f);
    EXPECT_EQ(ship.position.x, 1.0f);
    EXPECT_EQ(ship.position.y, 2.0f);

    Asteroid asteroid(100, 200, 1, 0);
    // The next update would see a step of 20 in x and 10 in y, while shape and radius change at
    // once.
    asteroid.set(120, 210, 4, 15);
    EXPECT_EQ(asteroid.position.x, 100.0f);
    EXPECT_EQ(asteroid.sighting.x, 120.0f);
    EXPECT_EQ(asteroid.shape, 4);
    EXPECT_EQ(asteroid.radius, RADIUS_MEDIUM);
}

TEST(GameObjects, AssignmentThroughTheBaseKeepsTheKindsFields) {
    Asteroid source(100, 200, 1, 0);
    source.tag = 77;
    source.age = 12;
    source.velocity.set(3.0f, -1.0f);
    Asteroid target(500, 600, 4, 14);
    // The cast selects the base class assignment, which copies the tracking data (tag, age,
    // velocity, scale) but cannot reach fields declared in Asteroid.
    static_cast<GameObject&>(target) = source;
    EXPECT_EQ(target.tag, 77);
    EXPECT_EQ(target.age, 12);
    EXPECT_EQ(target.velocity.x, 3.0f);
    EXPECT_EQ(target.scale, 0);  // scale is a base field
    EXPECT_EQ(target.shape, 4);  // shape belongs to the kind and stays

    // Copying as the full type takes shape along, and the copy keeps tag 77 instead of drawing a
    // new one.
    const Asteroid copy(source);
    EXPECT_EQ(copy.shape, 1);
    EXPECT_EQ(copy.tag, 77);
}

// Each kind with a destructor of its own that counts; deleting through the base must run it.
int kindsDestroyed = 0;
template <typename Kind>
struct Counted : Kind {
    using Kind::Kind;
    // Without the override keyword this would also compile over a non-virtual base destructor, so
    // the count is what checks the virtual call.
    ~Counted() { ++kindsDestroyed; }
};

TEST(GameObjects, DestroyedThroughTheBase) {
    // The sanitizer build also reports a mismatched or partial delete here.
    kindsDestroyed = 0;
    std::vector<GameObject*> objects = {
        new Counted<Asteroid>(1, 200, 1, 0), new Counted<Saucer>(1, 200, 15),
        new Counted<Explosion>(1, 200, 0, 0), new Counted<Ship>(), new Counted<Shot>(1, 200)};
    for (GameObject* const o : objects) {
        delete o;
    }
    EXPECT_EQ(kindsDestroyed, 5);
}

TEST(GameObjects, PutToStringHoldsTheWholeLine) {
    Shot shot(100, 200);
    shot.position.set(101.4f, 199.6f);
    shot.velocity.set(1.255f, -0.5f);
    shot.priority = 3;
    // The caller owns the returned array and must release it with delete[]. Position is rounded,
    // not cut (199.6 prints 200); t is the sighting, still at 100, 200; 1.255f lies just below
    // 1.255 and prints as 1.25.
    char* const line = shot.putToString();
    EXPECT_STREQ(line, "Typ: 50, x(101, 200), t(100, 200), v(1.25, -0.50), rad: 0, prio: 3\n");
    delete[] line;

    // 3e38 alone prints 39 digits before the point, so the line far outgrows its usual length. The
    // closing newline and the priority at the end show that nothing was cut off.
    shot.position.set(3e38f, -3e38f);
    shot.velocity.set(1e30f, 0.0f);
    char* const longLine = shot.putToString();
    const std::string text(longLine);
    delete[] longLine;
    EXPECT_GT(text.size(), 100u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("prio: 3"), std::string::npos);
}

TEST(GameObjects, ToFutureMovesByVelocityWithoutWrap) {
    Shot shot(1000, 200);
    shot.velocity.set(8.0f, -2.0f);
    // 1000 + 5 * 8 = 1040 lies beyond the 1024 wide screen and stays there; y becomes 200 - 5 * 2
    // = 190.
    shot.toFuture(5);
    EXPECT_EQ(shot.position.x, 1040.0f);
    EXPECT_EQ(shot.position.y, 190.0f);
}

// Runs an object through one motion update per sighting and collects the velocity after
// each call.
std::vector<Vector2> velocityCourse(GameObject& object, const std::vector<Vector2>& sightings) {
    std::vector<Vector2> course;
    for (const Vector2& s : sightings) {
        // Written directly, so the same helper serves every kind. The object keeps its ring and
        // age between calls, and a later course continues where the last one ended.
        object.sighting = s;
        object.IntegrationScheme(0);
        course.push_back(object.velocity);
    }
    return course;
}

// Both lists need the same length: entry i of each belongs to call i + 1.
struct CourseCase {
    const char* name;
    Vector2 start;
    std::vector<float> stepsX;     // displacement in x of each call
    std::vector<float> expectedX;  // velocity in x after each call
};

// The first two calls leave the velocity at 0. Calls 3 to 8 average the k - 2 lowest slots, which
// leaves out the newest step: with growing steps, call 4 gives (2 + 3) / 2 = 2.5. Call 9
// overwrites the last slot and averages all eight: (2 + ... + 9) / 8 = 5.5.
TEST(MotionEstimate, VelocityCourse) {
    const CourseCase cases[] = {
        {"steady",
         {100, 500},
         {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
         {0, 0, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
        // Calls 3 to 8 average the ring's first slots, not the current displacement; from
        // call 10 the ring holds the eight most recent ones.
        {"growing steps",
         {100, 500},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         {0, 0, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5.5f, 6.5f, 7.5f}},
        {"start after standing",
         {100, 500},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8, 8},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 8}},
        {"stop after moving",
         {100, 500},
         {4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 4, 4, 4, 4, 4, 4, 4, 3.5f, 3, 2.5f, 2, 1.5f, 1, 0.5f, 0}},
        // Across the right edge: 1020 to 4 is a step of 8, not of -1016.
        {"wrap at the edge", {1004, 500}, {8, 8, 8, 8, 8}, {0, 0, 8, 8, 8}},
    };
    for (const CourseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Asteroid object(static_cast<int>(c.start.x), static_cast<int>(c.start.y), 1, 0);
        std::vector<Vector2> sightings;
        float x = c.start.x;
        for (const float step : c.stepsX) {
            x += step;
            // Wraps as the screen does: 1020 + 8 = 1028 becomes 4.
            if (x > SCREEN_MAX_X) {
                x -= SCREEN_SIZE_X;
            }
            sightings.emplace_back(x, c.start.y);
        }
        const std::vector<Vector2> course = velocityCourse(object, sightings);
        // Has to stop the test on a mismatch, since the loop below indexes expectedX by the size
        // of course.
        ASSERT_EQ(course.size(), c.expectedX.size());
        for (std::size_t i = 0; i < course.size(); ++i) {
            EXPECT_FLOAT_EQ(course[i].x, c.expectedX[i]) << "after call " << i + 1;
            EXPECT_EQ(course[i].y, 0.0f) << "after call " << i + 1;
        }
        EXPECT_EQ(object.age, static_cast<int>(c.stepsX.size()));
        // The position lands on the raw last sighting; averaging affects the velocity only.
        EXPECT_EQ(object.position.x, sightings.back().x);
    }
}

TEST(MotionEstimate, WrapInYAndAcceleration) {
    Shot shot(300, 880);
    const std::vector<Vector2> sightings = {{300, 885}, {300, 890}, {300, 130}, {300, 135}};
    const std::vector<Vector2> course = velocityCourse(shot, sightings);
    // Call 3 averages slot 0 alone, which holds the step from 885 to 890. The step across the edge
    // therefore first shows in call 4.
    EXPECT_EQ(course[2].y, 5.0f);
    // 890 to 130 is a step of 8 (not -760), averaged with the 5 before it.
    EXPECT_EQ(course[3].y, 6.5f);
    EXPECT_EQ(shot.position.y, 135.0f);
}

TEST(MotionEstimate, AccelerationIsTheChangeOfVelocity) {
    Shot shot(100, 500);
    const std::vector<Vector2> sightings = {{103, 500}, {106, 500}, {109, 500}, {112, 500}};
    // Split after three calls to read the acceleration in between: the velocity goes 0, 0, 3, a
    // change of 3. The fourth call continues with the same ring, stays at 3 and gives 0.
    velocityCourse(shot, {sightings[0], sightings[1], sightings[2]});
    EXPECT_EQ(shot.acceleration.x, 3.0f);
    velocityCourse(shot, {sightings[3]});
    EXPECT_EQ(shot.acceleration.x, 0.0f);
}

TEST(MotionEstimate, NeverSightedObjectStaysPut) {
    GameObject object;
    object.position.set(100.0f, 500.0f);
    for (int call = 1; call <= 10; ++call) {
        // With no sighting yet, the update takes the position as the sighting. Measuring against
        // an unset sighting would put a false jump into the ring.
        object.IntegrationScheme(0);
    }
    EXPECT_EQ(object.position.x, 100.0f);
    EXPECT_EQ(object.position.y, 500.0f);
    EXPECT_EQ(object.sighting.x, 100.0f);
    EXPECT_EQ(object.velocity.length2(), 0.0f);
    EXPECT_EQ(object.age, 10);
    // Every slot is checked on its own, because displacements of opposite sign could cancel in the
    // average.
    for (int i = 0; i < SPEED_AVERAGING; ++i) {
        EXPECT_EQ(object.getAvg(i)->length2(), 0.0f) << i;
    }
}

TEST(MotionEstimate, RingSlotsAndLostFramesArgument) {
    Shot shot(100, 500);
    // The first displacement goes to the last slot, the k-th (k >= 2) to slot k - 2.
    shot.sighting.set(150.0f, 500.0f);
    shot.IntegrationScheme(3);  // lost frames do not change the estimate
    EXPECT_EQ(shot.getAvg(7)->x, 50.0f);
    EXPECT_EQ(shot.historyIndex, 0);
    shot.sighting.set(151.0f, 500.0f);
    shot.IntegrationScheme(0);
    EXPECT_EQ(shot.getAvg(0)->x, 1.0f);
    EXPECT_EQ(shot.historyIndex, 1);
    // Two calls are too few for an estimate. The 50 in slot 7 never reaches the velocity: calls 3
    // to 8 read lower slots, and call 9 overwrites it.
    EXPECT_EQ(shot.velocity.x, 0.0f);
    EXPECT_EQ(shot.age, 2);
}

}  // namespace
