// Runs the arena's games, each seed's run of games (one or more in a row) in a process of its
// own, a number at a time, with progress on standard error.
#pragma once

#include <csignal>
#include <vector>

#include "arenagame.h"
#include "arenaoptions.h"

namespace arena {

// Plays every player on every seed. Stops early, keeping the finished games, when `stop`
// becomes non-zero (set from a signal handler); `interrupted` then tells so.
std::vector<GameResult> runGames(const ArenaOptions& options, volatile std::sig_atomic_t& stop,
                                 bool& interrupted);

}  // namespace arena
