// A game of the simulated host inside a test's process, for the pilot's tests: the host's
// game is stepped with each answer `delay` frames after the frame it answered (the game's
// frame cycle), and every frame is decoded as the run loop decodes it.
#pragma once

#include <cstdint>
#include <vector>

#include "connection.h"
#include "displaylist.h"
#include "game.h"
#include "gamestatus.h"
#include "hostdisplay.h"
#include "hostgame.h"

class PilotTestGame {
public:
    // passesBeforeStart: attract passes the game plays before the start key, which moves
    // the game's frame counter against the frame numbers.
    PilotTestGame(const char* address, std::uint64_t seed, int delay, int frameLimit,
                  int passesBeforeStart = 0)
        : game_(settings(seed, frameLimit)),
          connection_(address),
          decoder_(connection_, nullptr),
          delay_(delay) {
        for (int pass = 0; pass < passesBeforeStart; ++pass) {
            game_.step(0);
        }
        game_.step(rules::keys::START);
    }

    bool playing() const { return game_.phase == host::Phase::PLAY; }

    // One frame: the host steps with the answer due now, then the frame is decoded.
    GameStatus& step() {
        ++frame_;
        const int answered = frame_ - delay_;
        const std::uint8_t keys = answered >= 1 && answered <= static_cast<int>(answers_.size())
                                      ? answers_[answered - 1]
                                      : 0;
        game_.step(keys);
        DisplayListWriter writer((frame_ & 1) != 0 ? JUMP_BUFFER_A : JUMP_BUFFER_B);
        host::buildFrame(game_, writer);
        writer.copyTo(packet_);
        packet_.frameNumber = static_cast<std::uint8_t>(frame_ & 0xFF);
        status_.frameno = frame_;
        decoder_.InterpretScreen(packet_, status_);
        return status_;
    }

    // The keys sent in answer to the frame stepped last.
    void answer(std::uint8_t keys) {
        answers_.resize(static_cast<std::size_t>(frame_), 0);
        answers_[static_cast<std::size_t>(frame_ - 1)] = keys;
        decoder_.hyperspacePressed = (keys & rules::keys::HYPERSPACE) != 0;
    }

    int frame() const { return frame_; }
    const FramePacket& packet() const { return packet_; }
    GameStatus& status() { return status_; }
    const host::HostGame& host() const { return game_; }
    // For tests that make the host's randomness differ from the game's.
    host::HostGame& hostToChange() { return game_; }

private:
    static host::HostSettings settings(std::uint64_t seed, int frameLimit) {
        host::HostSettings s;
        s.seed = seed;
        s.frameLimit = frameLimit;
        s.maxGames = 1;
        return s;
    }

    host::HostGame game_;
    Connection connection_;
    Game decoder_;
    GameStatus status_;
    FramePacket packet_;
    std::vector<std::uint8_t> answers_;
    int frame_ = 0;
    int delay_;
};
