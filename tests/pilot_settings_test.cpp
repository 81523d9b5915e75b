// The pilot's settings: the table reaches the plan's weights, values are checked, and the
// arena's and felspilot's command lines take them (or refuse them before any game), while the
// defaults play the games the pilot played before it had settings.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "pilotsettings.h"
#include "test_files.h"

namespace {

using testfiles::readFile;

// What a finished shell command left behind. The code stays -1 when there is no normal exit status
// to report.
struct CommandResult {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the command through the shell with both output streams sent to files named after the tag,
// then reads them back. A second call with the same tag overwrites those files. The redirections
// bind to the last command of the string only, so a caller with several commands must wrap them in
// parentheses.
CommandResult runCommand(const std::string& tag, const std::string& command) {
    const std::string base = ::testing::TempDir() + "pilot_settings_test_" + tag;
    const int status = std::system((command + " >'" + base + ".out' 2>'" + base + ".err'").c_str());
    CommandResult r;
    // The exit status can be taken out only after a normal exit. When the shell could not be
    // started or died of a signal, -1 matches none of the codes the tests expect.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(base + ".out");
    r.err = readFile(base + ".err");
    return r;
}

// The stream is a temporary that closes at the end of its statement, so the whole text is on disk
// before a program is given the path.
std::string writeFile(const std::string& tag, const std::string& text) {
    const std::string path = ::testing::TempDir() + "pilot_settings_test_" + tag + ".settings";
    std::ofstream(path) << text;
    return path;
}

// The scores of the arena's pilot games by seed, from its JSON.
std::vector<int> arenaScores(const std::string& tag, const std::string& arguments) {
    const std::string json = ::testing::TempDir() + "pilot_settings_test_" + tag + ".json";
    // A report left by an earlier run must not pass for this one's: if the arena writes nothing,
    // the read finds no old scores.
    std::remove(json.c_str());
    const CommandResult r = runCommand(
        tag, "'" FELSARENA_BINARY "' --quiet --player pilot --json '" + json + "' " + arguments);
    // An EXPECT, as gtest's ASSERT macros work only in functions that return void. After a failed
    // run the function goes on and returns whatever scores it can read.
    EXPECT_EQ(r.code, 0) << arguments << ": " << r.err;
    std::vector<int> scores;
    // With exceptions turned off, malformed text gives a discarded value instead of a throw. That
    // is not an object, so the caller gets an empty list.
    const nlohmann::json report = nlohmann::json::parse(readFile(json), nullptr, false);
    if (report.is_object()) {
        for (const nlohmann::json& game : report["games"]) {
            scores.push_back(game["score"].get<int>());
        }
    }
    return scores;
}

TEST(PilotSettings, TheTableReachesEveryWeightOnceWithinItsRange) {
    std::set<std::string> names;
    // Addresses of fields inside the one object w below. Two table entries that lead to the same
    // field give the same address, and the second insert reports false.
    std::set<const int*> fields;
    pilot::PlanWeights w;
    for (const pilot::SettingInfo& s : pilot::Settings()) {
        EXPECT_TRUE(names.insert(s.name).second) << "twice: " << s.name;
        EXPECT_TRUE(fields.insert(&s.field(w)).second) << "shares a field: " << s.name;
        EXPECT_LE(s.low, pilot::SettingDefault(s)) << s.name;
        EXPECT_GE(s.high, pilot::SettingDefault(s)) << s.name;
        EXPECT_LT(s.low, s.high) << s.name;
        EXPECT_STRNE(s.meaning, "") << s.name;
    }
    // Every int of PlanWeights has a name: the struct is all ints, the size bonus of the two
    // unused size codes aside.
    const std::size_t unusedSizeCodes = 2;
    // An int added to PlanWeights without a table entry makes the right side one larger and fails
    // here. So does a table entry removed while its field stays.
    EXPECT_EQ(fields.size() + unusedSizeCodes, sizeof(pilot::PlanWeights) / sizeof(int));
}

TEST(PilotSettings, ValuesAreCheckedAndTheErrorNamesTheSetting) {
    struct Case {
        const char* list;
        const char* error;  // empty: taken
    } const cases[] = {
        {"threat=250", ""},
        {"threat = 250 ,flightPercent=-100", ""},
        {"waitDirection=-1", ""},
        {"threat=1000", ""},
        {"threat=1001", "setting threat: 1001 is outside its range 0..1000"},
        {"flightPercent=-101", "setting flightPercent: -101 is outside its range -100..100"},
        {"threat=2.5", "setting threat: '2.5' is not a whole number"},
        {"threat=", "setting threat: '' is not a whole number"},
        {"threat=12abc", "setting threat: '12abc' is not a whole number"},
        {"threat=99999999999999999999", "setting threat: '99999999999999999999' is not a whole"},
        {"Threat=1", "unknown setting 'Threat'"},
        {"threat", "bad setting 'threat' (NAME=VALUE)"},
        {"threat=1,", "bad setting '' (NAME=VALUE)"},
    };
    // Weights and error text start fresh for each case, so no case sees what an earlier one left.
    // The ranges are tried on both sides of their ends: 1000 is taken and 1001 refused, -100 is
    // taken and -101 refused. A trailing comma counts as one more, empty setting.
    for (const Case& c : cases) {
        pilot::PlanWeights w;
        std::string error;
        const bool ok = pilot::ApplySettingList(w, c.list, error);
        EXPECT_EQ(ok, std::string(c.error).empty()) << c.list << ": " << error;
        // The expected text has to stand at the very start but may be shorter than the message.
        // For the accepted cases it is empty and matches anything, so the check of ok above
        // decides those.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.list << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
    pilot::PlanWeights w;
    std::string error;
    ASSERT_TRUE(pilot::ApplySettingList(w, "sizeBonusMedium=7,homeX=100", error)) << error;
    EXPECT_EQ(w.sizeBonus[rules::SIZE_MEDIUM], 7);
    EXPECT_EQ(w.homeX, 100);
}

TEST(PilotSettings, FilesTakeCommentsAndNameTheLineOfAnError) {
    pilot::PlanWeights w;
    std::string error;
    // Covers a line that is only a comment, an empty line, a comment after a value, spaces around
    // the equals sign and an indented line.
    const std::string good = writeFile("good", "# tuned\n\nthreat = 300  # was 400\n  homeY=10\n");
    ASSERT_TRUE(pilot::ApplySettingsFile(w, good, error)) << error;
    EXPECT_EQ(w.threat, 300);
    EXPECT_EQ(w.homeY, 10);

    const std::string bad = writeFile("bad", "threat = 300\nreversal = 61\n");
    EXPECT_FALSE(pilot::ApplySettingsFile(w, bad, error));
    EXPECT_EQ(error, bad + " line 2: setting reversal: 61 is outside its range 0..60");
    EXPECT_FALSE(pilot::ApplySettingsFile(w, bad + ".missing", error));
    EXPECT_EQ(error, "cannot read settings file " + bad + ".missing");
}

TEST(PilotSettings, ArenaListsTheSettingsOneALine) {
    const CommandResult r =
        runCommand("list", "'" FELSARENA_BINARY "' --player pilot --list-settings");
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    for (const pilot::SettingInfo& s : pilot::Settings()) {
        // The output is read in step with the table, so the listing must keep the table's order as
        // well as its contents.
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream fields(line);
        std::string name, range;
        int value = 0;
        // Splits at blanks, so the range must be printed as one word, such as 0..1000. The meaning
        // holds blanks itself and is searched for in the whole line instead.
        fields >> name >> value >> range;
        EXPECT_EQ(name, s.name);
        EXPECT_EQ(value, pilot::SettingDefault(s)) << s.name;
        EXPECT_EQ(range, std::to_string(s.low) + ".." + std::to_string(s.high));
        EXPECT_NE(line.find(s.meaning), std::string::npos) << line;
    }
    EXPECT_FALSE(std::getline(lines, line)) << "one line a setting: " << line;
    // Only the pilot has settings: without a player named they are its.
    const CommandResult alone = runCommand("list_alone", "'" FELSARENA_BINARY "' --list-settings");
    EXPECT_EQ(alone.code, 0) << alone.err;
    EXPECT_EQ(alone.out, r.out);
}

TEST(PilotSettings, ArenaRefusesBadSettingsBeforeAnyGame) {
    const std::string file = writeFile("refused", "threat = 300\nbogus = 1\n");
    struct Case {
        std::string arguments;
        std::string message;
    } const cases[] = {
        {"--player pilot --set nope=1", "felsarena: unknown setting 'nope'"},
        {"--player pilot --set threat=x", "felsarena: setting threat: 'x' is not a whole number"},
        {"--player pilot --set threat=-1", "felsarena: setting threat: -1 is outside its range"},
        {"--player pilot --settings '" + file + "'",
         "felsarena: " + file + " line 2: unknown setting 'bogus'"},
        {"--player pilot --settings /nonexistent", "felsarena: cannot read settings file"},
        {"--player bot --set threat=1", "felsarena: the player bot has no settings"},
        {"--player bot --list-settings", "felsarena: the player bot has no settings"},
    };
    // Each run also asks for a hundred seeds, so there are games to play if the settings were let
    // through. Exit code 2 with nothing on standard output shows the refusal came first.
    for (const Case& c : cases) {
        const CommandResult r =
            runCommand("refused", "'" FELSARENA_BINARY "' --seeds 1-100 " + c.arguments);
        EXPECT_EQ(r.code, 2) << c.arguments;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.arguments << ": " << r.err;
        // The first newline is also the last character, so the message is exactly one finished
        // line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_TRUE(r.out.empty()) << "no game: " << r.out;
    }
}

TEST(PilotSettings, DefaultsPlayThePilotsGamesAndSettingsChangeThem) {
    // The scores of these games with the pilot's built-in weights (first taken from the pilot
    // before it had settings, taken again whenever its play changes): the defaults are those
    // weights.
    const std::vector<int> before = {20080, 17270};
    EXPECT_EQ(arenaScores("defaults", "--seeds 1-2 --frames 3000"), before);

    // Every default written out is the same as none given.
    std::string all;
    // Builds a settings file from the table itself, one NAME = VALUE line per entry, so a new
    // setting is covered without a change here.
    for (const pilot::SettingInfo& s : pilot::Settings()) {
        all += std::string(s.name) + " = " + std::to_string(pilot::SettingDefault(s)) + "\n";
    }
    EXPECT_EQ(
        arenaScores("all", "--seeds 1-2 --frames 3000 --settings '" + writeFile("all", all) + "'"),
        before);

    // One weight changed, on the command line or from a file, later ones winning.
    const std::vector<int> changed = arenaScores("set",
                                                 "--seeds 1 --frames 1500 --set "
                                                 "followPercent=0");
    // Makes sure there is a real score to compare. Without it, two failed runs could both give
    // empty lists and the last comparison would hold for no reason.
    ASSERT_EQ(changed.size(), 1u);
    // Seed and frame count are the same in both runs, so a different score can come only from
    // followPercent.
    EXPECT_NE(changed, arenaScores("unset", "--seeds 1 --frames 1500"));
    const std::string file = writeFile("one", "followPercent = 40\n");
    EXPECT_EQ(arenaScores("file", "--seeds 1 --frames 1500 --settings '" + file +
                                      "' --set followPercent=0"),
              changed);
}

TEST(PilotSettings, FelspilotTakesASettingsFile) {
    const std::string file = writeFile("felspilot", "lookaheadTargets = 1\n");
    const std::string json = ::testing::TempDir() + "pilot_settings_test_host.json";
    std::remove(json.c_str());
    const std::string address = "127.0.0.124";
    // The host runs in the background and gets 0.3 seconds to start before felspilot connects. The
    // timeout ends a felspilot that hangs. Its exit code is saved before the wait, which lets the
    // host finish its JSON report, and is then handed on as the code of the whole group.
    const CommandResult r = runCommand(
        "felspilot", "( '" FELSHOST_BINARY "' --address " + address +
                         " --lockstep --games 1 --frames 1500 --seed 1 --quiet --json '" + json +
                         "' & sleep 0.3; timeout 60 '" FELSPILOT_BINARY "' --settings '" + file +
                         "' " + address + " -n1; code=$?; wait; exit $code )");
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json host = nlohmann::json::parse(readFile(json), nullptr, false);
    ASSERT_TRUE(host.is_object()) << r.err;
    // Seed, frame limit and settings file are the same on both sides, so a game played over the
    // network must score exactly what the arena scores in its own run.
    EXPECT_EQ(std::vector<int>{host["games"][0]["score"].get<int>()},
              arenaScores("felspilot_arena", "--seeds 1 --frames 1500 --settings '" + file + "'"));

    // No host is started for this run: the bad value alone has to end it with code 2.
    const CommandResult bad = runCommand(
        "felspilot_bad", "'" FELSPILOT_BINARY "' --settings '" +
                             writeFile("felspilot_bad", "threat = x\n") + "' 127.0.0.1 -n1");
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("setting threat: 'x' is not a whole number"), std::string::npos)
        << bad.err;
}

}  // namespace
