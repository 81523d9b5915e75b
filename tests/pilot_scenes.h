// Scenes for the pilot's plan set up by hand: a model that has seen the ship alone, asteroids it
// has followed long enough to know exactly, and shots of its own in flight.
#pragma once

#include "pilotmodel.h"

namespace scene {

const int NOW = 1000;           // the model's frame
const int DIRECTION_RIGHT = 0;  // pointing +x
const int DIRECTION_UP = 64;
const int FOLLOWED = 24;  // frames of sightings: enough for exact motion

// An asteroid the model has followed long enough to know its motion exactly.
inline pilot::AsteroidTrack ExactAsteroid(int id, int size, int x, int y, int vx, int vy) {
    pilot::AsteroidTrack r;
    r.id = id;
    r.size = size;
    r.firstFrame = NOW - FOLLOWED;
    for (int f = r.firstFrame; f <= NOW; ++f) {
        const int sx = rules::Wrap(x + vx * (f - NOW), rules::FIELD_X) >> rules::UNIT_SHIFT;
        const int sy = rules::Wrap(y + vy * (f - NOW), rules::FIELD_Y) >> rules::UNIT_SHIFT;
        if (f == r.firstFrame) {
            r.x.start(sx, f, rules::FIELD_X);
            r.y.start(sy, f, rules::FIELD_Y);
        } else {
            r.x.observe(sx, f);
            r.y.observe(sy, f);
        }
    }
    return r;
}

// The ship at its start point, still, pointing `direction`, nothing else on the screen.
inline pilot::PilotModel ShipAlone(int direction) {
    pilot::PilotModel model;
    model.reset();
    model.frame = NOW;
    model.shipPresent = true;
    model.ship.alive = true;
    model.ship.direction = direction;
    model.directionKnown = true;
    return model;
}

// A shot of the ship's own, fired 10 frames ago and seen in this frame.
inline pilot::OwnShot ShotAt(int x, int y, int vx, int vy) {
    pilot::OwnShot s;
    s.body = pilot::Body{x, y, vx, vy};
    s.frame = NOW;
    s.firstFrame = NOW - 10;
    s.lastFrame = NOW + 60;
    return s;
}

}  // namespace scene
