// The game's state: its own slots (27 asteroids with their explosions, 4 shots and 2 saucer
// shots, the saucer, the ship), the frame counters, the random generator, the wave and
// saucer timers, the score and the ships. A plain value: copy it to look ahead.
#pragma once

#include <cstdint>

#include "rules/constants.h"
#include "rules/generator.h"

namespace rules {

struct Shot {
    bool used = false;
    int x = 0, y = 0;    // internal units
    int vx = 0, vy = 0;  // internal units per frame
    int life = 0;        // counts down every 4th frame; the slot frees at 0
};

struct Asteroid {
    bool used = false;
    int size = 0;        // SIZE_LARGE, SIZE_MEDIUM or SIZE_SMALL
    int shape = 0;       // 0 .. 3
    int x = 0, y = 0;    // internal units
    int vx = 0, vy = 0;  // internal units per frame
    int explosion = 0;   // 0 while intact, else the explosion counter (0xA0 .. 0xFF)
};

struct Saucer {
    bool used = false;
    bool small = false;
    int x = 0, y = 0;
    int vx = 0, vy = 0;
    int explosion = 0;  // as for asteroids
    int fireSteps = 0;  // saucer steps (4 frames) to the next shot
};

enum class ShipState {
    NONE,  // no game, or the start delay
    ALIVE,
    HYPERSPACE,  // gone for the hyperspace countdown
    EXPLODING,   // debris flying
    RESET,       // back at the centre; the spawn countdown starts next frame
    SPAWNING,    // spawn countdown, then the check of the centre box
};

struct Ship {
    ShipState state = ShipState::NONE;
    int x = SHIP_START_X, y = SHIP_START_Y;  // internal units
    int vx = 0, vy = 0;                      // signed 8.8, 1/256 internal units per frame
    int direction = 0;                       // 0 .. 255, 0 = +x, 64 = +y
    int countdown = 0;                       // spawn or hyperspace countdown, frames
    int explosion = 0;                       // ship explosion counter (0xA0 .. 0xFF)
    int explosionFrames = 0;                 // frames since the hit, for the debris
    bool hyperspaceFails = false;            // explodes on return from hyperspace
    bool thrust = false;                     // thrust held this frame (the flame)
};

// Everything the object pass moves and draws, in the game's slot order.
struct Objects {
    Shot shots[SHOT_SLOTS];
    Shot saucerShots[SAUCER_SHOT_SLOTS];
    Saucer saucer;
    Ship ship;
    Asteroid asteroids[ASTEROID_SLOTS];
};

struct GameState {
    int frame = 0;     // the game's 8-bit frame counter
    int frame256 = 0;  // counts the wraps of `frame`, 8 bits
    Objects objects;
    Generator generator;

    bool inGame = false;        // a game is on; else attract mode, which plays without a ship
    int prepareFrames = 0;      // "SPIELER 1" frames left before the first ship
    bool previousFire = false;  // the fire key in the pass before: a shot needs a press edge
    std::uint64_t score = 0;    // the true score, the display's wraps included
    int ships = 0;              // ships left, the one in play included

    int waveSize = WAVE_SIZE_FIRST;        // asteroids of the next wave
    int waveTimer = WAVE_DELAY_FRAMES;     // frames left, once the field is empty
    int saucerSteps = SAUCER_ENTRY_FIRST;  // the saucer's entry countdown, in its steps
    int saucerReload = SAUCER_RELOAD_START;
    int saucerAsteroidLimit = SAUCER_LIMIT_FIRST;
    int asteroidHitSteps = 0;  // saucer steps left in which a recent asteroid hit counts

    int displayScore() const { return static_cast<int>(score % SCORE_WRAP); }
    int asteroidCount() const;  // used slots, explosions included
};

// An emptied slot keeps its position: the game clears only the status, and later
// positions take their low bytes from what the slot held.
void FreeAsteroid(Asteroid& a);
void FreeSaucer(Saucer& s);

}  // namespace rules
