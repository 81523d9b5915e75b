// The play evaluation script as a process: short games in the arena and over UDP end up in its
// tables and its JSON with the same figures as the arena's own statistics, a game that fails is
// reported, not dropped, and --plot writes a picture.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "arenastats.h"
#include "test_files.h"

namespace {

using nlohmann::json;
using testfiles::readFile;

// An absolute tolerance, for means, differences and interval ends that the script and the arena's
// functions compute separately and that may differ in the last digits. Counts and the scores of
// two runs are compared exactly instead.
const double FIGURE_TOLERANCE = 1e-6;

// One finished run, read back from files after the process has ended. The exit code is the
// script's own, or 124 when `timeout` had to stop it.
struct ScriptResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    json report;  // discarded (not an object) when the script wrote no JSON
};

// The tag names the run's files in the temporary directory, so two runs at the same time need
// different tags; runs one after another may share one, because the results are in memory before
// this returns. The arguments go into the shell command unquoted, to be split into words there, so
// a caller must quote a path itself, as the plot test does.
ScriptResult runEvaluate(const std::string& tag, const std::string& arguments) {
    const std::string base = ::testing::TempDir() + "evaluate_test_" + tag;
    // A report left by an earlier run would pass for this one's if the script ended without
    // writing any. The other three files need no removal, since the shell's redirections empty
    // them.
    std::remove((base + ".json").c_str());
    // The closing echo makes the shell end with 0 whatever the script returned, so the script's
    // exit code travels through the .rc file and the check below fails just when the command
    // itself could not be carried out.
    const std::string command = "timeout 240 '" FELSEVALUATE_SCRIPT "' --build-dir '" FELS_BUILD_DIR
                                "' --no-build --json '" +
                                base + ".json' " + arguments + " >'" + base + ".out' 2>'" + base +
                                ".err'; echo $? >'" + base + ".rc'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    ScriptResult r;
    r.exitCode = std::atoi(readFile(base + ".rc").c_str());
    r.out = readFile(base + ".out");
    r.err = readFile(base + ".err");
    // The last argument turns exceptions off: empty or broken text gives a discarded value, for
    // which is_object() is false. The tests that use the report assert that before they index into
    // it.
    r.report = json::parse(readFile(base + ".json"), nullptr, false);
    return r;
}

// The scores of one player's finished games, in the order of the seeds.
std::vector<double> scoresOf(const json& report, const std::string& player) {
    std::vector<double> scores;
    // The report is const, so indexing adds no missing key, and looking one up is undefined
    // behaviour in this library. Call this with a checked report and a player that was in the run.
    for (const json& game : report["players"][player]["games"]) {
        // Failed games are left out, so the result can be shorter than the list of seeds, and its
        // positions then no longer match them.
        if (game["ok"].get<bool>()) {
            scores.push_back(game["score"].get<double>());
        }
    }
    return scores;
}

// A failed ASSERT leaves this helper but not the calling test; it is here to guard the two index
// accesses.
void expectInterval(const json& interval, double low, double high, const std::string& what) {
    ASSERT_TRUE(interval.is_array() && interval.size() == 2) << what << ": " << interval;
    EXPECT_NEAR(interval[0].get<double>(), low, FIGURE_TOLERANCE) << what;
    EXPECT_NEAR(interval[1].get<double>(), high, FIGURE_TOLERANCE) << what;
}

// The script's paired comparison of bot against baseline, checked against the arena's
// computation on the scores in the script's own rows.
void expectPaired(const json& report, int seeds) {
    const std::vector<double> bot = scoresOf(report, "bot");
    const std::vector<double> baseline = scoresOf(report, "baseline");
    // The comparison pairs scores by position. With one score per seed on both sides, entry i of
    // both lists belongs to the same seed; a single failed game would shift the pairs, so the
    // sizes are checked first.
    ASSERT_EQ(bot.size(), static_cast<std::size_t>(seeds));
    ASSERT_EQ(baseline.size(), static_cast<std::size_t>(seeds));
    const arena::Paired expected = arena::comparePaired(bot, baseline);
    const json& paired = report["paired"];
    ASSERT_TRUE(paired.is_object()) << report.dump(2);
    // The order matters: with the players swapped, the mean difference would change its sign, the
    // interval would be mirrored and the two win counts would trade places.
    EXPECT_EQ(paired["first"], "bot");
    EXPECT_EQ(paired["second"], "baseline");
    EXPECT_EQ(paired["count"].get<int>(), seeds);
    EXPECT_NEAR(paired["meanDifference"].get<double>(), expected.meanDifference, FIGURE_TOLERANCE);
    expectInterval(paired["ci95"], expected.ciLow, expected.ciHigh, "paired interval");
    EXPECT_EQ(paired["firstWins"].get<int>(), expected.firstWins);
    EXPECT_EQ(paired["secondWins"].get<int>(), expected.secondWins);
    EXPECT_EQ(paired["ties"].get<int>(), expected.ties);
}

// Two players on three seeds make six games, the 6/6 of the progress line checked at the end.
TEST(Evaluate, ArenaGamesOfTwoPlayersInTablesAndJson) {
    const ScriptResult r = runEvaluate("arena", "--seeds 1-3 --frames 300 --player bot,baseline");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(r.report.is_object()) << r.err;
    EXPECT_EQ(r.report["mode"], "arena");
    EXPECT_EQ(r.report["failed"].get<int>(), 0);
    EXPECT_EQ(r.report["interrupted"], false);

    for (const char* player : {"bot", "baseline"}) {
        const json& games = r.report["players"][player]["games"];
        ASSERT_EQ(games.size(), 3u) << player;
        for (const json& game : games) {
            EXPECT_TRUE(game["ok"].get<bool>()) << game;
            EXPECT_GE(game["frames"].get<int>(), 300) << "frames of play beyond the start delay";
            // The score at every traced frame of play, from 0 at the start to at most the end.
            const json& trace = game["scoreTrace"];
            // With two entries or more, front and back are different points of the game.
            ASSERT_GE(trace.size(), 2u) << game;
            EXPECT_EQ(trace.front().get<int>(), 0);
            EXPECT_LE(trace.back().get<int>(), game["score"].get<int>());
        }
        const json& aggregates = r.report["players"][player]["aggregates"];
        EXPECT_EQ(aggregates.size(), 7u) << "every column: " << aggregates;
        // The expected figures come from the script's own rows, so this checks how the script
        // aggregates, not how well the player played.
        const arena::Summary expected = arena::summarize(scoresOf(r.report, player));
        EXPECT_NEAR(aggregates["score"]["mean"].get<double>(), expected.mean, FIGURE_TOLERANCE);
        expectInterval(aggregates["score"]["ci95"], expected.ciLow, expected.ciHigh, player);
    }
    expectPaired(r.report, 3);

    EXPECT_NE(r.out.find("bot, arena (revision 4, display delay 1, 3 ships), 300 frames"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("baseline, arena"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("95 % confidence interval"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("paired on 3 seed(s): bot - baseline"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("felsarena: 6/6 games"), std::string::npos)
        << "the arena's progress " << r.err;
}

// The bot's lockstep games over UDP are the arena's games, so the script's own statistics for
// that path must give the arena's figures.
TEST(Evaluate, UdpGamesGiveTheArenasFigures) {
    const ScriptResult udp =
        runEvaluate("udp",
                    "--udp --seeds 1-2 --frames 300 --player bot,baseline --jobs 2 "
                    "--first-address 127.0.0.200");
    ASSERT_EQ(udp.exitCode, 0) << udp.err;
    ASSERT_TRUE(udp.report.is_object()) << udp.err;
    // The bot alone is enough here, since the baseline's scores are not compared between the two
    // paths. The separate tag keeps this run's files apart from those of the UDP run.
    const ScriptResult inArena = runEvaluate("udp_arena", "--seeds 1-2 --frames 300 --player bot");
    ASSERT_EQ(inArena.exitCode, 0) << inArena.err;
    ASSERT_TRUE(inArena.report.is_object()) << inArena.err;

    EXPECT_EQ(udp.report["mode"], "lockstep");
    EXPECT_EQ(udp.report["players"]["bot"]["program"], "felsbot");
    EXPECT_EQ(udp.report["players"]["baseline"]["program"], "felsbaseline");
    // Compared without a tolerance: the same seeds must give the very same scores in the same
    // order.
    EXPECT_EQ(scoresOf(udp.report, "bot"), scoresOf(inArena.report, "bot"));
    const json& arenaScore = inArena.report["players"]["bot"]["aggregates"]["score"];
    expectInterval(udp.report["players"]["bot"]["aggregates"]["score"]["ci95"],
                   arenaScore["ci95"][0].get<double>(), arenaScore["ci95"][1].get<double>(),
                   "the bot's interval over UDP");
    // Two players on two seeds also give the four finished games in the progress line below.
    expectPaired(udp.report, 2);

    EXPECT_NE(udp.out.find("bot (felsbot), lockstep over UDP"), std::string::npos) << udp.out;
    EXPECT_NE(udp.out.find("paired on 2 seed(s): bot - baseline"), std::string::npos) << udp.out;
    EXPECT_NE(udp.err.find("(4 done, 0 left)"), std::string::npos) << udp.err;
}

TEST(Evaluate, StuckGameIsReportedAsFailedOnBothPaths) {
    struct Case {
        const char* tag;
        const char* arguments;
    };
    // One second is far less than a 300-frame game takes, in wall or in virtual time.
    const Case cases[] = {
        {"stuck_arena", "--seeds 4 --frames 300 --player baseline --timeout 1"},
        {"stuck_udp",
         "--udp --seeds 4 --frames 300 --player baseline --timeout 1 --first-address 127.0.0.202"},
    };
    for (const Case& c : cases) {
        const ScriptResult r = runEvaluate(c.tag, c.arguments);
        // A failed game ends the script with 1, while a refused command line gives 2. The report
        // must be written all the same, with the failed game still in its row.
        EXPECT_EQ(r.exitCode, 1) << c.tag << ": " << r.err;
        EXPECT_NE(r.out.find("(1 failed)"), std::string::npos) << c.tag << ": " << r.out;
        EXPECT_NE(r.out.find("FAILED: "), std::string::npos) << c.tag << ": " << r.out;
        ASSERT_TRUE(r.report.is_object()) << c.tag << ": " << r.err;
        EXPECT_EQ(r.report["failed"].get<int>(), 1) << c.tag;
        EXPECT_EQ(r.report["players"]["baseline"]["games"][0]["ok"], false) << c.tag;
    }
}

TEST(Evaluate, PlotIsWrittenAsPng) {
    // The script runs under the system's python3 where the one in PATH lacks matplotlib.
    if (std::system("python3 -c 'import matplotlib' 2>/dev/null || "
                    "/usr/bin/python3 -c 'import matplotlib' 2>/dev/null") != 0) {
        GTEST_SKIP() << "matplotlib is not installed (Debian: python3-matplotlib)";
    }
    const std::string png = ::testing::TempDir() + "evaluate_test_plot.png";
    // A picture from an earlier run would otherwise satisfy the check of the signature.
    std::remove(png.c_str());
    const ScriptResult r =
        runEvaluate("plot", "--seeds 1-2 --frames 300 --player bot,baseline --plot '" + png + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string picture = readFile(png);
    // The eight bytes that open a PNG file. None of them is zero, so building the string from the
    // literal keeps them all.
    const std::string signature = "\x89PNG\r\n\x1a\n";
    // A file that is empty or too short gives a shorter piece here, which compares unequal instead
    // of throwing.
    EXPECT_EQ(picture.substr(0, signature.size()), signature) << "not a PNG: " << png;
    EXPECT_NE(r.err.find("wrote " + png), std::string::npos) << r.err;
}

TEST(Evaluate, BadCommandLineIsOneLine) {
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"--player nobody", "felsarena: unknown player 'nobody'"},  // the arena checks names
        {"--udp --player pilot", "--udp plays bot and baseline only"},
        {"--player bot,bot", "two different ones"},
        {"--seeds 3-1", "empty seed range '3-1'"},
        {"--first-address 127.0.0.9", "--first-address is for --udp"},
        {"--plot play.txt", "--plot play.txt: the picture's name ends in one of"},
        {"--scheduler http://127.0.0.1:9", "'http://127.0.0.1:9' is no Dask scheduler's address"},
        {"--scheduler no-such-file.json", "no scheduler file 'no-such-file.json'"},
    };
    // The checks in this loop are EXPECTs, so one wrong message does not hide the cases after it.
    for (const Case& c : cases) {
        const ScriptResult r = runEvaluate("usage", std::string("--frames 300 ") + c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.arguments << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
        // The reason and where the options are told, not pages of usage.
        EXPECT_NE(r.err.find("(tools/evaluate --help lists the options)\n"), std::string::npos)
            << c.arguments << ": " << r.err;
        EXPECT_EQ(r.err.find("Usage:"), std::string::npos) << c.arguments << ": " << r.err;
    }
}

}  // namespace
