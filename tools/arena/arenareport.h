// What the arena prints and writes at the end: each game's summary line, the table per
// player with its statistics, the paired comparison, and the JSON of it all.
#pragma once

#include <string>
#include <vector>

#include "arenagame.h"
#include "arenaoptions.h"

namespace arena {

// results: the finished games in any order; the report sorts them by player and seed.
std::string reportText(const ArenaOptions& options, std::vector<GameResult> results);
std::string reportJson(const ArenaOptions& options, std::vector<GameResult> results,
                       bool interrupted);

}  // namespace arena
