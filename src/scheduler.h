// The player's frame-stamped key actions and their execution at the end of a turn.
#pragma once

#include <vector>

#include "connection.h"
#include "gameobject.h"
#include "objectmanager.h"

class GameStatus;

class Task {
public:
    int kind;            // TASK_FIRE ... TASK_NEWOBJECT
    int due;             // frameno from which on the task is executed
    GameObject* object;  // TASK_NEWOBJECT only: owned until handed to a tracker

    Task(int due_, int kind_, GameObject* object_) : kind(kind_), due(due_), object(object_) {}
};

class TaskList {
public:
    int currentFrame;
    ObjectManager* asteroidManager;  // receives new TYPE_ASTEROID objects
    ObjectManager* shotManager;      // receives new TYPE_SHOT objects
    KeysPacket* packet;
    std::vector<Task> tasks;  // in planning order

    TaskList();
    // Destroys the objects of new-object tasks that were never executed.
    ~TaskList();
    // Back to the state of a new list: pending tasks dropped (their objects destroyed),
    // nothing connected, frame 0.
    void clear();
    TaskList(const TaskList&) = delete;
    TaskList& operator=(const TaskList&) = delete;

    void connect(GameStatus* status, ObjectManager* asteroids, ObjectManager* shots,
                 KeysPacket* keys);
    int now() const { return currentFrame; }
    bool plan(int due, int kind);
    bool plan(int due, int kind, GameObject* object);
    bool plan(int kind) { return plan(now(), kind); }
    bool plan(int kind, GameObject* object) { return plan(now(), kind, object); }
    // Executes and removes the due tasks; a due hyperspace cancels every other due task.
    bool execute();

private:
    // The tracker that takes new objects of this type, or null.
    ObjectManager* trackerFor(int type) const;
};
