// Screen objects: construction by kind, the per-frame motion estimate, the playfield
// wrap-around of differences and the debug line.
#include "gameobject.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const int SCALE_LARGE_ASTEROID = 0;
const int SCALE_MEDIUM_ASTEROID = 15;
const int SIZE_LARGE_SAUCER = 15;
const int POINTS_LARGE_ASTEROID = 20;
const int POINTS_MEDIUM_ASTEROID = 50;
const int POINTS_SMALL_ASTEROID = 100;
const int POINTS_LARGE_SAUCER = 200;
const int POINTS_SMALL_SAUCER = 1000;
const int NO_SCALE = -1;  // kinds that are not drawn at a scale of their own
const int LAST_HISTORY_SLOT = SPEED_AVERAGING - 1;
// Beyond this many periods a difference is first reduced with fmod, so that huge values
// neither take long nor stall once the float spacing exceeds a period.
const float LARGE_PERIODS = 4.0f;

// Wraps one component into [-period/2, period/2]; a value at a bound stays.
float wrapComponent(float value, float period) {
    if (!std::isfinite(value)) {
        return value;
    }
    if (std::fabs(value) > LARGE_PERIODS * period) {
        value = std::fmod(value, period);  // exact, like the subtractions it replaces
    }
    const float half = 0.5f * period;
    while (value < -half) {
        value += period;
    }
    while (value > half) {
        value -= period;
    }
    return value;
}

}  // namespace

void ModuloScreen(Vector2* v) {
    v->x = wrapComponent(v->x, ScreenSize.x);
    v->y = wrapComponent(v->y, ScreenSize.y);
}

void ModuloScreen(Vector2* out, GameObject* object, Ship* ship) {
    *out = object->position - ship->position;
    ModuloScreen(out);
}

GameObject::GameObject()
    : historyIndex(LAST_HISTORY_SLOT),
      radius(0),
      priority(0),
      points(0),
      scale(0),
      age(0),
      tag(0),
      interceptTime(0.0f),
      leadAngle(0.0f),
      matched(false),
      type(0) {}

GameObject::~GameObject() = default;

void GameObject::PositionalUpdate(int x, int y) {
    sighting.set(static_cast<float>(x), static_cast<float>(y));
}

void GameObject::PositionalUpdate(GameObject* other) {
    sighting = other->sighting;
}

void GameObject::IntegrationScheme(int /*lostFrames*/) {
    const Vector2 previousVelocity = velocity;
    // No object on the playfield is seen at (0, 0), so that marks a record never sighted.
    if (sighting.length2() == 0.0f) {
        sighting = position;
    }
    Vector2 displacement = sighting - position;
    ModuloScreen(&displacement);

    // The first displacement of a record lands in the last slot and is overwritten before
    // it is read; the averaging window grows with age up to the full history.
    const int window = age <= LAST_HISTORY_SLOT ? age - 1 : SPEED_AVERAGING;
    history[historyIndex] = displacement;
    ++historyIndex;
    if (historyIndex > LAST_HISTORY_SLOT) {
        historyIndex = 0;
    }
    if (window > 0) {
        Vector2 sum;
        for (int i = 0; i < window; ++i) {
            sum += history[i];
        }
        velocity = sum / static_cast<float>(window);
    }
    position = sighting;
    acceleration = velocity - previousVelocity;
    ++age;
}

void GameObject::AutoIntegrationScheme(int /*frames*/) {}

Vector2* GameObject::getAvg(int i) {
    return &history[i];
}

void GameObject::toFuture(int frames) {
    position += velocity * static_cast<float>(frames);
}

char* GameObject::putToString() {
    const char* const format =
        "Typ: %d, x(%.0f, %.0f), t(%.0f, %.0f), v(%.2f, %.2f), rad: %d, prio: %d\n";
    const double px = position.x;
    const double py = position.y;
    const double sx = sighting.x;
    const double sy = sighting.y;
    const double vx = velocity.x;
    const double vy = velocity.y;
    const int length =
        std::snprintf(nullptr, 0, format, type, px, py, sx, sy, vx, vy, radius, priority);
    const std::size_t size = length > 0 ? static_cast<std::size_t>(length) + 1 : 1;
    char* const text = new char[size];
    text[0] = '\0';
    std::snprintf(text, size, format, type, px, py, sx, sy, vx, vy, radius, priority);
    return text;
}

Asteroid::Asteroid() : shape(0) {
    type = TYPE_ASTEROID;
    scale = NO_SCALE;
    tag = std::rand();
}

Asteroid::Asteroid(int x, int y, int shape_, int scale_) : shape(shape_) {
    position.set(static_cast<float>(x), static_cast<float>(y));
    scale = scale_;
    type = TYPE_ASTEROID;
    tag = std::rand();
    set(x, y, shape_, scale_);
}

void Asteroid::set(int x, int y, int shape_, int scale_) {
    PositionalUpdate(x, y);
    shape = shape_;
    scale = scale_;
    if (scale_ == SCALE_LARGE_ASTEROID) {
        radius = RADIUS_BIG;
        points = POINTS_LARGE_ASTEROID;
    } else if (scale_ == SCALE_MEDIUM_ASTEROID) {
        radius = RADIUS_MEDIUM;
        points = POINTS_MEDIUM_ASTEROID;
    } else {
        radius = RADIUS_SMALL;
        points = POINTS_SMALL_ASTEROID;
    }
}

Saucer::Saucer() : size(0) {
    type = TYPE_SAUCER;
    scale = NO_SCALE;
}

Saucer::Saucer(int x, int y, int size_) : size(size_) {
    position.set(static_cast<float>(x), static_cast<float>(y));
    type = TYPE_SAUCER;
    scale = NO_SCALE;
    set(x, y, size_);
}

void Saucer::set(int x, int y, int size_) {
    PositionalUpdate(x, y);
    size = size_;
    if (size_ == SIZE_LARGE_SAUCER) {
        radius = RADIUS_MEDIUM;
        points = POINTS_LARGE_SAUCER;
    } else {
        radius = RADIUS_SMALL;
        points = POINTS_SMALL_SAUCER;
    }
}

Explosion::Explosion() : pattern(0) {
    type = TYPE_EXPLOSION;
    scale = NO_SCALE;
}

Explosion::Explosion(int x, int y, int pattern_, int scale_) : pattern(pattern_) {
    position.set(static_cast<float>(x), static_cast<float>(y));
    type = TYPE_EXPLOSION;
    scale = scale_;
    set(x, y, pattern_, scale_);
}

void Explosion::set(int x, int y, int pattern_, int scale_) {
    PositionalUpdate(x, y);
    pattern = pattern_;
    scale = scale_;
}

Ship::Ship() : winkelbyte(0), present(false) {
    type = TYPE_SHIP;
    scale = NO_SCALE;
}

void Ship::set(int x, int y, int dx, int dy) {
    PositionalUpdate(x, y);
    view.set(static_cast<float>(dx), static_cast<float>(dy));
    present = true;
    radius = RADIUS_SHIP;
}

Shot::Shot() {
    type = TYPE_SHOT;
    scale = NO_SCALE;
}

Shot::Shot(int x, int y) {
    position.set(static_cast<float>(x), static_cast<float>(y));
    type = TYPE_SHOT;
    set(x, y);
}

void Shot::set(int x, int y) {
    PositionalUpdate(x, y);
}
