// The summary of the games played, as text (one line per game) and as JSON.
#pragma once

#include <string>
#include <vector>

#include "hostgame.h"
#include "hostoptions.h"

namespace host {

// One game's line: "game N: seed S, score ..., ended: ...[, initials 'ABC']", no line end.
std::string summaryLine(std::uint64_t seed, const GameRecord& game);
std::string summaryText(const HostOptions& options, const std::vector<GameRecord>& games);
std::string summaryJson(const HostOptions& options, const std::vector<GameRecord>& games);

}  // namespace host
