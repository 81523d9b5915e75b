// The summary of the games played, as text (one line per game) and as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "hostgame.h"
#include "hostoptions.h"
#include "linkfaults.h"

namespace host {

// One game's line: "game N: seed S, score ..., ended: ...[, initials 'ABC']", no line end.
std::string summaryLine(std::uint64_t seed, const GameRecord& game);
// link: what the link's faults did, shown when not null (a run with faults or resends).
std::string summaryText(const HostOptions& options, const std::vector<GameRecord>& games,
                        const FaultCounters* link = nullptr);
std::string summaryJson(const HostOptions& options, const std::vector<GameRecord>& games,
                        const FaultCounters* link = nullptr);
// One game's fields as the JSON summary writes them, in its order.
nlohmann::ordered_json gameJson(std::uint64_t seed, const GameRecord& game);

}  // namespace host
