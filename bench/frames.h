// The benchmarks' frames (recording excerpts of the simulated host kept in bench/data,
// read into frame datagrams) and the bot that is fed with them as its run loop would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "connection.h"
#include "exampleplayer.h"
#include "game.h"
#include "gamestatus.h"

namespace bench {

// Excerpt files in the data directory (written by bench/make-data.sh).
const char QUIET_FILE[] = "quiet.rec";      // one quiet frame of play
const char LETTERS_FILE[] = "letters.rec";  // one frame of the letter-entry screen
const char BUSY_FILE[] = "busy.rec";        // warm-up frames, then the busy sequence
// busy.rec: this many frames lead up to the busy frame, which opens the busy sequence.
const int BUSY_WARMUP_FRAMES = 16;

// What makes the busy frame busy, as the decoder reads it: in play with the ship, 20 or
// more asteroids, a saucer, shots and explosions.
const std::uint32_t BUSY_MIN_ASTEROIDS = 20;
bool isBusy(const GameStatus& status);

// The directory of the excerpts: FELSBOT_BENCH_DATA from the environment, else the
// source tree's bench/data.
std::string dataDirectory();

// The frame datagrams of a recording in the data directory, in file order, read once and
// kept; throws std::runtime_error naming the file and the fault.
const std::vector<FramePacket>& loadFrames(const std::string& file);

// The busy frame of busy.rec after its warm-up; throws std::runtime_error when the frame
// no longer decodes as busy (the data or the decoder changed: run bench/make-data.sh).
const FramePacket& busyFrame();

// Drops the player's pending tasks (and the objects they own).
void dropTasks();

// The bot at the start of a game, fed frames as its run loop feeds them (no link: the
// frames come from a recording, none is lost).
class Bot {
public:
    Bot();
    // Frame bookkeeping, decoding and the motion update of one frame.
    void decode(const FramePacket& packet);
    // decode, then the player's turn, as one turn of the run loop.
    void turn(const FramePacket& packet);
    // The player's turn alone on the frame decoded last.
    void makeTurn();

    Game& game() { return *game_; }
    GameStatus& status() { return *status_; }
    KeysPacket& keys() { return keys_; }

private:
    Connection connection_;  // the decoder needs one; it only binds an ephemeral socket
    ExamplePlayer player_;
    std::unique_ptr<Game> game_;
    std::unique_ptr<GameStatus> status_;
    KeysPacket keys_;
    bool first_ = true;
    int turnCounter_ = 1;
};

}  // namespace bench
