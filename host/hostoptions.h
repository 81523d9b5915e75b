// The simulated host's command-line options, their parser and the usage text.
#pragma once

#include <cstdint>
#include <string>

#include "linkfaults.h"

namespace host {

const double DEFAULT_FPS = 61.5;
const std::uint16_t DEFAULT_PORT = 1979;
const int DEFAULT_DISPLAY_DELAY = 1;
const int MAX_DISPLAY_DELAY = 4;

struct HostOptions {
    std::string address = "127.0.0.1";
    std::uint16_t port = DEFAULT_PORT;
    std::uint64_t seed = 1;
    bool lockstep = false;
    double fps = DEFAULT_FPS;
    int games = 0;   // 0: no limit
    int frames = 0;  // time limit per game; 0: none
    int ships = 3;
    int revision = 4;                          // the game program's revision, 4 or 2
    int displayDelay = DEFAULT_DISPLAY_DELAY;  // steps between completing a list and sending it
    bool quiet = false;
    std::string json;            // file for the JSON summary; empty: none
    std::string record;          // file for the recording of the link; empty: none
    std::uint16_t viewPort = 0;  // port of the browser view; 0: none
    std::string viewAddress = "127.0.0.1";
    FaultOptions faults;  // faults of the link made on purpose; none by default
    bool help = false;
};

// Parses the command line (argv[0] is the program). False with a message on a bad option.
bool parseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error);
std::string hostUsage();

}  // namespace host
