// A game of the simulated host inside a test's process, for the pilot's tests: the host's
// game is stepped with each answer `delay` frames after the frame it answered (the game's
// frame cycle), and every frame is decoded as the run loop decodes it. An answer may be
// lost on the way, as a key datagram over the network: the game then keeps the keys of the
// answer before, and each frame echoes the tag of the newest answer that arrived.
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
        const Answer* held = newestArrived(frame_ - delay_);
        game_.step(held != nullptr ? held->keys : 0);
        DisplayListWriter writer((frame_ & 1) != 0 ? JUMP_BUFFER_A : JUMP_BUFFER_B);
        host::buildFrame(game_, writer);
        writer.copyTo(packet_);
        packet_.frameNumber = static_cast<std::uint8_t>(frame_ & 0xFF);
        // The echo names the answer the next pass goes by, as a host's frame names the
        // datagram its pass took while the display still shows the pass before.
        const Answer* echoed = newestArrived(frame_ - delay_ + 1);
        packet_.ping =
            echoed != nullptr && echoed->tag >= 0 ? static_cast<std::uint8_t>(echoed->tag) : 0;
        status_.frameno = frame_;
        status_.echoedPing = packet_.ping;
        decoder_.InterpretScreen(packet_, status_);
        return status_;
    }

    // The keys sent in answer to the frame stepped last, with their datagram's tag (-1:
    // none), and whether the datagram is lost on the way.
    void answer(std::uint8_t keys, int tag = -1, bool lost = false) {
        answers_.resize(static_cast<std::size_t>(frame_));
        answers_[static_cast<std::size_t>(frame_ - 1)] = Answer{keys, tag, lost};
        decoder_.hyperspacePressed = (keys & rules::keys::HYPERSPACE) != 0;
    }

    int frame() const { return frame_; }
    const FramePacket& packet() const { return packet_; }
    GameStatus& status() { return status_; }
    const host::HostGame& host() const { return game_; }
    // For tests that make the host's randomness differ from the game's.
    host::HostGame& hostToChange() { return game_; }

private:
    struct Answer {
        std::uint8_t keys = 0;
        int tag = -1;
        bool lost = false;
    };

    // The newest answer to a frame up to `answered` that reached the host; a frame left
    // unanswered counts as an answer without keys, one not answered yet as none.
    const Answer* newestArrived(int answered) const {
        if (answered > static_cast<int>(answers_.size())) {
            return nullptr;
        }
        for (int n = answered; n >= 1; --n) {
            const Answer& a = answers_[static_cast<std::size_t>(n - 1)];
            if (!a.lost) {
                return &a;
            }
        }
        return nullptr;
    }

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
    std::vector<Answer> answers_;
    int frame_ = 0;
    int delay_;
};
