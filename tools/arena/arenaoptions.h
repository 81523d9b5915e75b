// felsarena's command line: players, seeds, the host's options, jobs and output.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "linkfaults.h"
#include "pilotplan.h"

namespace arena {

struct ArenaOptions {
    std::vector<std::string> players = {"bot"};
    bool playersGiven = false;         // --player was given, not the default taken
    std::vector<std::uint64_t> seeds;  // default 1-10
    int frames = 18000;
    int games = 1;  // games in a row per seed, one host and one player
    int ships = 3;
    int revision = 4;
    int displayDelay = 1;
    int jobs = 0;          // 0: one per core
    double timeLimit = 0;  // virtual seconds per game; 0: worked out from the frames
    std::string json;
    std::string playerOutput;  // folder for each game's standard output; empty: discarded
    std::string record;        // folder for a recording of each game; empty: none
    bool quiet = false;
    bool help = false;
    bool listSettings = false;
    // --set and --settings in the order given: the text, and whether it names a file.
    std::vector<std::pair<std::string, bool>> settingSources;
    pilot::PlanWeights pilotWeights;  // the defaults changed by the sources above
    bool realtime = false;            // the host's real-time clock instead of lockstep
    host::FaultOptions faults;        // faults of the virtual link; none by default
};

// "1-100,200": ascending ranges and single seeds, in the order given; false on a malformed
// or empty list.
bool parseSeedList(const std::string& text, std::vector<std::uint64_t>& seeds);

// False with a one-line message on a bad command line.
bool parseArenaOptions(int argc, const char* const* argv, ArenaOptions& options,
                       std::string& error);
std::string arenaUsage();
// Reads the settings of --set and --settings into `pilotWeights`; false with a one-line
// message naming the setting, the file or the player that takes none.
bool applyPilotSettings(ArenaOptions& options, std::string& error);

}  // namespace arena
