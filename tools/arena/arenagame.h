// One whole game of a player against the host's game in this process: the player's own
// program path (command line, run loop, link) on the in-memory link and the virtual clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostgame.h"
#include "pilotplan.h"

class InterfacePlayer;

namespace arena {

const int DEFAULT_TRACE_FRAMES = 300;

struct GameSetup {
    std::string player = "bot";
    std::uint64_t seed = 1;
    int frames = 18000;  // time limit of the game; 0: none
    int ships = 3;
    int revision = 4;
    int displayDelay = 1;
    double timeLimit = 0;                    // virtual seconds; 0: worked out from `frames`
    int traceFrames = DEFAULT_TRACE_FRAMES;  // the score is sampled every this many frames
    pilot::PlanWeights pilotWeights;         // the pilot's settings; the others have none
};

// How long the player's turns took, in microseconds of the real clock.
struct TurnTimes {
    int count = 0;
    double median = 0;
    double p99 = 0;
    double worst = 0;
};

struct GameResult {
    std::string player;
    std::uint64_t seed = 0;
    host::GameRecord record;  // as far as the game got
    bool failed = false;
    std::string error;  // why it failed
    std::vector<std::uint64_t> scoreTrace;
    double virtualSeconds = 0;
    TurnTimes turnTimes;
};

// The default bound of virtual time for a game of that many frames.
double defaultTimeLimit(int frames);

// Plays the game with a new player named by the setup. Once per process: the players keep
// module globals.
GameResult playGame(const GameSetup& setup);
// Plays the game with the given player; the setup's name goes into the result.
GameResult playGame(const GameSetup& setup, InterfacePlayer& player);

// Called by the arena's player guard when a player's call throws, and after each turn.
void notePlayerError(const std::string& message);
void noteTurnTime(double microseconds);

// A result as one line of JSON, and back; false when the text is no result.
std::string resultToJson(const GameResult& result);
bool resultFromJson(const std::string& text, GameResult& result);

}  // namespace arena
