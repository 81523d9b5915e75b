// Screen objects (asteroids, saucer, explosions, ship, shots), their motion estimate,
// the playfield wrap-around of differences and the ship's heading model.
#pragma once

#include <vector>

#include "konstanten.h"
#include "vector2.h"

class GameObject;
class Ship;

// Wraps a difference of positions in place to the shortest displacement on the
// wrapping playfield: -512 <= x <= 512, -384 <= y <= 384. Non-finite components are
// left unchanged.
void ModuloScreen(Vector2* v);
// out := object position - ship position, wrapped.
void ModuloScreen(Vector2* out, GameObject* object, Ship* ship);

class GameObject {
public:
    int historyIndex;                  // slot of history that the next displacement goes to
    Vector2 history[SPEED_AVERAGING];  // per-frame displacements, units
    Vector2 position;                  // estimated position, screen units
    Vector2 sighting;                  // where the object was seen this frame
    Vector2 velocity;                  // units per frame
    Vector2 acceleration;              // change of velocity in the last update
    int radius;                        // collision and matching radius, units
    Vector2 distance;                  // player: position relative to the ship
    Vector2 aimPoint;                  // player: intercept point relative to the ship
    int priority;                      // player: target priority
    int points;                        // score value
    int scale;                         // drawing scale factor (asteroids, explosions)
    int age;                           // motion updates this record has been through
    int tag;                           // identity across frames
    float interceptTime;               // player: frames a shot needs to meet the object
    float leadAngle;                   // player: lead angle of that shot, radians
    bool matched;                      // set while a tracker pairs objects
    int type;                          // TYPE_ASTEROID ... TYPE_SHOT

    GameObject();
    GameObject(const GameObject&) = default;
    GameObject& operator=(const GameObject&) = default;
    virtual ~GameObject();

    void PositionalUpdate(int x, int y);
    void PositionalUpdate(GameObject* other);
    // The once-per-frame motion update; every call counts as one frame.
    void IntegrationScheme(int lostFrames);
    void AutoIntegrationScheme(int frames);
    Vector2* getAvg(int i);
    void toFuture(int frames);
    // A newly allocated line describing the object; the caller frees it with delete[].
    char* putToString();
};

class Asteroid : public GameObject {
public:
    int shape;  // which of the four asteroid pictures, 1 to 4

    Asteroid();
    Asteroid(int x, int y, int shape, int scale);
    void set(int x, int y, int shape, int scale);
};

class Saucer : public GameObject {
public:
    int size;  // drawing scale factor: 15 large, other positive small, 0 none

    Saucer();
    Saucer(int x, int y, int size);
    void set(int x, int y, int size);
    bool IsPresent() const { return size > 0; }
};

class Explosion : public GameObject {
public:
    int pattern;  // which of the four explosion pictures, 0 to 3

    Explosion();
    Explosion(int x, int y, int pattern, int scale);
    void set(int x, int y, int pattern, int scale);
};

class Ship : public GameObject {
public:
    int winkelbyte;  // heading counter in rotation steps, modulo 256
    bool present;    // the ship was drawn this frame
    Vector2 view;    // drawn direction: difference of the two ship vectors

    Ship();
    void set(int x, int y, int dx, int dy);
    bool IsPresent() const { return present; }

    // Heading model: left turns positive; 0 resets the counter.
    void ChangeWinkelbyte(int steps);
    // Heading angle of count w, in (-pi, pi] for w >= 0.
    float winkel(int w) const;
    float omega() const { return winkel(winkelbyte); }
    // The count consistent with the drawn view that is nearest to the counter.
    int calibrateWinkelbyteByView(int pending) const;
};

class Shot : public GameObject {
public:
    Shot();
    Shot(int x, int y);
    void set(int x, int y);
};

// Heading table: for each of the 64 view steps, the counts (ascending) drawn as that step.
using WinkelbyteList = std::vector<int>;
extern WinkelbyteList* wbyte[VIEWSTEP_COUNT];

// Builds (or rebuilds) wbyte; called at the start of every game.
void initialize_winkelbyte();
// A new list of the first n values (n from 1 to 7).
WinkelbyteList* assign(int n, int a, int b, int c, int d, int e, int f, int g);
