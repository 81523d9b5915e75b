// An owning list of game objects and the tracker that pairs each frame's new objects
// with those of the previous frame, so they keep identity and velocity.
#pragma once

#include <vector>

#include "gameobject.h"

class ObjectManager {
public:
    using List = std::vector<GameObject*>;

    ObjectManager();
    // Releases the list only; the owner empties it with ClearDelete first.
    ~ObjectManager();
    ObjectManager(const ObjectManager&) = delete;
    ObjectManager& operator=(const ObjectManager&) = delete;

    // The manager takes ownership of the object.
    void Add(GameObject* object);
    List* GetObjects() { return objects; }
    // The i-th object, or null when i >= count().
    GameObject* operator[](unsigned int i) const;
    unsigned int count() const { return static_cast<unsigned int>(objects->size()); }
    void ResetFlags();
    void AutoUpdate(int frames);
    // Tracking step: this holds the previous frame's objects, fresh this frame's; after
    // the call this holds this frame's objects and fresh is empty.
    void Update(ObjectManager* fresh);
    // Destroys every listed object and empties the list.
    void ClearDelete();
    // ClearDelete, then lists the same pointers as other (shared, not owned twice).
    void copyFrom(ObjectManager* other);

    List* objects;
};
