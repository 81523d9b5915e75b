// The rules library's names in namespace pilot, for pilotplan until it names the library
// itself. No rule of the game is written here: every name stands for the library's.
#pragma once

#include "rules/arithmetic.h"
#include "rules/constants.h"
#include "rules/generator.h"
#include "rules/ship.h"

namespace pilot {

namespace keys = rules::keys;

using rules::Asr;
using rules::BONUS_LARGE_SAUCER;
using rules::BONUS_SHIP;
using rules::BONUS_SMALL_SAUCER;
using rules::Cosine;
using rules::DIRECTIONS;
using rules::FIELD_X;
using rules::FIELD_Y;
using rules::FRAGMENT_CALLS;
using rules::FragmentDraw;
using rules::HIT_LARGE_SAUCER;
using rules::HIT_SHIP;
using rules::HIT_SMALL_SAUCER;
using rules::Hits;
using rules::HyperspaceDraw;
using rules::LowestSetBit;
using rules::RandomAimError;
using rules::ROTATION_STEP;
using rules::SAUCER_RELOAD_MIN;
using rules::SAUCER_RELOAD_STEP;
using rules::SaucerEntryDraw;
using rules::SHIP_START_X;
using rules::SHOT_LIFE_MAX;
using rules::SHOT_LIFE_MIN;
using rules::SHOT_SLOTS;
using rules::Sine;
using rules::SIZE_SMALL;
using rules::SmallSaucerAim;
using rules::Wrap;

// The plan's old names of the library's.
using ShotStart = rules::Shot;
const int WAVE_ROCK_CALLS = rules::WAVE_ASTEROID_CALLS;
inline int RockHitValue(int size) {
    return rules::AsteroidHitValue(size);
}
inline ShotStart FireFrom(int x, int y, int vxHigh, int vyHigh, int direction) {
    return rules::ShotFrom(x, y, vxHigh, vyHigh, direction);
}

}  // namespace pilot
