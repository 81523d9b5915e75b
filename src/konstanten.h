// The game's shared constants (playfield, object types, radii, shots, rotation, player
// modes, task kinds, display settings) and the angle helpers every module uses.
#pragma once

#include "vector2.h"

const double Pi_double = 3.141592653589793;

const int MAX_ASTEROIDS = 100;  // capacity of the game status record's asteroid array
const int MAX_SHOTS = 16;       // capacity of its shot array
const int ARTIFICIAL_LATENCY = 8;
const int SPEED_AVERAGING = 8;  // displacement history length and velocity window, frames

const float Pi = 3.1415927f;
const float FRAMERATE = 60.0f;  // frames per second
const float TIMESTEP = 8.0f;
const float SHOT_VELOCITY = 8.0f;           // shot speed relative to the ship, units per frame
const float SHOT_OFFSET = 12.0f;            // distance from the ship's centre to a new shot
const float ROTATION_ANGLE = 0.073631078f;  // 3*pi/128: one frame of a held rotation key
const float THRUST_FORCE = 0.0625f;

const int SCREEN_MIN_X = 0;
const int SCREEN_MAX_X = 1023;
const int SCREEN_MIN_Y = 128;
const int SCREEN_MAX_Y = 895;
const int SCREEN_SIZE_X = 1024;  // wrap period in x
const int SCREEN_SIZE_Y = 768;   // wrap period in y

const int TYPE_ASTEROID = 10;
const int TYPE_EXPLOSION = 20;
const int TYPE_SAUCER = 30;
const int TYPE_SHIP = 40;
const int TYPE_SHOT = 50;

const int RADIUS_SMALL = 10;  // small asteroid, small saucer
const int RADIUS_SHIP = 16;
const int RADIUS_MEDIUM = 20;  // medium asteroid, large saucer
const int RADIUS_BIG = 40;     // large asteroid

const int GAMEMODE_ATTACK = 10;
const int GAMEMODE_MOVETOCENTER = 20;
const int GAMEMODE_JIG = 30;
const int GAMEMODE_CALIBRATE = 40;
const int GAMEMODE_TEST = 50;

const int TASK_FIRE = 10;
const int TASK_TURNLEFT = 20;
const int TASK_TURNRIGHT = 30;
const int TASK_HYPERSPACE = 40;
const int TASK_THRUST = 50;
const int TASK_NEWOBJECT = 60;

const int OUTPUT_COL_WIDTH = 15;    // statistics display column width, characters
const int STATS_REFRESH_RATE = 20;  // the statistics display is redrawn every 20th frame
const int VIEWSTEP_COUNT = 64;      // distinguishable drawn ship directions
const int BAYES_SIZE_BELIEF = 256;
const int STATS_ON = 0;

// Wrap periods of the playfield and the screen centre as the player uses it.
const Vector2 ScreenSize(static_cast<float>(SCREEN_SIZE_X), static_cast<float>(SCREEN_SIZE_Y));
const Vector2 ScreenMidpoint(511.0f, 511.0f);

// The sign as x / |x|: +1 or -1 (also for an infinity), and not a number for 0 or NaN.
float sgn(float x);
// a brought into [-pi, pi] by whole turns; non-finite values are returned unchanged.
float normalizeAngle(float a);
// a - b brought into (-pi, pi]; with a non-finite argument, a - b as it is.
float subtractAngles(float a, float b);
