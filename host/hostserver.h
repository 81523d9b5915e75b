// The simulated host's run: command-line options, the two clocks (real time and
// lockstep), the frame datagrams, progress lines and the summary of the games played.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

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
    std::string json;    // file for the JSON summary; empty: none
    std::string record;  // file for the recording of the link; empty: none
    bool help = false;
};

// Parses the command line (argv[0] is the program). False with a message on a bad option.
bool parseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error);
std::string hostUsage();

// The summary of the games, as text and as JSON.
std::string summaryText(const HostOptions& options, const std::vector<GameRecord>& games);
std::string summaryJson(const HostOptions& options, const std::vector<GameRecord>& games);

// True when the datagram is a key datagram: 8 bytes starting with the signature.
bool isKeyDatagram(const std::uint8_t* bytes, long length);

// Counters of the link, for the progress line.
struct LinkCounters {
    std::uint64_t keyDatagrams = 0;
    std::uint64_t ignored = 0;  // wrong size or signature
    std::uint64_t frames = 0;   // frames stepped
    std::uint64_t sent = 0;     // frame datagrams sent
};

// Runs the host until the game limit is reached and the peer has gone quiet, or until
// `stop` becomes non-zero (set from a signal handler). Returns the process exit code.
int runHost(const HostOptions& options, volatile std::sig_atomic_t& stop);

}  // namespace host
