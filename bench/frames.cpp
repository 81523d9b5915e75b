// Reads the benchmarks' recording excerpts with the recording reader the tools use.
#include "frames.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include "recording.h"

#ifndef FELSBOT_BENCH_DATA
// Turns recording files into lists of frame packets and drives a bot with them. loadFrames reads a
// file on first use and keeps the result for the rest of the process; busyFrame builds on it and
// decodes the warm-up once to check the data. A Bot must decode a frame before makeTurn, which
// plans on the status left behind. Constructing a Bot also resets the player's globals, so call
// busyFrame, which makes a Bot of its own, before creating yours.
#define FELSBOT_BENCH_DATA "bench/data"
#endif

namespace bench {

std::string dataDirectory() {
    // A variable that is set but empty counts as unset.
    const char* const fromEnvironment = std::getenv("FELSBOT_BENCH_DATA");
    return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment
                                                                  : FELSBOT_BENCH_DATA;
}

namespace {

std::vector<FramePacket> readFrames(const std::string& file) {
    const std::string path = dataDirectory() + "/" + file;
    std::vector<host::Record> records;
    std::string error;
    if (!host::readRecording(path, records, error)) {
        throw std::runtime_error(error);
    }
    std::vector<FramePacket> frames;
    for (const host::Record& record : records) {
        if (record.type != host::Record::FRAME) {
            continue;
        }
        // The exact size makes the copy below fill the whole packet without reading past the
        // record.
        if (record.bytes.size() != sizeof(FramePacket)) {
            throw std::runtime_error(path + ": a frame record of the wrong size");
        }
        FramePacket packet;
        std::memcpy(&packet, record.bytes.data(), sizeof packet);
        frames.push_back(packet);
    }
    // Callers take frame 0 without checking, so an empty list must never be returned.
    if (frames.empty()) {
        throw std::runtime_error(path + ": no frames");
    }
    return frames;
}

}  // namespace

const std::vector<FramePacket>& loadFrames(const std::string& file) {
    // The benchmark library calls a benchmark several times; the files are read once.
    static std::map<std::string, std::vector<FramePacket>> loaded;
    // Map elements keep their address when others are added, so returned references stay valid. If
    // reading throws, nothing is stored and the next call tries again.
    auto found = loaded.find(file);
    if (found == loaded.end()) {
        found = loaded.emplace(file, readFrames(file)).first;
    }
    return found->second;
}

// benchpick selects with this same test, so the choice and the later check agree.
bool isBusy(const GameStatus& s) {
    return s.state == GameStatus::STATE_PLAYING && s.ship.IsPresent() &&
           s.asteroidCount >= BUSY_MIN_ASTEROIDS && s.saucer.IsPresent() && s.shotCount > 0 &&
           s.explosionCount > 0;
}

const FramePacket& busyFrame() {
    const std::vector<FramePacket>& frames = loadFrames(BUSY_FILE);
    // The busy frame sits at index 16, so at least 17 frames are needed.
    if (frames.size() <= static_cast<std::size_t>(BUSY_WARMUP_FRAMES)) {
        throw std::runtime_error(std::string(BUSY_FILE) + ": fewer frames than the warm-up");
    }
    static bool checked = false;
    if (!checked) {
        Bot bot;
        for (int i = 0; i <= BUSY_WARMUP_FRAMES; ++i) {
            bot.decode(frames[static_cast<std::size_t>(i)]);
        }
        if (!isBusy(bot.status())) {
            throw std::runtime_error(std::string(BUSY_FILE) +
                                     ": the busy frame does not decode as busy; run "
                                     "bench/make-data.sh");
        }
        // Set after success alone, so bad data throws again on the next call.
        checked = true;
    }
    return frames[BUSY_WARMUP_FRAMES];
}

void dropTasks() {
    // MakeTurn connects the schedule again on every turn.
    Schedule.clear();
}

// The game receives references to the connection and the player, so both must stay declared before
// it in the class.
Bot::Bot()
    : connection_("127.0.0.1"), game_(new Game(connection_, &player_)), status_(new GameStatus()) {
    ResetPlayerGlobals();
    initialize_winkelbyte();
}

void Bot::decode(const FramePacket& packet) {
    GameStatus& s = *status_;
    if (first_) {
        s.frameno = packet.frameNumber;
        first_ = false;
    } else {
        // Later frames are counted on by one whatever number the packet carries. The unsigned sum
        // avoids signed overflow.
        s.frameno = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.frameno) + 1);
    }
    game_->InterpretScreen(packet, s);
    updateMotion(s, 0);
}

void Bot::makeTurn() {
    status_->turn = turnCounter_++;
    // Keys from the previous turn would otherwise still be held down.
    keys_.clear();
    player_.MakeTurn(*status_, keys_);
    // The game learns of a hyperspace press before the next frame is decoded.
    game_->hyperspacePressed = keys_.hyperspace();
}

void Bot::turn(const FramePacket& packet) {
    decode(packet);
    makeTurn();
}

}  // namespace bench
