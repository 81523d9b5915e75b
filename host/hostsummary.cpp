// The summary of the games played, as text and as JSON.
#include "hostsummary.h"

#include <cinttypes>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace host {

// Renders the records of the games twice from the same data, as text lines and as a JSON document.
// Both forms begin with the run's settings, add the link's faults and counters only when given a
// FaultCounters pointer, and then go through the games in the order of the vector. The seed beside
// each game is the run's option and so the same for all of them; a game's own generator state
// appears only in the JSON, as gameSeed.
std::string summaryLine(std::uint64_t seed, const GameRecord& g) {
    char line[512];
    std::snprintf(line, sizeof line,
                  "game %d: seed %" PRIu64 ", score %" PRIu64
                  ", frames %d, ships lost %d, waves %d, saucers destroyed %d, asteroids "
                  "destroyed %d, shots fired %d, hits %d, hyperspace jumps %d, ended: %s",
                  g.number, seed, g.score, g.frames, g.shipsLost, g.waves, g.saucersDestroyed,
                  g.asteroidsDestroyed, g.shotsFired, g.hits, g.hyperspaceJumps, g.ended.c_str());
    std::string out = line;
    return g.initials.empty() ? out : out + ", initials '" + g.initials + "'";
}

std::string summaryText(const HostOptions& options, const std::vector<GameRecord>& games,
                        const FaultCounters* link) {
    char line[512];
    std::snprintf(line, sizeof line,
                  "felshost summary: %zu game(s), seed %" PRIu64
                  ", %s, revision %d, display delay %d\n",
                  games.size(), options.seed, options.lockstep ? "lockstep" : "real time",
                  options.revision, options.displayDelay);
    std::string out = line;
    if (link != nullptr) {
        // The counters can be wanted without a configured fault, as in lockstep with a resend
        // time, so an empty fault text gets words of its own.
        const std::string faults = faultText(options.faults);
        out += "felshost link: " + (faults.empty() ? "no faults" : faults) + "; " +
               countersText(*link) + "\n";
    }
    for (const GameRecord& g : games) {
        out += summaryLine(options.seed, g) + "\n";
    }
    return out;
}

nlohmann::ordered_json gameJson(std::uint64_t seed, const GameRecord& g) {
    return {{"game", g.number},
            {"seed", seed},
            {"gameSeed", g.seed},
            {"score", g.score},
            {"frames", g.frames},
            {"shipsLost", g.shipsLost},
            {"waves", g.waves},
            {"saucersDestroyed", g.saucersDestroyed},
            {"asteroidsDestroyed", g.asteroidsDestroyed},
            {"shotsFired", g.shotsFired},
            {"hits", g.hits},
            {"hyperspaceJumps", g.hyperspaceJumps},
            {"ended", g.ended},
            {"initials", g.initials}};
}

std::string summaryJson(const HostOptions& options, const std::vector<GameRecord>& games,
                        const FaultCounters* link) {
    using Json = nlohmann::ordered_json;
    // An explicit array, so that a run without games gives [] and not null.
    Json list = Json::array();
    for (const GameRecord& g : games) {
        list.push_back(gameJson(options.seed, g));
    }
    Json summary = {{"seed", options.seed},
                    {"lockstep", options.lockstep},
                    {"revision", options.revision},
                    {"displayDelay", options.displayDelay}};
    if (link != nullptr) {
        summary["faults"] = faultJson(options.faults);
        summary["link"] = countersJson(*link);
    }
    summary["games"] = list;
    // With the replace handler, bytes that are not valid UTF-8 come out as the replacement
    // character; the default handler would throw and lose the summary.
    return summary.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace host
