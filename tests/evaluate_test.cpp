// The play evaluation script as a process: a short game of each player against the simulated
// host ends up in its table and its JSON, and a game that fails is reported, not dropped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "test_files.h"

namespace {

struct ScriptResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::string json;
};

using testfiles::readFile;

ScriptResult runEvaluate(const std::string& tag, const std::string& arguments) {
    const std::string base = ::testing::TempDir() + "evaluate_test_" + tag;
    std::remove((base + ".json").c_str());
    const std::string command = "timeout 120 '" FELSEVALUATE_SCRIPT "' --build-dir '" FELS_BUILD_DIR
                                "' --no-build --json '" +
                                base + ".json' " + arguments + " >'" + base + ".out' 2>'" + base +
                                ".err'; echo $? >'" + base + ".rc'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    ScriptResult r;
    r.exitCode = std::atoi(readFile(base + ".rc").c_str());
    r.out = readFile(base + ".out");
    r.err = readFile(base + ".err");
    r.json = readFile(base + ".json");
    return r;
}

int countMatches(const std::string& text, const std::regex& pattern) {
    return static_cast<int>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), {}));
}

TEST(Evaluate, ShortGameOfBothPlayersInTableAndJson) {
    const ScriptResult r =
        runEvaluate("both", "--seeds 1 --frames 300 --jobs 2 --first-address 127.0.0.200");
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // One finished game per player, each with its program and the host's figures.
    EXPECT_EQ(countMatches(r.json, std::regex("\"ok\": true")), 2) << r.json;
    EXPECT_EQ(countMatches(r.json, std::regex("\"failed\": 0")), 3) << r.json;
    for (const char* program : {"felsbot", "felsbaseline"}) {
        EXPECT_NE(r.json.find(std::string("\"program\": \"") + program + "\""), std::string::npos);
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.json, m, std::regex("\"frames\": (\\d+),\\s*\"shipsLost\"")))
        << r.json;
    EXPECT_GE(std::stoi(m[1]), 300) << "frames of play beyond the start delay";
    EXPECT_EQ(countMatches(r.json, std::regex("\"hyperspaceJumps\": \\d+")), 2);
    EXPECT_EQ(countMatches(r.json, std::regex("\"mean\": ")), 14) << "7 columns, 2 players";

    EXPECT_NE(r.out.find("bot (felsbot)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("baseline (felsbaseline)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("means, bot against baseline"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("(2 done, 0 left)"), std::string::npos) << r.err;
}

TEST(Evaluate, HungGameIsReportedAsFailed) {
    const ScriptResult r = runEvaluate(
        "hung", "--seeds 4 --frames 300 --player baseline --timeout 1 --first-address 127.0.0.202");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("FAILED: time-out"), std::string::npos) << r.out;
    EXPECT_NE(r.json.find("\"ok\": false"), std::string::npos) << r.json;
    EXPECT_NE(r.json.find("\"failed\": 1"), std::string::npos) << r.json;
}

}  // namespace
