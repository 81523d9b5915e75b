// The owning object list and the frame-to-frame tracker that pairs new objects with the
// previous frame's, so identity and motion history carry over.
#include "objectmanager.h"

#include "stats.h"

namespace {

// Squared-distance thresholds of the search: 2, 4, ... 256, smallest ring first.
const float FIRST_THRESHOLD = 2.0f;
const float LAST_THRESHOLD = 256.0f;
const int SCALE_LARGE_ASTEROID = 0;
const int SCALE_MEDIUM_ASTEROID = 15;

// The first unmatched tracked object of n's radius whose one-frame prediction lies within
// the smallest ring around n's position, or null.
GameObject* findPartner(const ObjectManager::List& tracked, const GameObject& n) {
    for (float q = FIRST_THRESHOLD; q <= LAST_THRESHOLD; q *= 2.0f) {
        for (GameObject* const o : tracked) {
            if (o == nullptr || o->matched || o->radius != n.radius) {
                continue;
            }
            Vector2 difference = n.position - (o->position + o->velocity);
            ModuloScreen(&difference);
            if (difference.length2() < q) {
                return o;
            }
        }
    }
    return nullptr;
}

// Every asteroid handed to the tracker counts once per frame, under its own size.
void countAsteroid(const GameObject& n) {
    if (n.type != TYPE_ASTEROID) {
        return;
    }
    if (n.scale == SCALE_LARGE_ASTEROID) {
        stats.IncLargeAsteroids();
    } else if (n.scale == SCALE_MEDIUM_ASTEROID) {
        stats.IncMediumAsteroids();
    } else {
        stats.IncSmallAsteroids();
    }
}

}  // namespace

ObjectManager::ObjectManager() : objects(new List()) {}

ObjectManager::~ObjectManager() {
    delete objects;
}

void ObjectManager::Add(GameObject* object) {
    objects->push_back(object);
}

GameObject* ObjectManager::operator[](unsigned int i) const {
    return i < count() ? (*objects)[i] : nullptr;
}

void ObjectManager::ResetFlags() {
    for (GameObject* const o : *objects) {
        if (o != nullptr) {
            o->matched = false;
        }
    }
}

void ObjectManager::AutoUpdate(int frames) {
    for (GameObject* const o : *objects) {
        if (o != nullptr) {
            o->AutoIntegrationScheme(frames);
        }
    }
}

void ObjectManager::Update(ObjectManager* fresh) {
    if (fresh == this) {
        return;  // the exchange below would destroy the objects it is meant to keep
    }
    ResetFlags();
    fresh->ResetFlags();
    for (GameObject* const n : *fresh->objects) {
        if (n == nullptr) {
            continue;
        }
        GameObject* const o = findPartner(*objects, *n);
        if (o != nullptr) {
            o->PositionalUpdate(n);
            o->matched = true;
            // Base fields only: n takes over o's record but keeps its own kind fields.
            static_cast<GameObject&>(*n) = *o;
        }
        countAsteroid(*n);
    }
    for (GameObject* const n : *fresh->objects) {
        if (n != nullptr && !n->matched) {
            n->position = n->sighting;
        }
    }
    objects->swap(*fresh->objects);
    fresh->ClearDelete();
}

void ObjectManager::ClearDelete() {
    for (GameObject* const o : *objects) {
        delete o;
    }
    objects->clear();
}

void ObjectManager::copyFrom(ObjectManager* other) {
    if (other == this) {
        return;  // clearing first would destroy the objects to be listed
    }
    ClearDelete();
    objects->insert(objects->end(), other->objects->begin(), other->objects->end());
}
