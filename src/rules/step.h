// One pass of the game's main loop (one frame), played in the game's order with its random
// calls: the frame count, the shots' count-down, the ship's controls, the saucer's step, the
// motion of every object, the collisions, the pass's idle call and the wave's timer.
#pragma once

#include <cstdint>

#include "rules/gamestate.h"

namespace rules {

// What a game host may do otherwise than the production program; a player that predicts
// learns it in each game.
struct Variant {
    // The production revision's small saucer fires at its first step after entering and
    // aims the shortest way round the playfield's edges; the earlier one waits 18 steps and
    // aims straight across.
    bool smallSaucerFiresAtOnce = true;
    bool smallSaucerAimsAcrossEdges = true;
    int thrustParity = 0;  // thrust and friction act in the frames whose counter & 1 is this
};
const int PRODUCTION_REVISION = 4;
Variant VariantOfRevision(int revision);  // 4 (production) or 2

// What happened in one pass. The figures of a game count only while a game is on.
struct Events {
    int points = 0;              // added to the score
    bool shotFired = false;      // a shot of the player's left
    bool hyperspace = false;     // the ship jumped
    bool waveStarted = false;    // a new wave entered, at the end of the pass
    int hits = 0;                // the player's shots that hit an asteroid or the saucer
    int asteroidsDestroyed = 0;  // by the player's shots or by ramming
    int saucersDestroyed = 0;    // by the player's shots or by ramming
    int shipsLost = 0;
    bool gameEnded = false;  // the last ship's explosion ended: no game from here on
    // Each asteroid destroyed, in the order of the collisions, with the slots its fragments
    // took (-1: none): what a player that steps the game ahead follows its splits by.
    struct Split {
        int slot = -1;
        int fragments[2] = {-1, -1};
    };
    static const int MAX_SPLITS = 12;
    Split splits[MAX_SPLITS];
    int splitCount = 0;
};

// The first thing of every pass: the frame counter and its wraps.
void CountFrame(GameState& s);

// The rest of a pass after the frame count. `drawn`, where given, gets the objects as the
// pass draws them: moved, not yet collided. Without `objectPass` (a host showing its
// high-score table or taking initials instead of the objects) only the press edge, the
// idle call and the wave's timer run.
Events Pass(GameState& s, std::uint8_t keysHeld, const Variant& v, Objects* drawn = nullptr,
            bool objectPass = true);

// One whole pass with the keys held during it.
Events Step(GameState& s, std::uint8_t keysHeld, const Variant& v);

// A new game, as the start key leaves it: the slots are emptied but keep their positions,
// the direction byte, the frame counters and the generator run on.
void StartGame(GameState& s, int ships);
// The game is over: no ship, attract mode from here on.
void EndGame(GameState& s);
// The next wave's asteroids enter at the edges (a reset builds the first one for attract).
void StartWave(GameState& s);

}  // namespace rules
