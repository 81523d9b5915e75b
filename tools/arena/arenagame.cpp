// One game in this process, and its result as JSON for the process that asked for it.
#include "arenagame.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "arenaplayers.h"
#include "hostoptions.h"
#include "hostsummary.h"
#include "virtuallink.h"

namespace arena {

namespace {

const double BASE_TIME_LIMIT = 600;     // virtual seconds outside play: attract, entry, table
const double SECONDS_PER_FRAME = 0.05;  // about six times the run loop's pace of play
const double NO_FRAME_LIMIT_SECONDS = 24 * 3600;

std::string playerError;
std::vector<double> turnMicroseconds;

TurnTimes turnTimesOf(std::vector<double> times) {
    TurnTimes t;
    t.count = static_cast<int>(times.size());
    if (times.empty()) {
        return t;
    }
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    t.median = times[n / 2];
    t.p99 = times[std::min(n - 1, n * 99 / 100)];
    t.worst = times.back();
    return t;
}

}  // namespace

void notePlayerError(const std::string& message) {
    if (playerError.empty()) {
        playerError = message;
    }
}

void noteTurnTime(double microseconds) {
    turnMicroseconds.push_back(microseconds);
}

double defaultTimeLimit(int frames) {
    return frames > 0 ? BASE_TIME_LIMIT + SECONDS_PER_FRAME * frames : NO_FRAME_LIMIT_SECONDS;
}

GameResult playGame(const GameSetup& setup) {
    GameResult result;
    withPlayer(setup.player, setup.pilotWeights, [&](InterfacePlayer& player) {
        result = playGame(setup, player);
        return 0;
    });
    return result;
}

GameResult playGame(const GameSetup& setup, InterfacePlayer& player) {
    host::HostOptions options;
    options.lockstep = true;
    options.seed = setup.seed;
    options.games = 1;
    options.frames = setup.frames;
    options.ships = setup.ships;
    options.revision = setup.revision;
    options.displayDelay = setup.displayDelay;
    options.quiet = true;

    VirtualLink link(options,
                     setup.timeLimit > 0 ? setup.timeLimit : defaultTimeLimit(setup.frames));
    link.traceScore(setup.traceFrames);
    link.install();
    char program[] = "felsarena";
    char address[] = "127.0.0.1";
    char count[] = "-n1";
    char* argv[] = {program, address, count, nullptr};
    playerError.clear();
    turnMicroseconds.clear();
    const int code = playOnCommandLine(player, 3, argv);
    link.uninstall();

    host::HostGame& game = link.exchange().game();
    game.interrupt();
    GameResult result;
    result.player = setup.player;
    result.seed = setup.seed;
    result.record = game.history.empty() ? game.record : game.history.back();
    result.scoreTrace = link.scoreTrace();
    result.virtualSeconds = link.now();
    result.turnTimes = turnTimesOf(turnMicroseconds);
    if (!link.stopReason().empty()) {
        result.error = link.stopReason();
    } else if (!playerError.empty()) {
        result.error = playerError;
    } else if (code != 0) {
        result.error = "the player ended with exit code " + std::to_string(code);
    } else if (!result.record.finished) {
        result.error = "the game did not finish";
    }
    result.failed = !result.error.empty();
    return result;
}

std::string resultToJson(const GameResult& r) {
    // The host's summary fields of the game, then the arena's own.
    nlohmann::ordered_json j = {{"player", r.player}};
    j.update(host::gameJson(r.seed, r.record));
    const nlohmann::ordered_json own = {
        {"failed", r.failed},
        {"error", r.error},
        {"virtualSeconds", r.virtualSeconds},
        {"scoreTrace", r.scoreTrace},
        {"turnTimes",
         {{"count", r.turnTimes.count},
          {"medianUs", r.turnTimes.median},
          {"p99Us", r.turnTimes.p99},
          {"worstUs", r.turnTimes.worst}}},
    };
    j.update(own);
    return j.dump();
}

bool resultFromJson(const std::string& text, GameResult& r) {
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("player")) {
        return false;
    }
    try {
        host::GameRecord& g = r.record;
        r.player = j.at("player").get<std::string>();
        r.seed = j.at("seed").get<std::uint64_t>();
        g.number = j.at("game").get<int>();
        g.seed = j.at("gameSeed").get<std::uint64_t>();
        g.score = j.at("score").get<std::uint64_t>();
        g.frames = j.at("frames").get<int>();
        g.shipsLost = j.at("shipsLost").get<int>();
        g.waves = j.at("waves").get<int>();
        g.saucersDestroyed = j.at("saucersDestroyed").get<int>();
        g.asteroidsDestroyed = j.at("asteroidsDestroyed").get<int>();
        g.shotsFired = j.at("shotsFired").get<int>();
        g.hits = j.at("hits").get<int>();
        g.hyperspaceJumps = j.at("hyperspaceJumps").get<int>();
        g.ended = j.at("ended").get<std::string>();
        g.initials = j.at("initials").get<std::string>();
        g.finished = !j.at("failed").get<bool>();
        r.failed = j.at("failed").get<bool>();
        r.error = j.at("error").get<std::string>();
        r.virtualSeconds = j.at("virtualSeconds").get<double>();
        r.scoreTrace = j.at("scoreTrace").get<std::vector<std::uint64_t>>();
        const nlohmann::json& t = j.at("turnTimes");
        r.turnTimes.count = t.at("count").get<int>();
        r.turnTimes.median = t.at("medianUs").get<double>();
        r.turnTimes.p99 = t.at("p99Us").get<double>();
        r.turnTimes.worst = t.at("worstUs").get<double>();
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    return true;
}

}  // namespace arena
