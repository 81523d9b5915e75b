// One run of games in a row in this process, and each game's result as JSON for the process
// that asked for it.
#include "arenagame.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "arenaplayers.h"
#include "arenarecord.h"
#include "hostoptions.h"
#include "hostsummary.h"
#include "virtuallink.h"

namespace arena {

namespace {

// Plays a run of games between a player and a host joined by a virtual link, and turns what the
// link, the host's records and the player's own reports say into one result per game. While the
// player runs, the note functions gather its errors, turn times and lock counts in the variables
// below, filed by the host's current game number. playGames clears these before each run and reads
// them after it, so a process can play only one run at a time. The JSON functions carry a finished
// result from one process to another, and their keys must agree.
const double BASE_TIME_LIMIT = 600;     // virtual seconds outside play: attract, entry, table
const double SECONDS_PER_FRAME = 0.05;  // about six times the run loop's pace of play
const double NO_FRAME_LIMIT_SECONDS = 24 * 3600;

// The first error noted in the current run; empty means none.
std::string playerError;
// The turns of each game of the run (index 0: game 1), told apart by the host's newest record.
std::vector<std::vector<double>> turnMicroseconds;
std::vector<LockTurns> lockTurns;  // per game of the run, as the turn times
// Borrowed from the link of the run in progress, and null outside playOnCommandLine, so it never
// outlives that link.
const host::HostGame* runningGame = nullptr;

// Takes the times by value because sorting would otherwise destroy the caller's order. For an even
// count the median is the upper of the two middle values: of 4 times, the one at index 2. Up to
// 100 times, p99 is the same as the worst; with 200 it is index 198.
TurnTimes turnTimesOf(std::vector<double> times) {
    TurnTimes t;
    t.count = static_cast<int>(times.size());
    if (times.empty()) {
        // Without turns only the count is set, and the other fields keep their defaults.
        return t;
    }
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    t.median = times[n / 2];
    t.p99 = times[std::min(n - 1, n * 99 / 100)];
    t.worst = times.back();
    return t;
}

// Why the run failed, or empty: the link's stop, the player's throw or exit code.
std::string runError(const VirtualLink& link, int code) {
    // The order sets which reason is reported when several apply: the link's stop comes before the
    // player's error, and a bare exit code is used only when nothing better is known.
    if (!link.stopReason().empty()) {
        return link.stopReason();
    }
    if (!playerError.empty()) {
        return playerError;
    }
    if (code != 0) {
        return "the player ended with exit code " + std::to_string(code);
    }
    return "";
}

}  // namespace

void notePlayerError(const std::string& message) {
    // Later errors are dropped, so the report names the first one.
    if (playerError.empty()) {
        playerError = message;
    }
}

void noteTurnTime(double microseconds) {
    // The attract screen before the first start counts to the first game.
    const int number = runningGame != nullptr ? std::max(1, runningGame->record.number) : 1;
    // The list grows on demand. If game 3 is the first to report after game 1, game 2 gets an
    // empty entry, and the index stays the game number minus 1.
    if (static_cast<int>(turnMicroseconds.size()) < number) {
        turnMicroseconds.resize(static_cast<std::size_t>(number));
    }
    turnMicroseconds[static_cast<std::size_t>(number - 1)].push_back(microseconds);
}

// Counts one turn per call, and a locked one as well if the flag is set. It finds the game in the
// same way as noteTurnTime, so both lists share their index.
void noteLock(bool locked) {
    const int number = runningGame != nullptr ? std::max(1, runningGame->record.number) : 1;
    if (static_cast<int>(lockTurns.size()) < number) {
        lockTurns.resize(static_cast<std::size_t>(number));
    }
    LockTurns& t = lockTurns[static_cast<std::size_t>(number - 1)];
    ++t.turns;
    t.locked += locked ? 1 : 0;
}

// The limit grows with the number of games: 2 games of 18000 frames get 2 * (600 + 900) = 3000
// virtual seconds. Fewer than one game counts as one. Without a frame limit the whole run gets 24
// hours, however many games it has.
double defaultTimeLimit(int frames, int games) {
    const int runs = std::max(1, games);
    return frames > 0 ? runs * (BASE_TIME_LIMIT + SECONDS_PER_FRAME * frames)
                      : NO_FRAME_LIMIT_SECONDS;
}

std::vector<GameResult> playGames(const GameSetup& setup) {
    std::vector<GameResult> results;
    // The results leave through the captured variable, because the callback itself returns just an
    // int.
    withPlayer(setup.player, setup.pilotWeights, [&](InterfacePlayer& player) {
        results = playGames(setup, player);
        return 0;
    });
    return results;
}

GameResult playGame(const GameSetup& setup) {
    return playGames(setup).front();
}

// The overload of playGames called here returns at least one result, so front() has something to
// return. If the setup asks for more games they are all played, and only the first is reported.
GameResult playGame(const GameSetup& setup, InterfacePlayer& player) {
    return playGames(setup, player).front();
}

namespace {

// Takes the number of games separately, since the caller has already raised it to at least 1,
// while setup.games may be lower.
host::HostOptions hostOptionsOf(const GameSetup& setup, int games) {
    host::HostOptions options;
    options.lockstep = !setup.realtime;
    options.faults = setup.faults;
    options.seed = setup.seed;
    options.games = games;
    options.frames = setup.frames;
    options.ships = setup.ships;
    options.revision = setup.revision;
    options.displayDelay = setup.displayDelay;
    options.quiet = true;
    return options;
}

// The index of the first game of the run that did not finish: the one the run stopped in.
std::size_t firstUnfinished(const host::HostGame& game) {
    std::size_t i = 0;
    while (i < game.history.size() && game.history[i].finished) {
        ++i;
    }
    return i;
}

// The `number`-th game of a run of `games` that ended with `error` (empty: none).
GameResult resultOf(const GameSetup& setup, const VirtualLink& link, int number, int games,
                    const std::string& error) {
    const host::HostGame& game = link.exchange().game();
    const std::size_t index = static_cast<std::size_t>(number - 1);
    // The last game also takes what belongs to the end of the run: the final clock reading and an
    // error that came after play.
    const bool last = number == games;
    GameResult result;
    result.player = setup.player;
    result.seed = setup.seed;
    if (index < game.history.size()) {
        result.record = game.history[index];
    } else {
        // A game the host has no record of still gets a result, so that the run returns as many
        // results as games were asked for.
        result.record.number = number;
        result.record.ended = "not started";
    }
    if (index < link.scoreTraces().size()) {
        result.scoreTrace = link.scoreTraces()[index];
    }
    // An earlier game takes its own entry in gameEnds. The last game, and one without an entry,
    // takes the link's present time.
    result.virtualSeconds =
        !last && index < link.gameEnds().size() ? link.gameEnds()[index] : link.now();
    if (index < turnMicroseconds.size()) {
        result.turnTimes = turnTimesOf(turnMicroseconds[index]);
    }
    result.faulty = setup.faults.any();
    if (result.faulty) {
        result.link = link.faultCountsOfGame(index, last);
    }
    result.hasLock = hasLock(setup.player);
    if (result.hasLock && index < lockTurns.size()) {
        result.lock = lockTurns[index];
    }
    if (!result.record.finished) {
        // The game the run stopped in carries the reason; those after it did not start.
        const bool stoppedHere = index == firstUnfinished(game);
        // If a run of 3 stops in game 2, game 1 has no error, game 2 carries the run's error or
        // the general text, and game 3 is told that an earlier game did not finish.
        result.error = !stoppedHere     ? "an earlier game of the run did not finish"
                       : !error.empty() ? error
                                        : "the game did not finish";
    } else if (last && !error.empty()) {
        // The last game was played to its end, but the run failed all the same, for example
        // through the player's exit code. The failure is charged to this game, as no later one
        // could carry it.
        result.error = error;
    }
    result.failed = !result.error.empty();
    return result;
}

}  // namespace

// Plays the run and collects its results. The order matters: the notes are cleared and the link
// installed before the player starts, and the results are read while the link still exists,
// because they come from its game, traces and counters.
std::vector<GameResult> playGames(const GameSetup& setup, InterfacePlayer& player) {
    const int games = std::max(1, setup.games);
    const host::HostOptions options = hostOptionsOf(setup, games);
    // Recording only writes what goes over the link: the games are the same without it.
    std::unique_ptr<RunRecorder> recorder;
    // Without a directory the recorder stays null, and the link is given that null pointer. It is
    // declared before the link and so destroyed after it.
    if (!setup.recordDir.empty()) {
        recorder.reset(new RunRecorder(setup.recordDir, setup.player, setup.seed, games));
        recorder->open();
    }
    VirtualLink link(options,
                     setup.timeLimit > 0 ? setup.timeLimit : defaultTimeLimit(setup.frames, games),
                     recorder.get());
    link.traceScore(setup.traceFrames);
    link.install();
    // The arguments are writable arrays because argv takes char pointers, not constant ones. For 3
    // games the player sees "-n3".
    char program[] = "felsarena";
    char address[] = "127.0.0.1";
    std::string count = "-n" + std::to_string(games);
    char* argv[] = {program, address, &count[0], nullptr};
    // Without clearing, times and errors of an earlier run in this process would be added to those
    // of this one, since both number their games from 1.
    playerError.clear();
    turnMicroseconds.clear();
    lockTurns.clear();
    // Must be set before the player starts; until then the notes would all be filed under game 1.
    runningGame = &link.exchange().game();
    const int code = playOnCommandLine(player, 3, argv);
    link.uninstall();
    runningGame = nullptr;

    // Comes before the results are read, so that they show the game as the interruption leaves it.
    link.exchange().game().interrupt();
    const std::string error = runError(link, code);
    if (recorder) {
        // Closed before the loop asks for each game's recording error, so that trouble met while
        // closing can still count.
        recorder->close();
    }
    std::vector<GameResult> results;
    for (int number = 1; number <= games; ++number) {
        results.push_back(resultOf(setup, link, number, games, error));
        GameResult& r = results.back();
        // A game asked to be recorded whose file could not be written has failed that much.
        if (recorder && !r.failed && !recorder->error(number).empty()) {
            // Set only if the game had not failed already, so a recording error never hides the
            // reason a game broke off.
            r.error = recorder->error(number);
            r.failed = true;
        }
    }
    return results;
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
    // The keys "link" and "lock" are written only when they apply. Their presence is itself the
    // flag that resultFromJson reads back, so an empty entry would change the meaning.
    if (r.faulty) {
        j["link"] = host::countersJson(r.link);
    }
    if (r.hasLock) {
        j["lock"] = {{"turns", r.lock.turns}, {"locked", r.lock.locked}};
    }
    return j.dump();
}

// Returns false for text that is not a JSON object, lacks a key or has a value of the wrong type.
// The fields are filled one by one, so after false r may be partly overwritten and should not be
// used.
bool resultFromJson(const std::string& text, GameResult& r) {
    // With exceptions switched off, malformed text gives a discarded value, which is not an object
    // and fails the check below.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("player")) {
        return false;
    }
    try {
        host::GameRecord& g = r.record;
        r.player = j.at("player").get<std::string>();
        // There are two seeds: "seed" is the one the run was set up with, "gameSeed" the one in
        // the game's own record.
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
        // There is no key for this read here; it is taken as the opposite of "failed".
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
        r.faulty = j.contains("link");
        if (r.faulty) {
            const nlohmann::json& l = j.at("link");
            host::FaultCounters& c = r.link;
            // Each counter is required once "link" is present: at() throws on a missing one, and
            // the whole result is refused.
            c.frames = l.at("frames").get<std::uint64_t>();
            c.dropped = l.at("dropped").get<std::uint64_t>();
            c.burstDropped = l.at("burstDropped").get<std::uint64_t>();
            c.stallDropped = l.at("stallDropped").get<std::uint64_t>();
            c.stalls = l.at("stalls").get<std::uint64_t>();
            c.duplicated = l.at("duplicated").get<std::uint64_t>();
            c.reordered = l.at("reordered").get<std::uint64_t>();
            c.delayed = l.at("delayed").get<std::uint64_t>();
            c.keys = l.at("keys").get<std::uint64_t>();
            c.keysDropped = l.at("keysDropped").get<std::uint64_t>();
            c.resent = l.at("resent").get<std::uint64_t>();
        }
        r.hasLock = j.contains("lock");
        if (r.hasLock) {
            r.lock.turns = j.at("lock").at("turns").get<int>();
            r.lock.locked = j.at("lock").at("locked").get<int>();
        }
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    return true;
}

}  // namespace arena
