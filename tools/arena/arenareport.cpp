// The arena's text report and JSON.
#include "arenareport.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "arenaplayers.h"
#include "arenastats.h"
#include "hostsummary.h"
#include "linkfaults.h"
#include "pilotsettings.h"

namespace arena {

namespace {

// One column of the statistics table. `format` has to hold exactly one floating-point conversion,
// because format() passes it a double, and its width of 10 matches the one the headings are
// printed with.
struct Column {
    const char* heading;
    double (*value)(const GameResult&);
    const char* format;
};

// A game without a shot counts as 0 instead of dividing by zero. The cast makes it a fraction: 30
// hits from 120 shots give 0.25.
double hitRatio(const GameResult& r) {
    return r.record.shotsFired > 0 ? static_cast<double>(r.record.hits) / r.record.shotsFired : 0;
}

// The table in reportText prints these in this order. The by-game figures look columns up by
// heading through columnNamed, so a heading changed here must be changed in those calls too.
const Column COLUMNS[] = {
    {"score", [](const GameResult& r) { return static_cast<double>(r.record.score); }, "%10.0f"},
    {"frames", [](const GameResult& r) { return static_cast<double>(r.record.frames); }, "%10.0f"},
    {"ships lost", [](const GameResult& r) { return double(r.record.shipsLost); }, "%10.2f"},
    {"waves", [](const GameResult& r) { return double(r.record.waves); }, "%10.1f"},
    {"saucers", [](const GameResult& r) { return double(r.record.saucersDestroyed); }, "%10.1f"},
    {"hit ratio", hitRatio, "%10.3f"},
    {"hyperspace", [](const GameResult& r) { return double(r.record.hyperspaceJumps); }, "%10.1f"},
};

std::string format(const char* f, double v) {
    char text[64];
    std::snprintf(text, sizeof text, f, v);
    return text;
}

// Orders by the players' order on the command line, then by seed, then by place in the run, so the
// report does not depend on the order in which the results came in.
void sortResults(const ArenaOptions& options, std::vector<GameResult>& results) {
    auto rank = [&](const std::string& player) {
        // The rank is the index in the player list; a name not in the list gets the list's size
        // and sorts last.
        return std::find(options.players.begin(), options.players.end(), player) -
               options.players.begin();
    };
    std::stable_sort(results.begin(), results.end(), [&](const GameResult& a, const GameResult& b) {
        if (rank(a.player) != rank(b.player)) {
            return rank(a.player) < rank(b.player);
        }
        return a.seed != b.seed ? a.seed < b.seed : a.record.number < b.record.number;
    });
}

// The pointers go into `results`, so the vector must outlive them and must not be sorted or
// resized while they are used. Both reports sort first and select afterwards.
std::vector<const GameResult*> gamesOf(const std::vector<GameResult>& results,
                                       const std::string& player, bool finishedOnly) {
    std::vector<const GameResult*> out;
    for (const GameResult& r : results) {
        if (r.player == player && (!finishedOnly || !r.failed)) {
            out.push_back(&r);
        }
    }
    return out;
}

std::vector<double> scores(const std::vector<const GameResult*>& games) {
    std::vector<double> out;
    for (const GameResult* r : games) {
        out.push_back(static_cast<double>(r->record.score));
    }
    return out;
}

// The two players' scores on the games both finished: the same seed and place in the run.
void pairedScores(const std::vector<GameResult>& results, const std::string& a,
                  const std::string& b, std::vector<double>& first, std::vector<double>& second) {
    using Key = std::pair<std::uint64_t, int>;
    // Indexes b's games by seed and place, then walks a's games and looks each one up. A game that
    // only one of them finished is left out on both sides, so `first[i]` and `second[i]` belong to
    // the same seed and place. If b failed in game 2 of seed 5, a's score there is not used.
    std::map<Key, double> scoreOfB;
    for (const GameResult* r : gamesOf(results, b, true)) {
        scoreOfB[Key(r->seed, r->record.number)] = static_cast<double>(r->record.score);
    }
    for (const GameResult* r : gamesOf(results, a, true)) {
        const auto it = scoreOfB.find(Key(r->seed, r->record.number));
        if (it != scoreOfB.end()) {
            first.push_back(static_cast<double>(r->record.score));
            second.push_back(it->second);
        }
    }
}

// Over games: the median of their medians, the highest 99th percentile, the worst turn.
TurnTimes overallTurnTimes(const std::vector<const GameResult*>& games) {
    TurnTimes t;
    std::vector<double> medians;
    // The results hold only each game's own figures, not the single turn times, so these are
    // combinations of those figures: the 99th percentile here is that of the slowest game, not one
    // over all turns. Medians of 100, 120 and 500 give 120, so one slow game does not shift it
    // much.
    for (const GameResult* r : games) {
        t.count += r->turnTimes.count;
        medians.push_back(r->turnTimes.median);
        t.p99 = std::max(t.p99, r->turnTimes.p99);
        t.worst = std::max(t.worst, r->turnTimes.worst);
    }
    t.median = summarize(medians).median;
    return t;
}

// Adds field by field; a counter added to FaultCounters needs its own line here, or it stays at
// its initial value in the text and the JSON.
host::FaultCounters linkTotal(const std::vector<const GameResult*>& games) {
    host::FaultCounters total;
    for (const GameResult* r : games) {
        const host::FaultCounters& c = r->link;
        total.frames += c.frames;
        total.dropped += c.dropped;
        total.burstDropped += c.burstDropped;
        total.stallDropped += c.stallDropped;
        total.stalls += c.stalls;
        total.duplicated += c.duplicated;
        total.reordered += c.reordered;
        total.delayed += c.delayed;
        total.keys += c.keys;
        total.keysDropped += c.keysDropped;
        total.resent += c.resent;
    }
    return total;
}

// Sums the turns before any share is taken, so long games weigh more: 10 of 100 and 900 of 900
// give 910 of 1000, or 91 %, where the mean of the two shares would be 55 %.
LockTurns lockTotal(const std::vector<const GameResult*>& games) {
    LockTurns total;
    for (const GameResult* r : games) {
        total.turns += r->lock.turns;
        total.locked += r->lock.locked;
    }
    return total;
}

// `ci95` becomes an array of two numbers, low then high; the other figures are single numbers.
nlohmann::json summaryJson(const Summary& s) {
    return {{"count", s.count}, {"mean", s.mean}, {"median", s.median},         {"sd", s.sd},
            {"min", s.min},     {"max", s.max},   {"ci95", {s.ciLow, s.ciHigh}}};
}

// The finished games that were the `number`-th of their run.
std::vector<const GameResult*> gamesNumbered(const std::vector<const GameResult*>& games,
                                             int number) {
    // Selects by the number in the record, not by position, so a failed game that was filtered out
    // does not shift the later games of its run.
    std::vector<const GameResult*> out;
    for (const GameResult* r : games) {
        if (r->record.number == number) {
            out.push_back(r);
        }
    }
    return out;
}

Summary columnSummary(const std::vector<const GameResult*>& games, const Column& column) {
    std::vector<double> values;
    for (const GameResult* r : games) {
        values.push_back(column.value(*r));
    }
    return summarize(values);
}

// An unknown heading falls back to the first column, the score, without any message, so a mistyped
// name would show scores under another label.
const Column& columnNamed(const char* heading) {
    for (const Column& c : COLUMNS) {
        if (std::string(c.heading) == heading) {
            return c;
        }
    }
    return COLUMNS[0];
}

// Games in a row: each place in the run over the seeds, so a decline after the first shows.
std::string byGameText(const std::vector<const GameResult*>& games, int gamesPerSeed) {
    std::string out =
        "game of the run:   count      score    ci95 lo    ci95 hi ships lost"
        "      waves  hit ratio\n";
    char line[256];
    // Goes by the number of games asked for, so a place that no run finished still gets its row,
    // made from an empty list.
    for (int number = 1; number <= gamesPerSeed; ++number) {
        const std::vector<const GameResult*> these = gamesNumbered(games, number);
        const Summary score = columnSummary(these, columnNamed("score"));
        std::snprintf(line, sizeof line,
                      "game %-12d %7d %10.0f %10.0f %10.0f %10.2f %10.1f %10.3f\n", number,
                      score.count, score.mean, score.ciLow, score.ciHigh,
                      columnSummary(these, columnNamed("ships lost")).mean,
                      columnSummary(these, columnNamed("waves")).mean,
                      columnSummary(these, columnNamed("hit ratio")).mean);
        out += line;
    }
    return out;
}

// Groups the games as byGameText does, but gives full summaries, and only for the score and the
// ships lost.
nlohmann::json byGameJson(const std::vector<const GameResult*>& games, int gamesPerSeed) {
    nlohmann::json out = nlohmann::json::array();
    for (int number = 1; number <= gamesPerSeed; ++number) {
        const std::vector<const GameResult*> these = gamesNumbered(games, number);
        out.push_back(
            {{"game", number},
             {"score", summaryJson(columnSummary(these, columnNamed("score")))},
             {"shipsLost", summaryJson(columnSummary(these, columnNamed("ships lost")))}});
    }
    return out;
}

}  // namespace

// Takes the results by value because it sorts them. The first part lists every game with the
// failed ones marked; all figures after it use finished games only, since a failed game's record
// stops where the game broke off.
std::string reportText(const ArenaOptions& options, std::vector<GameResult> results) {
    sortResults(options, results);
    std::string out;
    char line[512];
    for (const std::string& player : options.players) {
        const std::vector<const GameResult*> games = gamesOf(results, player, false);
        const std::string faults = host::faultText(options.faults);
        // The strings built inside the call live until the call is over, so their c_str() pointers
        // are good for snprintf but must not be kept beyond it.
        std::snprintf(line, sizeof line,
                      "felsarena summary: %s, %zu game(s)%s, %s, revision %d, display "
                      "delay %d, %d frames%s\n",
                      player.c_str(), games.size(),
                      options.games > 1
                          ? (", " + std::to_string(options.games) + " in a row per seed").c_str()
                          : "",
                      options.realtime ? "real time" : "lockstep", options.revision,
                      options.displayDelay, options.frames,
                      faults.empty() ? "" : (", faults: " + faults).c_str());
        out += line;
        for (const GameResult* r : games) {
            out += host::summaryLine(r->seed, r->record);
            // Ends the line that summaryLine began, with the reason added for a failed game.
            out += r->failed ? ", FAILED: " + r->error + "\n" : "\n";
        }
    }
    for (const std::string& player : options.players) {
        const std::vector<const GameResult*> games = gamesOf(results, player, true);
        // Failed games are those in the full selection that are not in the finished one.
        const std::size_t failed = gamesOf(results, player, false).size() - games.size();
        // The empty string padded to 8 leaves the corner above the row names blank, in the width
        // the rows below use for theirs.
        std::snprintf(line, sizeof line, "\n%s: %zu game(s)%s\n%-8s", player.c_str(), games.size(),
                      failed > 0 ? (", " + std::to_string(failed) + " failed").c_str() : "", "");
        out += line;
        for (const Column& c : COLUMNS) {
            std::snprintf(line, sizeof line, " %10s", c.heading);
            out += line;
        }
        out += "\n";
        // These names and the `values` array below go together by index: a row added or moved must
        // change in both, and in the loop's bound of 7.
        const char* rows[] = {"mean", "median", "sd", "min", "max", "ci95 lo", "ci95 hi"};
        // Worked out once per column up front, because the table is printed by rows while a
        // summary covers a whole column.
        std::vector<Summary> summaries;
        for (const Column& c : COLUMNS) {
            summaries.push_back(columnSummary(games, c));
        }
        for (int row = 0; row < 7; ++row) {
            std::snprintf(line, sizeof line, "%-8s", rows[row]);
            out += line;
            for (std::size_t i = 0; i < summaries.size(); ++i) {
                const Summary& s = summaries[i];
                const double values[] = {s.mean, s.median, s.sd, s.min, s.max, s.ciLow, s.ciHigh};
                out += " " + format(COLUMNS[i].format, values[row]);
            }
            out += "\n";
        }
        if (options.games > 1) {
            out += byGameText(games, options.games);
        }
    }
    for (const std::string& player : options.players) {
        const std::vector<const GameResult*> games = gamesOf(results, player, true);
        // Asks whether faults were set for the run, not whether any struck, so the line also
        // appears when its counts are zero.
        if (options.faults.any()) {
            out += "\n" + player + "'s link: " + host::countersText(linkTotal(games)) + "\n";
        }
        if (hasLock(player)) {
            const LockTurns lock = lockTotal(games);
            // The blank line before this block comes from the link line when there is one;
            // otherwise it is added here. Without any turn of play the share is given as 0 instead
            // of dividing by zero.
            std::snprintf(line, sizeof line,
                          "%s%s's lock on the game's generator: held after %.1f %% of its %d "
                          "turns of play\n",
                          options.faults.any() ? "" : "\n", player.c_str(),
                          lock.turns > 0 ? 100.0 * lock.locked / lock.turns : 0.0, lock.turns);
            out += line;
        }
    }
    for (const std::string& player : options.players) {
        const TurnTimes t = overallTurnTimes(gamesOf(results, player, true));
        std::snprintf(line, sizeof line,
                      "%s's turns (real clock, %d in all): median of the games' medians %.1f us, "
                      "highest 99th percentile %.1f us, worst %.1f us\n",
                      player.c_str(), t.count, t.median, t.p99, t.worst);
        // `player` is a reference into the list, so comparing addresses finds the first entry, the
        // only one with a blank line before it. It would fail if the loop copied the names.
        out += (&player == &options.players.front() ? "\n" : "") + std::string(line);
    }
    if (options.players.size() == 2) {
        std::vector<double> first;
        std::vector<double> second;
        // The order of the arguments sets the sign: the line below names the difference as first
        // player minus second.
        pairedScores(results, options.players[0], options.players[1], first, second);
        const Paired p = comparePaired(first, second);
        // Stays in place for no pair or a single one, where a spread cannot be estimated.
        char interval[96] = "too few for an interval";
        if (p.count > 1) {
            std::snprintf(interval, sizeof interval, "95 %% interval %.0f to %.0f", p.ciLow,
                          p.ciHigh);
        }
        // With one game per seed every pair is a seed, hence "seed(s)"; with several in a row a
        // pair is one game of a seed's run.
        std::snprintf(line, sizeof line,
                      "\n%s - %s on %d common %s: mean difference %.0f points, %s; games won: %s "
                      "%d, %s %d, ties %d\n",
                      options.players[0].c_str(), options.players[1].c_str(), p.count,
                      options.games > 1 ? "game(s)" : "seed(s)", p.meanDifference, interval,
                      options.players[0].c_str(), p.firstWins, options.players[1].c_str(),
                      p.secondWins, p.ties);
        out += line;
    }
    return out;
}

std::string reportJson(const ArenaOptions& options, std::vector<GameResult> results,
                       bool interrupted) {
    sortResults(options, results);
    nlohmann::json games = nlohmann::json::array();
    for (const GameResult& r : results) {
        // Goes through resultToJson and back, so a game has the same fields here as in its
        // one-line form, and a field added there appears here without further work.
        games.push_back(nlohmann::json::parse(resultToJson(r)));
    }
    nlohmann::json players = nlohmann::json::object();
    for (const std::string& player : options.players) {
        const std::vector<const GameResult*> finished = gamesOf(results, player, true);
        // `games` counts the failed ones too, while `score` covers only the finished ones, so the
        // score's count can be smaller than `games`.
        players[player] = {
            {"games", gamesOf(results, player, false).size()},
            {"failed", gamesOf(results, player, false).size() - finished.size()},
            {"score", summaryJson(summarize(scores(finished)))},
        };
        // Keys that do not apply are left out rather than written empty: `byGame` needs several
        // games in a row, `link` needs faults and `lock` a player with one. Readers have to test
        // for them.
        if (options.games > 1) {
            players[player]["byGame"] = byGameJson(finished, options.games);
        }
        const TurnTimes t = overallTurnTimes(finished);
        players[player]["turnTimes"] = {
            {"count", t.count}, {"medianUs", t.median}, {"p99Us", t.p99}, {"worstUs", t.worst}};
        if (options.faults.any()) {
            players[player]["link"] = host::countersJson(linkTotal(finished));
        }
        if (hasLock(player)) {
            const LockTurns lock = lockTotal(finished);
            // `share` is a fraction from 0 to 1, where the text report prints the same ratio in
            // percent.
            players[player]["lock"] = {
                {"turns", lock.turns},
                {"locked", lock.locked},
                {"share", lock.turns > 0 ? static_cast<double>(lock.locked) / lock.turns : 0.0}};
        }
    }
    // The setup as asked for. After an interrupted run `games` may hold fewer entries than the
    // players, seeds and games per seed would give, which `interrupted` lets a reader tell.
    nlohmann::json j = {
        {"players", options.players},
        {"seeds", options.seeds},
        {"frames", options.frames},
        {"gamesPerSeed", options.games},
        {"ships", options.ships},
        {"revision", options.revision},
        {"displayDelay", options.displayDelay},
        {"lockstep", !options.realtime},
        {"traceFrames", DEFAULT_TRACE_FRAMES},
        {"interrupted", interrupted},
        {"games", games},
        {"statistics", players},
    };
    if (options.faults.any()) {
        j["faults"] = host::faultJson(options.faults);
    }
    for (const std::string& player : options.players) {
        if (hasSettings(player)) {
            // Every setting the games were played with, changed or not.
            nlohmann::json settings = nlohmann::json::object();
            pilot::PlanWeights weights = options.pilotWeights;
            // Walks the settings' own list, so a setting added there is written here by name
            // without a change to this loop.
            for (const pilot::SettingInfo& s : pilot::Settings()) {
                settings[s.name] = s.field(weights);
            }
            j["settings"] = settings;
        }
    }
    if (options.players.size() == 2) {
        std::vector<double> first;
        std::vector<double> second;
        pairedScores(results, options.players[0], options.players[1], first, second);
        const Paired p = comparePaired(first, second);
        // Written even with fewer than two pairs, and then with the interval's numbers as
        // comparePaired left them; the text report puts words in their place. A reader should look
        // at `count` before using `ci95`.
        j["paired"] = {{"first", options.players[0]},
                       {"second", options.players[1]},
                       {"count", p.count},
                       {"meanDifference", p.meanDifference},
                       {"ci95", {p.ciLow, p.ciHigh}},
                       {"firstWins", p.firstWins},
                       {"secondWins", p.secondWins},
                       {"ties", p.ties}};
    }
    return j.dump(2) + "\n";
}

}  // namespace arena
