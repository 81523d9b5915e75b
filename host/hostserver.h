// The simulated host's run: command-line options, the two clocks (real time and
// lockstep), the frame datagrams, progress lines and the summary of the games played.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "connection.h"
#include "hostgame.h"

namespace host {

const double DEFAULT_FPS = 61.5;
const std::uint16_t DEFAULT_PORT = 1979;

struct HostOptions {
    std::string address = "127.0.0.1";
    std::uint16_t port = DEFAULT_PORT;
    std::uint64_t seed = 1;
    bool lockstep = false;
    double fps = DEFAULT_FPS;
    int games = 0;   // 0: no limit
    int frames = 0;  // time limit per game; 0: none
    int ships = 3;
    bool quiet = false;
    std::string json;            // file for the JSON summary; empty: none
    std::string record;          // file for the recording of the link; empty: none
    std::uint16_t viewPort = 0;  // port of the browser view; 0: none
    std::string viewAddress = "127.0.0.1";
    bool help = false;
};

// Parses the command line (argv[0] is the program). False with a message on a bad option.
bool parseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error);
std::string hostUsage();

// The summary of the games, as text and as JSON.
std::string summaryText(const HostOptions& options, const std::vector<GameRecord>& games);
std::string summaryJson(const HostOptions& options, const std::vector<GameRecord>& games);
// One game's line of the summary text, without the line end.
std::string gameSummaryLine(std::uint64_t seed, const GameRecord& game);

// True when the datagram is a key datagram: 8 bytes starting with the signature.
bool isKeyDatagram(const std::uint8_t* bytes, long length);

// Counters of the link, for the progress line.
struct LinkCounters {
    std::uint64_t keyDatagrams = 0;
    std::uint64_t ignored = 0;  // wrong size or signature
    std::uint64_t frames = 0;   // frames stepped
    std::uint64_t sent = 0;     // frame datagrams sent
};

// The figures of the progress line, handed to a frame watcher with each frame.
struct HostProgress {
    const char* phase = "";
    int game = 0;
    int frame = 0;  // frames of the game so far
    std::uint64_t score = 0;
    int ships = 0;
    int wave = 0;
    std::uint64_t keyDatagrams = 0;
    std::uint64_t ignored = 0;
    std::uint64_t framesStepped = 0;  // by the host since its start
};

// Sees every frame the host builds (the browser view). Called on the host's own thread,
// so it must return at once and never wait for anything.
class FrameWatcher {
public:
    virtual ~FrameWatcher() = default;
    virtual void frameBuilt(const FramePacket& packet, const HostProgress& progress,
                            const std::vector<GameRecord>& finishedGames) = 0;
};

// Runs the host until the game limit is reached and the peer has gone quiet, or until
// `stop` becomes non-zero (set from a signal handler). Returns the process exit code.
int runHost(const HostOptions& options, volatile std::sig_atomic_t& stop,
            FrameWatcher* watcher = nullptr);

}  // namespace host
