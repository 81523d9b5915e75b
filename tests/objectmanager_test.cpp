// The object tracker: threshold rings around the one-frame prediction, wrap-around,
// tie-breaking, radius matching, hand-over of records, destruction and statistics.
#include "objectmanager.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "stats.h"

namespace {

// Allocation counter for the per-frame work; counts only while enabled.
std::size_t allocations = 0;
bool countingAllocations = false;

}  // namespace

// The replacement pair below is malloc and free underneath; GCC, seeing both inlined into a
// new and delete expression, would otherwise take them for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    if (countingAllocations) {
        ++allocations;
    }
    void* const p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

int destroyed = 0;

// An asteroid that counts its destruction, to see which records the tracker drops.
class CountedAsteroid : public Asteroid {
public:
    CountedAsteroid(int x, int y, int scale) : Asteroid(x, y, 1, scale) {}
    ~CountedAsteroid() override { ++destroyed; }
};

const int SMALL = 14;  // scale of a small asteroid, radius 10

class Tracking : public ::testing::Test {
protected:
    Tracking() { destroyed = 0; }
    ~Tracking() override {
        tracked.ClearDelete();
        fresh.ClearDelete();
    }

    // A tracked asteroid with a record of its own: position, velocity, tag and age.
    GameObject* track(float x, float y, float vx, float vy, int tag, int scale = SMALL) {
        GameObject* const o = new CountedAsteroid(static_cast<int>(x), static_cast<int>(y), scale);
        o->velocity.set(vx, vy);
        o->tag = tag;
        o->age = 20;
        tracked.Add(o);
        return o;
    }
    // A new asteroid of this frame, as the decoder creates it.
    GameObject* sight(int x, int y, int scale = SMALL) {
        GameObject* const n = new Asteroid(x, y, 2, scale);
        n->tag = -1;  // distinct from every tracked tag in these tests
        fresh.Add(n);
        return n;
    }

    ObjectManager tracked;
    ObjectManager fresh;
};

TEST_F(Tracking, ThresholdRingsAroundThePrediction) {
    struct Case {
        int x;
        int y;
        bool paired;
    };
    // Tracked at (100, 500) with velocity (5, 0): expected at (105, 500).
    const Case cases[] = {
        {105, 500, true},   // squared distance 0, first ring
        {106, 501, true},   // 2: not in the first ring, in the second
        {120, 500, true},   // 225, ring 256
        {105, 515, true},   // 225 in y
        {121, 500, false},  // 256 is not below 256
        {89, 500, false},   // 256 on the other side
        {100, 500, true},   // the unpredicted position is 25 away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "new at (" << c.x << ", " << c.y << ")");
        track(100, 500, 5, 0, 4242);
        GameObject* const n = sight(c.x, c.y);
        tracked.Update(&fresh);
        ASSERT_EQ(tracked.count(), 1u);
        EXPECT_EQ(tracked[0], n);
        EXPECT_EQ(fresh.count(), 0u);
        EXPECT_EQ(destroyed, 1);  // the previous frame's record is gone either way
        EXPECT_EQ(n->tag == 4242, c.paired);
        EXPECT_EQ(n->matched, c.paired);
        tracked.ClearDelete();
        destroyed = 0;
    }
}

TEST_F(Tracking, PairsAcrossTheEdges) {
    track(1020, 500, 8, 0, 1);
    track(300, 890, 0, 8, 2);
    GameObject* const right = sight(4, 500);
    GameObject* const bottom = sight(300, 130);
    tracked.Update(&fresh);
    EXPECT_EQ(right->tag, 1);
    EXPECT_EQ(bottom->tag, 2);
}

TEST_F(Tracking, SmallerRingWinsThenFirstInList) {
    struct Case {
        const char* name;
        float bx;  // x of B's prediction; A's is at 210, 100 squared away from the new object
        int winner;
    };
    const Case cases[] = {
        {"both in ring 128: A is listed first", 191, 1},  // B 81 away
        {"B in the first ring", 200, 2},                  // B 0 away
        {"B in ring 64", 195, 2},                         // B 25 away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        track(210, 500, 0, 0, 1);
        track(c.bx, 500, 0, 0, 2);
        GameObject* const n = sight(200, 500);
        tracked.Update(&fresh);
        EXPECT_EQ(n->tag, c.winner);
        tracked.ClearDelete();
    }
}

TEST_F(Tracking, RadiusMustMatch) {
    track(300, 300, 0, 0, 7, 0);                // large, radius 40
    GameObject* const n = sight(300, 300, 15);  // medium, radius 20
    tracked.Update(&fresh);
    ASSERT_EQ(tracked.count(), 1u);
    EXPECT_EQ(n->tag, -1);
    EXPECT_EQ(n->age, 0);
    EXPECT_FALSE(n->matched);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(Tracking, EarlierNewObjectTakesTheTrackedOne) {
    track(100, 500, 5, 0, 4242);
    GameObject* const first = sight(110, 500);   // 25 away
    GameObject* const second = sight(105, 500);  // exactly on the prediction, but later
    tracked.Update(&fresh);
    ASSERT_EQ(tracked.count(), 2u);
    EXPECT_EQ(tracked[0], first);
    EXPECT_EQ(tracked[1], second);
    EXPECT_EQ(first->tag, 4242);
    EXPECT_EQ(second->tag, -1);
    EXPECT_EQ(second->age, 0);
}

TEST_F(Tracking, EmptyFrameDestroysEveryTrackedObject) {
    track(100, 500, 0, 0, 1);
    track(200, 500, 0, 0, 2);
    track(300, 500, 0, 0, 3);
    tracked.Update(&fresh);
    EXPECT_EQ(tracked.count(), 0u);
    EXPECT_EQ(fresh.count(), 0u);
    EXPECT_EQ(destroyed, 3);
}

TEST_F(Tracking, ContinuedObjectTakesOverTheRecordAndTheNewSighting) {
    GameObject* const old = track(100, 500, 5, 0, 4242);
    old->age = 9;
    old->historyIndex = 3;
    for (int i = 0; i < SPEED_AVERAGING; ++i) {
        old->history[i].set(static_cast<float>(i), 1.0f);
    }
    old->priority = 7;
    old->interceptTime = 12.5f;
    Asteroid* const n = new Asteroid(105, 500, 3, SMALL);
    fresh.Add(n);
    // An unpaired new object whose position differs from its sighting gets the sighting.
    GameObject* const lone = sight(700, 700);
    lone->sighting.set(705.0f, 700.0f);

    tracked.Update(&fresh);
    ASSERT_EQ(tracked.count(), 2u);
    EXPECT_EQ(tracked[0], n);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(n->tag, 4242);
    EXPECT_EQ(n->age, 9);
    EXPECT_EQ(n->historyIndex, 3);
    for (int i = 0; i < SPEED_AVERAGING; ++i) {
        EXPECT_EQ(n->history[i].x, static_cast<float>(i)) << i;
    }
    EXPECT_EQ(n->priority, 7);
    EXPECT_EQ(n->interceptTime, 12.5f);
    EXPECT_EQ(n->position.x, 100.0f);  // the old estimate, advanced by the motion update
    EXPECT_EQ(n->sighting.x, 105.0f);
    EXPECT_EQ(n->velocity.x, 5.0f);
    EXPECT_TRUE(n->matched);
    EXPECT_EQ(n->shape, 3);  // the kind's own field stays the new object's

    EXPECT_EQ(lone->position.x, 705.0f);
    EXPECT_EQ(lone->age, 0);

    n->IntegrationScheme(0);
    EXPECT_EQ(n->position.x, 105.0f);
    EXPECT_EQ(n->age, 10);
}

TEST_F(Tracking, PredictedShotContinuesIntoTheRealOne) {
    Shot* const predicted = new Shot(500, 500);
    predicted->velocity.set(8.0f, 0.0f);
    predicted->tag = 99;
    tracked.Add(predicted);
    Shot* const seen = new Shot(508, 500);
    fresh.Add(seen);
    tracked.Update(&fresh);
    EXPECT_EQ(seen->tag, 99);
}

TEST_F(Tracking, StatisticsCountEveryAsteroidUnderItsOwnSize) {
    const int large = stats.largeAsteroids;
    const int medium = stats.mediumAsteroids;
    const int small = stats.smallAsteroids;
    for (int frame = 0; frame < 2; ++frame) {
        sight(100, 300, 0);
        sight(400, 300, 15);
        sight(700, 300, SMALL);
        fresh.Add(new Shot(500, 500));
        tracked.Update(&fresh);
    }
    EXPECT_EQ(stats.largeAsteroids - large, 2);
    EXPECT_EQ(stats.mediumAsteroids - medium, 2);
    EXPECT_EQ(stats.smallAsteroids - small, 2);
}

TEST_F(Tracking, FrameOfTrackingAndMotionAllocatesNothing) {
    const int objects = 30;
    for (int i = 0; i < objects; ++i) {
        track(static_cast<float>(10 + 30 * i), 300, 1, 0, i);
    }
    for (int i = 0; i < objects; ++i) {
        sight(11 + 30 * i, 300);
    }
    allocations = 0;
    countingAllocations = true;
    tracked.Update(&fresh);
    for (unsigned int i = 0; i < tracked.count(); ++i) {
        tracked[i]->IntegrationScheme(0);
    }
    countingAllocations = false;
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(tracked.count(), static_cast<unsigned int>(objects));
}

TEST(ObjectManager, ListOperations) {
    ObjectManager manager;
    EXPECT_EQ(manager[0], nullptr);
    GameObject* const a = new Shot(1, 200);
    manager.Add(a);
    manager.Add(nullptr);  // a null entry is skipped by every operation
    EXPECT_EQ(manager[0], a);
    EXPECT_EQ(manager[1], nullptr);
    EXPECT_EQ(manager[2], nullptr);
    a->matched = true;
    manager.ResetFlags();
    EXPECT_FALSE(a->matched);
    manager.AutoUpdate(3);

    ObjectManager shared;
    shared.copyFrom(&manager);
    EXPECT_EQ(shared.count(), 2u);
    EXPECT_EQ(shared[0], a);
    shared.GetObjects()->clear();  // only one of the two may delete
    shared.copyFrom(&shared);      // copying from itself keeps nothing alive twice

    manager.Update(&manager);  // a manager cannot be its own frame: nothing changes
    EXPECT_EQ(manager[0], a);
    manager.ClearDelete();
    EXPECT_EQ(manager.count(), 0u);
}

}  // namespace
