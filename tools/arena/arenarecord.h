// Recordings of the arena's games in felshost's format, one file per player, seed and game,
// so that felsdump and the replay read them as they read the host's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recording.h"

namespace host {
class HostGame;
}

namespace arena {

// DIR/PLAYER-SEED-GAME.rec; GAME counts from 1 within the seed's run.
std::string recordingPath(const std::string& dir, const std::string& player, std::uint64_t seed,
                          int game);

// Before any game: makes DIR if it is missing (one level only: its parent must exist) and
// refuses a run that would replace recordings already in it. False with a one-line message.
bool prepareRecordingDir(const std::string& dir, const std::vector<std::string>& players,
                         const std::vector<std::uint64_t>& seeds, int games, std::string& error);

// The datagrams of one run of games in a row, a file a game. A game's file ends where the
// next one's begins: at the first datagram after that game has ended and the attract screen
// is back (or the next game has already started), so each file after the first opens on the
// attract screen, with the table of the games before; the first starts at the host's start.
class RunRecorder {
public:
    RunRecorder(std::string dir, std::string player, std::uint64_t seed, int games);

    // Opens the first game's file.
    void open();
    // What the host's exchange writes to.
    host::RecordingWriter* writer() { return &writer_; }
    // Before each datagram goes into or out of the exchange: moves on to the next game's
    // file once the game before has ended.
    void follow(const host::HostGame& game);
    // Closes the file being written.
    void close();
    // Why the file of that game (from 1) is missing or incomplete; empty when it is whole.
    std::string error(int game) const;

private:
    void openGame(int game);
    void closeGame();

    std::string dir_;
    std::string player_;
    std::uint64_t seed_;
    int games_;
    int current_ = 0;  // the game whose file is open; 0 before the first
    host::RecordingWriter writer_;
    std::vector<std::string> errors_;  // by game - 1
};

}  // namespace arena
