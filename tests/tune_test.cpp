// tools/tune as a process: a study in a fresh SQLite file goes on where it stopped, the best
// settings are validated and written as a file the arena takes, and bad command lines or
// storages are refused without a game and without showing a password.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "test_files.h"

namespace {

using testfiles::readFile;

struct ScriptResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string basePath(const std::string& tag) {
    return ::testing::TempDir() + "tune_test_" + tag;
}

ScriptResult runTune(const std::string& tag, const std::string& arguments) {
    const std::string base = basePath(tag);
    const std::string command =
        "timeout 240 '" FELSTUNE_SCRIPT "' --build-dir '" FELS_BUILD_DIR "' --no-build " +
        arguments + " >'" + base + ".out' 2>'" + base + ".err'; echo $? >'" + base + ".rc'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    ScriptResult r;
    r.exitCode = std::atoi(readFile(base + ".rc").c_str());
    r.out = readFile(base + ".out");
    r.err = readFile(base + ".err");
    return r;
}

std::string freshStorage(const std::string& tag) {
    const std::string db = basePath(tag) + ".db";
    std::remove(db.c_str());
    return "sqlite:///" + db;
}

TEST(Tune, AStudyResumesAndItsBestSettingsAreValidatedAndTaken) {
    const std::string space = basePath("space") + ".txt";
    // Choices without the default: the best trial differs from the defaults, so it is
    // validated.
    std::ofstream(space) << "# short games see this one\nlookaheadTargets = 1, 2\n";
    const std::string settings = basePath("best") + ".settings";
    std::remove(settings.c_str());
    const std::string common =
        "--storage '" + freshStorage("resume") + "' --study t --space '" + space +
        "' --seeds 1-2 --batch 1 --frames 1500 --validate 3-4 --out '" + settings + "' --jobs 2 ";

    const ScriptResult first = runTune("first", common + "--trials 3");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.err.find("0 trial(s) finished so far; 3 more"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("tune: trial 2 (3 of 3 this run): 2/2 seeds"), std::string::npos)
        << "the progress line " << first.err;
    EXPECT_NE(first.out.find("study 't': 3 trial(s)"), std::string::npos) << first.out;

    const ScriptResult second = runTune("second", common + "--trials 2");
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.err.find("3 trial(s) finished so far; 2 more"), std::string::npos)
        << second.err;
    EXPECT_NE(second.out.find("study 't': 5 trial(s)"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("validation on seeds 3-4, 1500 frames, score:"), std::string::npos)
        << second.out;
    EXPECT_NE(second.out.find("paired on 2 seed(s): best - defaults"), std::string::npos)
        << second.out;

    const std::string text = readFile(settings);
    EXPECT_NE(text.find("# pilot's settings from tools/tune: study 't'"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("lookaheadTargets  =      4"), std::string::npos) << text;
    const std::string arena = basePath("arena");
    const int code = std::system(("'" FELSARENA_BINARY "' --quiet --player pilot --seeds 1 "
                                  "--frames 300 --settings '" +
                                  settings + "' >'" + arena + ".out' 2>&1")
                                     .c_str());
    EXPECT_EQ(code, 0) << readFile(arena + ".out");

    // Another measure is not mixed into the study.
    const ScriptResult other = runTune("other", common + "--trials 1 --frames 1000");
    EXPECT_EQ(other.exitCode, 2) << other.err;
    EXPECT_NE(other.err.find("the study 't' in sqlite:///"), std::string::npos) << other.err;
    EXPECT_NE(other.err.find("frames 1500 (not 1000)"), std::string::npos) << other.err;
}

TEST(Tune, BadCommandLinesAndStoragesAreRefusedWithoutAGame) {
    const std::string space = basePath("bad_space") + ".txt";
    std::ofstream(space) << "threat = 100..5000\n";
    struct Case {
        std::string arguments;
        int exitCode;
        std::string message;
    } const cases[] = {
        {"--player bot", 2, "tune: felsarena: the player bot has no settings"},
        {"--space '" + space + "'", 2, "line 1: threat: 5000 is outside its range 0..1000"},
        {"--seeds 5-1", 2, "empty seed range '5-1'"},
        {"--scheduler tcp://127.0.0.1:9 --jobs 2", 2, "--jobs is for this machine"},
        {"--storage postgresql://tuner:s3cret@127.0.0.1:9/study", 1,
         "cannot open the study 'pilot' in postgresql://tuner:***@127.0.0.1:9/study"},
    };
    for (const Case& c : cases) {
        const ScriptResult r = runTune("bad", "--trials 1 --out /dev/null " + c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
        EXPECT_EQ((r.out + r.err).find("s3cret"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("trial 0"), std::string::npos) << "no game: " << r.err;
    }
}

}  // namespace
