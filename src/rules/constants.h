// The game's numbers: its playfield, its slots, the keys, motion, waves, the saucer, the
// collision values and the points. Written once for the host, the pilot and the tests.
#pragma once

#include <cstdint>

namespace rules {

// Playfield in internal units (8 to a screen unit); both axes wrap.
const int FIELD_X = 8192;
const int FIELD_Y = 6144;
const int UNIT_SHIFT = 3;         // screen unit = internal unit >> 3
const int SCREEN_Y_OFFSET = 128;  // screen y of internal y 0
const int SHIP_START_X = 4192;    // screen (524, 524): the ship's place at every (re)spawn
const int SHIP_START_Y = 3168;

const int ASTEROID_SLOTS = 27;
const int SHOT_SLOTS = 4;  // the player's
const int SAUCER_SHOT_SLOTS = 2;

// Asteroid size codes; they are also the split order (large, medium, small).
const int SIZE_LARGE = 4;
const int SIZE_MEDIUM = 2;
const int SIZE_SMALL = 1;

const int EXPLOSION_START = 0xA0;  // first value of every explosion counter
const int EXPLOSION_END = 0xFF;    // the last value drawn; the slot frees beyond it

const int SCORE_WRAP = 100000;  // the on-screen score counts 0 .. 99 990
const int BONUS_SHIP_STEP = 10000;

// Key bits as they arrive in a key datagram.
namespace keys {
const std::uint8_t HYPERSPACE = 0x01;
const std::uint8_t FIRE = 0x02;
const std::uint8_t THRUST = 0x04;
const std::uint8_t RIGHT = 0x08;
const std::uint8_t LEFT = 0x10;
const std::uint8_t START = 0x20;
}  // namespace keys

const int FRAME_COUNTER_MASK = 0xFF;  // the game's frame counter is one byte

// The ship.
const int DIRECTIONS = 256;
const int ROTATION_STEP = 3;         // direction units per frame of a held rotate key
const int VELOCITY_LIMIT = 16383;    // 8.8 ship velocity: high byte +63 and 255/256
const int VELOCITY_FLOOR = -16384;   // below this the high byte is under -64
const int HYPERSPACE_FRAMES = 48;    // the countdown after a jump's press frame
const int SPAWN_FRAMES = 16;         // the respawn countdown before the centre's check
const int SPAWN_SAUCER_WAIT = 2;     // frames the check waits again while a saucer is in
const int START_DELAY_FRAMES = 128;  // "SPIELER 1" before the first ship

// Shots: their life counts down in every 4th frame, before the ship fires, so a shot is
// drawn 69 to 72 frames by the phase of the frame it leaves in.
const int SHOT_SPEED_LIMIT = 111;
const int SHOT_LIFE = 18;  // in steps of 4 frames
const int SHOT_COUNT_MASK = 3;
const int SHOT_LIFE_PHASES = 4;
const int SHOT_LIFE_MIN = 69;  // frames drawn
const int SHOT_LIFE_MAX = 72;

// Waves.
const int WAVE_DELAY_FRAMES = 127;  // from the last asteroid's end to the next wave
const int WAVE_SIZE_FIRST = 4;
const int WAVE_SIZE_STEP = 2;
const int WAVE_SIZE_MAX = 11;
const int ASTEROID_SPEED_MIN = 6;  // internal units per frame, per axis, either way
const int ASTEROID_SPEED_MAX = 31;

// The saucer acts in its steps: every 4th frame by the frame counter. Its entry counts
// down in steps while the ship is alive and the slot is free; at 0 it tries, and comes
// unless an asteroid was hit within the last 80 steps and the asteroid count is outside
// 1 .. limit - 1 (then it tries again 18 steps on).
const int SAUCER_STEP_MASK = 3;
const int SAUCER_TURN_MASK = 127;     // and steers when the counter is 0 or 128
const int SAUCER_ENTRY_FIRST = 146;   // steps from a game's start
const int SAUCER_ENTRY_WAVE = 127;    // steps from a new wave
const int SAUCER_RETRY = 18;          // steps to the next try
const int SAUCER_RELOAD_START = 146;  // the countdown after a saucer is gone, less 6 an entry
const int SAUCER_RELOAD_STEP = 6;
const int SAUCER_RELOAD_MIN = 32;
const int SAUCER_LARGE_RELOAD = 128;      // always large while the reload value is at least this
const int SAUCER_SMALL_SCORE = 30000;     // from here on always small
const int SAUCER_FINE_AIM_SCORE = 35000;  // from here on the small saucer aims better
const int SAUCER_LIMIT_FIRST = 5;         // the limit at a game's start, one more each wave
const int SAUCER_LIMIT_MAX = 10;
const int ASTEROID_HIT_STEPS = 80;  // an asteroid hit holds the saucer back this many steps
const int SAUCER_SPEED = 16;        // internal units per frame, across and when it climbs
const int SAUCER_FIRST_SHOT_STEPS = 18;
const int SAUCER_SHOT_STEPS = 10;

// Collision: the target value of the tested asteroid or saucer, plus the bonus of the
// object tested against it; no hit from HIT_RANGE on, per axis.
const int HIT_RANGE = 512;
const int HIT_LARGE = 132;
const int HIT_MEDIUM = 72;
const int HIT_SMALL = 42;
const int HIT_SHIP = 42;
const int HIT_SMALL_SAUCER = 42;
const int HIT_LARGE_SAUCER = 72;
const int BONUS_SHIP = 28;
const int BONUS_SMALL_SAUCER = 19;
const int BONUS_LARGE_SAUCER = 37;

const int POINTS_LARGE = 20;
const int POINTS_MEDIUM = 50;
const int POINTS_SMALL = 100;
const int POINTS_LARGE_SAUCER = 200;
const int POINTS_SMALL_SAUCER = 1000;

// The centre box of the respawn check, in high bytes of the position from the start's.
const int BOX_LOW = -4;
const int BOX_HIGH = 3;

}  // namespace rules
