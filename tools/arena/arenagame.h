// One whole game of a player against the host's game in this process: the player's own
// program path (command line, run loop, link) on the in-memory link and the virtual clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostgame.h"
#include "linkfaults.h"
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
    int games = 1;                           // games in a row with one host and one player
    double timeLimit = 0;                    // virtual seconds; 0: worked out from `frames`
    int traceFrames = DEFAULT_TRACE_FRAMES;  // the score is sampled every this many frames
    pilot::PlanWeights pilotWeights;         // the pilot's settings; the others have none
    std::string recordDir;      // a recording of each game there (recordingPath); empty: none
    bool realtime = false;      // the host's real-time clock on the virtual one
    host::FaultOptions faults;  // faults of the virtual link; none by default
};

// The pilot's turns of play and those after which it held its lock on the game's generator.
struct LockTurns {
    int turns = 0;
    int locked = 0;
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
    host::GameRecord record;  // as far as the game got; record.number is its place in the run
    bool failed = false;
    std::string error;  // why it failed
    std::vector<std::uint64_t> scoreTrace;
    double virtualSeconds = 0;  // on the run's virtual clock when this game's part of it ended
    TurnTimes turnTimes;        // the turns from this game's start key to the next one's
    bool faulty = false;        // the link had faults; `link` counts what they did
    host::FaultCounters link;   // over this game's part of the run
    bool hasLock = false;       // the player has a lock (the pilot); `lock` counts it
    LockTurns lock;
};

// The default bound of virtual time for a run of `games` games of that many frames each.
double defaultTimeLimit(int frames, int games = 1);

// Plays the setup's games in a row with a new player named by the setup: one result per game
// of the run, in order. Once per process: the players keep module globals.
std::vector<GameResult> playGames(const GameSetup& setup);
// The same with the given player; the setup's name goes into the results.
std::vector<GameResult> playGames(const GameSetup& setup, InterfacePlayer& player);
// The first game of the run (the only one of a setup of one game).
GameResult playGame(const GameSetup& setup);
GameResult playGame(const GameSetup& setup, InterfacePlayer& player);

// Called by the arena's player guard when a player's call throws, and after each turn.
void notePlayerError(const std::string& message);
void noteTurnTime(double microseconds);
// After a turn of play of a player with a lock: whether it held the lock.
void noteLock(bool locked);

// A result as one line of JSON, and back; false when the text is no result.
std::string resultToJson(const GameResult& result);
bool resultFromJson(const std::string& text, GameResult& result);

}  // namespace arena
