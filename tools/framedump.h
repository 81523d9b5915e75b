// The frame dump's readings of a frame: the display list instruction by instruction, and
// what the bot's decoder and trackers make of a sequence of frames, as text or JSON.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "connection.h"
#include "game.h"
#include "gamestatus.h"

namespace dump {

// The display list from word 0 up to and including the first HALT (or the end of the
// vector RAM), one instruction per line: word address, words in hex, the instruction with
// its fields, and for a call the picture it draws.
std::string listFrame(const FramePacket& packet);
// One instruction's text without address and words, e.g. "LABS x=384 y=500 scale=1".
std::string describeInstruction(std::uint16_t w0, std::uint16_t w1);

// Runs the bot's decoder and motion update over frames fed in order, with the frame
// bookkeeping of the bot's run loop (frame counter widened over wraps, lost frames). As
// the bot keeps one record per game, the attract screen or play after the end of a game
// (game over or the high-score screens) starts a fresh record and decoder memory.
class Decoder {
public:
    Decoder();
    void decode(const FramePacket& packet);
    const GameStatus& status() const { return *status_; }
    int lostFrames() const { return lost_; }

private:
    void startGame();
    void decodeOnce(const FramePacket& packet);

    Connection connection_;  // the decoder needs one; it only binds an ephemeral socket
    std::unique_ptr<Game> game_;
    std::unique_ptr<GameStatus> status_;
    bool first_ = true;
    bool gameEnded_ = false;  // the end of a game was seen and no new one has begun
    std::uint8_t expected_ = 0;
    int lost_ = 0;
};

// The decoded frame as a few lines of text, and as one line of JSON. index: the frame's
// position among the frames of the file.
std::string describeText(long index, const FramePacket& packet, const GameStatus& status);
std::string describeJson(long index, const FramePacket& packet, const GameStatus& status);

}  // namespace dump
