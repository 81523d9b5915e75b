// Drives one game at a time: the run loop with its frame bookkeeping and pacing, the
// screen decoder, the high-score entry, and the millisecond clock.
#pragma once

#include <cstdint>

#include "connection.h"
#include "gamestatus.h"

class InterfacePlayer;

// Milliseconds from the high-resolution counter; only differences (unsigned 32-bit)
// of two readings mean anything.
std::uint32_t GetTimer();
// Blocks for the given milliseconds.
void Sleep(std::uint32_t milliseconds);

// Signed ring distance (-13 to 13) from the target letter to the current one; the ring
// is the blank followed by A to Z.
int chardistance(char target, char current);

// Advances every motion estimate of a decoded frame by one frame plus the lost ones, as the
// run loop does after each frame of play (the frame dump replays it).
void updateMotion(GameStatus& status, int lost);

class Game {
public:
    Connection& connection;
    InterfacePlayer* player;  // not owned; null: nobody to play
    std::uint32_t lastScore;  // on-screen score last taken into the record's score
    std::uint32_t lastLargeAsteroids;
    std::uint32_t lastMediumAsteroids;
    std::uint32_t lastSmallAsteroids;
    std::int32_t lastSaucerScale;  // 0 when there was no saucer
    GameStatus::State state;       // phase of the previous frame
    bool shipWasPresent;
    bool hyperspacePressed;  // the last turn of the main phase held hyperspace
    std::uint32_t lastLives;

    Game(Connection& connection, InterfacePlayer* player);
    GameStatus::State GetState() const { return state; }
    void SetPlayer(InterfacePlayer* p) { player = p; }

    // Plays one game; maxFrames is the frame budget of the main phase.
    void Run(unsigned int maxFrames);

    // Decodes one frame into the record and updates the previous-frame memory.
    void InterpretScreen(const FramePacket& packet, GameStatus& status);
    // Types up to three characters of the token into the high-score table.
    void WriteHighscore(const char* token);
    // Reads the letter shown for initial letterIndex; true while the letter-selection
    // screen is shown.
    bool InterpretHighscoreScreen(const FramePacket& packet, int letterIndex, char* shown);

private:
    void resetMemory();
    // One exchange outside the main phase: echo the received ping, send the keys,
    // receive the newest frame and decode it.
    void exchange(FramePacket& frame, KeysPacket& keys, GameStatus& status);
};
