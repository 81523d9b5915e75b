// tools/tune as a process: a study in a fresh SQLite file goes on where it stopped, the best
// settings are validated and written as a file the arena takes, and bad command lines or
// storages are refused without a game and without showing a password.
#include <gtest/gtest.h>

#include <sys/wait.h>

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
    // The space leaves the default out: the first trial takes the nearest value, and says so.
    EXPECT_NE(first.err.find("trial 0 is not quite the defaults: --space leaves out their "
                             "values, so it takes lookaheadTargets 2 for its default 4"),
              std::string::npos)
        << first.err;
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
    EXPECT_NE(second.out.find("(no trial played the defaults: --space leaves out their values, "
                              "and the first trial took lookaheadTargets 2 for its default 4)"),
              std::string::npos)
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

    // One held-out game gives a mean, not an interval, and decides nothing.
    const ScriptResult single = runTune("single", common + "--trials 0 --validate 3");
    ASSERT_EQ(single.exitCode, 0) << single.err;
    EXPECT_NE(single.out.find("(1 game: too few for an interval)"), std::string::npos)
        << single.out;
    EXPECT_EQ(single.out.find("confidence interval"), std::string::npos) << single.out;
    EXPECT_NE(single.out.find("one held-out seed is too few to tell"), std::string::npos)
        << single.out;

    // Another measure is not mixed into the study.
    const ScriptResult other = runTune("other", common + "--trials 1 --frames 1000");
    EXPECT_EQ(other.exitCode, 2) << other.err;
    EXPECT_NE(other.err.find("the study 't' in sqlite:///"), std::string::npos) << other.err;
    EXPECT_NE(other.err.find("frames 1500 (not 1000)"), std::string::npos) << other.err;
}

TEST(Tune, BadCommandLinesAndStoragesAreRefusedWithoutAGame) {
    const std::string space = basePath("bad_space") + ".txt";
    std::ofstream(space) << "threat = 100..5000\n";
    const std::string missing = basePath("no_such_dir") + "/plots";
    struct Case {
        std::string arguments;
        int exitCode;
        std::string message;
    } const cases[] = {
        {"--player bot", 2, "tune: felsarena: the player bot has no settings"},
        {"--space '" + space + "'", 2, "line 1: threat: 5000 is outside its range 0..1000"},
        {"--seeds 5-1", 2, "empty seed range '5-1'"},
        {"--scheduler tcp://127.0.0.1:9 --jobs 2", 2, "--jobs is for this machine"},
        {"--scheduler http://127.0.0.1:9", 2, "'http://127.0.0.1:9' is no Dask scheduler's"},
        {"--scheduler no-such-file.json", 2, "no scheduler file 'no-such-file.json'"},
        {"--plot '" + space + "'", 2, "--plot names a directory for history.png and"},
        {"--plot x.txt", 2, "not a file name like x.txt"},
        {"--plot '" + missing + "'", 2, "no_such_dir does not exist (only the last part"},
        {"--storage postgresql://tuner:s3cret@127.0.0.1:9/study", 1,
         "cannot open the study 'pilot' in postgresql://tuner:***@127.0.0.1:9/study"},
    };
    for (const Case& c : cases) {
        const ScriptResult r = runTune("bad", "--trials 1 --out /dev/null " + c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
        EXPECT_EQ((r.out + r.err).find("s3cret"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("trial 0"), std::string::npos) << "no game: " << r.err;
        if (c.exitCode == 2) {
            EXPECT_EQ(r.err.find("Usage:"), std::string::npos) << "no pages of usage: " << r.err;
        }
    }
}

// The objective's batches with a pruner that would stop every trial at every look: the look
// after a batch saves the games still to come, and after the last one there are none, so a
// trial that played every seed keeps its value.
TEST(Tune, ATrialThatPlayedAllItsSeedsIsNotPruned) {
    const std::string script = basePath("objective") + ".py";
    std::ofstream(script) << R"PY(
import importlib.machinery, importlib.util, sys, types
loader = importlib.machinery.SourceFileLoader("tune", sys.argv[1])
tune = importlib.util.module_from_spec(importlib.util.spec_from_loader("tune", loader))
loader.exec_module(tune)

class Pruned(Exception):
    pass

class Trial:
    number = 0
    def __init__(self):
        self.steps = []
    def suggest_int(self, name, low, high):
        return low
    def report(self, value, step):
        self.steps.append(step)
    def should_prune(self):
        return True

class Games:
    def play(self, seeds, values, label):
        return [{"seed": s, "score": 100 * s, "shipsLost": 0} for s in seeds]

class Progress:
    def batch(self, *args):
        pass

for batch in (2, 4):
    options = types.SimpleNamespace(seeds=[1, 2, 3, 4], batch=batch, ship_cost=0)
    objective = tune.make_objective(options, Games(), {"threat": ("range", 0, 10)}, Progress(),
                                    types.SimpleNamespace(TrialPruned=Pruned))
    trial = Trial()
    try:
        print("batch %d: value %.1f after steps %s" % (batch, objective(trial), trial.steps))
    except Pruned:
        print("batch %d: pruned after steps %s" % (batch, trial.steps))
)PY";
    const std::string out = basePath("objective") + ".out";
    ASSERT_EQ(
        std::system(("/usr/bin/python3 '" + script + "' '" FELSTUNE_SCRIPT "' >'" + out + "' 2>&1")
                        .c_str()),
        0)
        << readFile(out);
    EXPECT_EQ(readFile(out),
              "batch 2: pruned after steps [0]\n"
              "batch 4: value 250.0 after steps [0]\n");
}

// Under another python3 than Debian's (one without the packages), each tool says in one line
// what to run instead; under Debian's own, which package is missing.
TEST(Tune, APythonWithoutThePackagesIsToldWhatToRun) {
    const std::string other = basePath("python") + "/python3";
    ASSERT_EQ(std::system(("mkdir -p '" + basePath("python") +
                           "' && cp \"$(readlink -f /usr/bin/python3)\" '" + other + "'")
                              .c_str()),
              0);
    struct Case {
        std::string python;
        std::string advice;
    } const cases[] = {
        {other, "has no module scipy: run " + std::string("TOOL") +
                    " itself, which starts Debian's /usr/bin/python3"},
        {"/usr/bin/python3",
         "/usr/bin/python3 has no module scipy: install Debian's "
         "python3-scipy"},
    };
    for (const char* tool : {FELSTUNE_SCRIPT, FELSEVALUATE_SCRIPT}) {
        for (const Case& c : cases) {
            // -S leaves the system's packages off the path, as another python3 has them.
            const std::string err = basePath("python") + ".err";
            const int status = std::system(
                ("'" + c.python + "' -S '" + tool + "' --help >/dev/null 2>'" + err + "'").c_str());
            EXPECT_EQ(WEXITSTATUS(status), 1) << tool;
            std::string advice = c.advice;
            const std::size_t at = advice.find("TOOL");
            if (at != std::string::npos) {
                advice.replace(at, 4, tool);
            }
            const std::string text = readFile(err);
            EXPECT_NE(text.find(advice), std::string::npos)
                << c.python << " " << tool << ": " << text;
            EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
        }
    }
}

}  // namespace
