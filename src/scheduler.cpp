// The player's task schedule: key actions and predicted objects, each stamped with the
// frame from which it is due, turned into key bits and tracker entries once per turn.
#include "scheduler.h"

#include "gamestatus.h"

namespace {

bool isDue(const Task& task, int frame) {
    return task.due <= frame;
}

// Destroys the object a removed task still owns.
void dropObject(Task& task) {
    delete task.object;
    task.object = nullptr;
}

// Sets the key bit of a key task; false for every other kind (and without a packet).
bool pressKey(KeysPacket* keys, int kind) {
    if (keys == nullptr) {
        return false;
    }
    switch (kind) {
        case TASK_FIRE:
            keys->fire(true);
            return true;
        case TASK_TURNLEFT:
            keys->left(true);
            return true;
        case TASK_TURNRIGHT:
            keys->right(true);
            return true;
        case TASK_HYPERSPACE:
            keys->hyperspace(true);
            return true;
        case TASK_THRUST:
            keys->thrust(true);
            return true;
        default:
            return false;
    }
}

}  // namespace

TaskList::TaskList()
    : currentFrame(0), asteroidManager(nullptr), shotManager(nullptr), packet(nullptr) {}

TaskList::~TaskList() {
    for (Task& task : tasks) {
        dropObject(task);
    }
}

void TaskList::clear() {
    for (Task& task : tasks) {
        dropObject(task);
    }
    tasks.clear();
    currentFrame = 0;
    asteroidManager = nullptr;
    shotManager = nullptr;
    packet = nullptr;
}

void TaskList::connect(GameStatus* status, ObjectManager* asteroids, ObjectManager* shots,
                       KeysPacket* keys) {
    currentFrame = status->frameno;
    asteroidManager = asteroids;
    shotManager = shots;
    packet = keys;
}

bool TaskList::plan(int due, int kind) {
    if (kind == TASK_NEWOBJECT) {
        return false;
    }
    tasks.emplace_back(due, kind, nullptr);
    return true;
}

bool TaskList::plan(int due, int kind, GameObject* object) {
    // A new-object task without an object would have nothing to hand over.
    if (kind != TASK_NEWOBJECT || object == nullptr) {
        return false;
    }
    tasks.emplace_back(due, kind, object);
    return true;
}

ObjectManager* TaskList::trackerFor(int type) const {
    if (type == TYPE_ASTEROID) {
        return asteroidManager;
    }
    if (type == TYPE_SHOT) {
        return shotManager;
    }
    return nullptr;
}

bool TaskList::execute() {
    const int frame = currentFrame;

    bool hyperspace = false;
    for (const Task& task : tasks) {
        if (isDue(task, frame) && task.kind == TASK_HYPERSPACE) {
            hyperspace = true;
            break;
        }
    }

    bool result = false;
    // One in-place compaction does the cancelling and the executing: every due task is
    // removed, the tasks that are not yet due keep their order.
    std::size_t kept = 0;
    for (Task& task : tasks) {
        if (!isDue(task, frame)) {
            tasks[kept++] = task;
            continue;
        }
        if (hyperspace && task.kind != TASK_HYPERSPACE) {
            dropObject(task);
            continue;
        }
        if (pressKey(packet, task.kind)) {
            result = true;
            continue;
        }
        if (task.kind == TASK_NEWOBJECT && task.object != nullptr) {
            ObjectManager* const tracker = trackerFor(task.object->type);
            if (tracker != nullptr) {
                tracker->Add(task.object);
                task.object = nullptr;
                result = true;
            }
        }
        // Whatever was not handed over goes with the task.
        dropObject(task);
    }
    tasks.erase(tasks.begin() + static_cast<std::ptrdiff_t>(kept), tasks.end());
    return result;
}
