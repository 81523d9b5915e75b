// Tests of the task schedule: due frames, the hyperspace that cancels the other due tasks,
// the order of rotation keys, and the hand-over and ownership of new objects.
#include "scheduler.h"

#include <gtest/gtest.h>

#include "gamestatus.h"

namespace {

// An object that counts its destructions, so a test sees whether an object was freed.
class CountedObject : public GameObject {
public:
    static int destroyed;
    explicit CountedObject(int kind) { type = kind; }
    ~CountedObject() override { ++destroyed; }
};
int CountedObject::destroyed = 0;

const int FRAME = 119;
// Copies of the key bits (the class constants are not defined out of line).
const int RELEASED = KeysPacket::KEYS_RELEASED;
const int HYPERSPACE = KeysPacket::KEY_HYPERSPACE;
const int FIRE = KeysPacket::KEY_FIRE;
const int THRUST = KeysPacket::KEY_THRUST;

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        CountedObject::destroyed = 0;
        turn(FRAME);
    }

    // Binds the schedule to a fresh turn at the given frame, with cleared keys.
    void turn(int frame) {
        status.frameno = frame;
        keys.clear();
        schedule.connect(&status, &status.asteroidManager, &status.shotManager, &keys);
    }

    GameStatus status;
    KeysPacket keys;
    TaskList schedule;
};

TEST_F(SchedulerTest, EmptyScheduleSetsNoKey) {
    EXPECT_FALSE(schedule.execute());
    EXPECT_EQ(keys.keys, RELEASED);
}

TEST_F(SchedulerTest, KeyTasksSetTheirBitsOnceAndAreRemoved) {
    EXPECT_TRUE(schedule.plan(TASK_FIRE));
    EXPECT_TRUE(schedule.plan(TASK_FIRE));
    EXPECT_TRUE(schedule.plan(TASK_THRUST));
    EXPECT_TRUE(schedule.execute());
    EXPECT_EQ(keys.keys, RELEASED | FIRE | THRUST);
    EXPECT_TRUE(schedule.tasks.empty());
}

TEST_F(SchedulerTest, DueHyperspaceCancelsEveryOtherDueTask) {
    schedule.plan(TASK_FIRE);
    schedule.plan(TASK_TURNLEFT);
    schedule.plan(TASK_NEWOBJECT, new CountedObject(TYPE_SHOT));
    schedule.plan(TASK_HYPERSPACE);
    schedule.plan(TASK_THRUST);
    schedule.plan(FRAME + 1, TASK_NEWOBJECT, new CountedObject(TYPE_SHOT));
    schedule.plan(FRAME + 1, TASK_FIRE);

    EXPECT_TRUE(schedule.execute());
    EXPECT_EQ(keys.keys, RELEASED | HYPERSPACE);
    EXPECT_EQ(status.shotManager.count(), 0u);
    EXPECT_EQ(CountedObject::destroyed, 1);  // the due shot went with its cancelled task
    ASSERT_EQ(schedule.tasks.size(), 2u);    // tasks due later survive, in order
    EXPECT_EQ(schedule.tasks[0].kind, TASK_NEWOBJECT);
    EXPECT_EQ(schedule.tasks[1].kind, TASK_FIRE);

    // One turn later they are carried out: nothing postponed the cancelled ones.
    turn(FRAME + 1);
    EXPECT_TRUE(schedule.execute());
    EXPECT_EQ(keys.keys, RELEASED | FIRE);
    EXPECT_EQ(status.shotManager.count(), 1u);
    EXPECT_TRUE(schedule.tasks.empty());
}

TEST_F(SchedulerTest, LaterRotationTaskDecidesTheKeyByte) {
    struct Case {
        int first;
        int second;
        bool leftSet;
    };
    const Case cases[] = {{TASK_TURNLEFT, TASK_TURNRIGHT, false},
                          {TASK_TURNRIGHT, TASK_TURNLEFT, true}};
    for (const Case& c : cases) {
        turn(FRAME);
        schedule.plan(c.first);
        schedule.plan(c.second);
        EXPECT_TRUE(schedule.execute());
        EXPECT_EQ(keys.left(), c.leftSet);
        EXPECT_EQ(keys.right(), !c.leftSet);
    }
}

TEST_F(SchedulerTest, TaskRunsFromItsDueFrameOn) {
    schedule.plan(120, TASK_FIRE);
    schedule.plan(121, TASK_THRUST);
    EXPECT_FALSE(schedule.execute());  // frame 119
    EXPECT_FALSE(keys.fire());
    EXPECT_EQ(schedule.tasks.size(), 2u);

    turn(120);
    EXPECT_TRUE(schedule.execute());
    EXPECT_TRUE(keys.fire());
    EXPECT_FALSE(keys.thrust());

    // A turn without a ship skips execute: an overdue task runs in the next turn that has one.
    turn(130);
    EXPECT_TRUE(schedule.execute());
    EXPECT_TRUE(keys.thrust());
    EXPECT_TRUE(schedule.tasks.empty());
}

TEST_F(SchedulerTest, NewObjectGoesToTheTrackerOfItsType) {
    struct Case {
        int type;
        unsigned int asteroids;
        unsigned int shots;
        bool result;
        int destroyed;
    };
    const Case cases[] = {
        {TYPE_ASTEROID, 1, 0, true, 0},
        {TYPE_SHOT, 0, 1, true, 0},
        {TYPE_EXPLOSION, 0, 0, false, 1},
        {TYPE_SAUCER, 0, 0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        status.asteroidManager.ClearDelete();
        status.shotManager.ClearDelete();
        CountedObject::destroyed = 0;

        CountedObject* object = new CountedObject(c.type);
        EXPECT_TRUE(schedule.plan(TASK_NEWOBJECT, object));
        EXPECT_EQ(schedule.execute(), c.result);
        EXPECT_EQ(status.asteroidManager.count(), c.asteroids);
        EXPECT_EQ(status.shotManager.count(), c.shots);
        EXPECT_EQ(CountedObject::destroyed, c.destroyed);
        EXPECT_TRUE(schedule.tasks.empty());
        EXPECT_EQ(keys.keys, RELEASED);
    }
}

TEST_F(SchedulerTest, WrongPlanFormsAreRefused) {
    CountedObject object(TYPE_SHOT);
    EXPECT_FALSE(schedule.plan(TASK_NEWOBJECT));
    EXPECT_FALSE(schedule.plan(FRAME, TASK_FIRE, &object));
    EXPECT_FALSE(schedule.plan(FRAME, TASK_NEWOBJECT, nullptr));
    EXPECT_TRUE(schedule.tasks.empty());
}

TEST_F(SchedulerTest, UnknownKindIsDroppedWithoutEffect) {
    EXPECT_TRUE(schedule.plan(FRAME, 99));
    EXPECT_FALSE(schedule.execute());
    EXPECT_EQ(keys.keys, RELEASED);
    EXPECT_TRUE(schedule.tasks.empty());
}

TEST_F(SchedulerTest, DestructorFreesObjectsOfTasksNeverExecuted) {
    {
        TaskList local;
        local.connect(&status, &status.asteroidManager, &status.shotManager, &keys);
        local.plan(FRAME + 5, TASK_NEWOBJECT, new CountedObject(TYPE_SHOT));
        local.plan(FRAME + 5, TASK_FIRE);
    }
    EXPECT_EQ(CountedObject::destroyed, 1);
}

TEST_F(SchedulerTest, ClearFreesPendingObjectsAndDisconnects) {
    schedule.plan(FRAME + 5, TASK_NEWOBJECT, new CountedObject(TYPE_ASTEROID));
    schedule.plan(FRAME + 5, TASK_TURNLEFT);
    schedule.clear();
    EXPECT_EQ(CountedObject::destroyed, 1);
    EXPECT_TRUE(schedule.tasks.empty());
    EXPECT_EQ(schedule.now(), 0);
    EXPECT_EQ(schedule.packet, nullptr);
    EXPECT_EQ(schedule.asteroidManager, nullptr);
    // Nothing left to free or to run once connected again.
    turn(FRAME + 5);
    EXPECT_FALSE(schedule.execute());
    EXPECT_EQ(keys.keys, RELEASED);
}

}  // namespace
