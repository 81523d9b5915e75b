// The summary of the games played, as text (one line per game) and as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "hostgame.h"
#include "hostoptions.h"

namespace host {

// One game's line: "game N: seed S, score ..., ended: ...[, initials 'ABC']", no line end.
std::string summaryLine(std::uint64_t seed, const GameRecord& game);
std::string summaryText(const HostOptions& options, const std::vector<GameRecord>& games);
std::string summaryJson(const HostOptions& options, const std::vector<GameRecord>& games);
// One game's fields as the JSON summary writes them, in its order.
nlohmann::ordered_json gameJson(std::uint64_t seed, const GameRecord& game);

}  // namespace host
