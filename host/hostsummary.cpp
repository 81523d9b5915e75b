// The summary of the games played, as text and as JSON.
#include "hostsummary.h"

#include <cinttypes>
#include <cstdio>

namespace host {

namespace {

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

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

std::string summaryText(const HostOptions& options, const std::vector<GameRecord>& games) {
    char line[512];
    std::snprintf(line, sizeof line,
                  "felshost summary: %zu game(s), seed %" PRIu64
                  ", %s, revision %d, display delay %d\n",
                  games.size(), options.seed, options.lockstep ? "lockstep" : "real time",
                  options.revision, options.displayDelay);
    std::string out = line;
    for (const GameRecord& g : games) {
        out += summaryLine(options.seed, g) + "\n";
    }
    return out;
}

std::string summaryJson(const HostOptions& options, const std::vector<GameRecord>& games) {
    std::string out = "{\n  \"seed\": " + std::to_string(options.seed) +
                      ",\n  \"lockstep\": " + (options.lockstep ? "true" : "false") +
                      ",\n  \"revision\": " + std::to_string(options.revision) +
                      ",\n  \"displayDelay\": " + std::to_string(options.displayDelay) +
                      ",\n  \"games\": [";
    for (std::size_t i = 0; i < games.size(); ++i) {
        const GameRecord& g = games[i];
        out += i == 0 ? "\n" : ",\n";
        out += "    {\"game\": " + std::to_string(g.number) +
               ", \"seed\": " + std::to_string(options.seed) +
               ", \"gameSeed\": " + std::to_string(g.seed) +
               ", \"score\": " + std::to_string(g.score) +
               ", \"frames\": " + std::to_string(g.frames) +
               ", \"shipsLost\": " + std::to_string(g.shipsLost) +
               ", \"waves\": " + std::to_string(g.waves) +
               ", \"saucersDestroyed\": " + std::to_string(g.saucersDestroyed) +
               ", \"asteroidsDestroyed\": " + std::to_string(g.asteroidsDestroyed) +
               ", \"shotsFired\": " + std::to_string(g.shotsFired) +
               ", \"hits\": " + std::to_string(g.hits) +
               ", \"hyperspaceJumps\": " + std::to_string(g.hyperspaceJumps) +
               ", \"ended\": " + jsonString(g.ended) + ", \"initials\": " + jsonString(g.initials) +
               "}";
    }
    out += games.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

}  // namespace host
