// tools/plot-traces as a process: the score traces of arena JSON files become one picture, and
// a file it cannot use or a bad command line is one line with its exit code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_files.h"

namespace {

using testfiles::readFile;

// Result of one run of the tool: the exit code parsed from a file the shell wrote, and all the
// text that went to standard error.
struct ToolRun {
    int exitCode = -1;
    std::string err;
};

// The shell line ends with echo, so std::system reports 0 even when the tool fails; the tool's own
// code is read back from the .rc file. The arguments go into the line as they are, so a caller has
// to quote its paths. A second run with the same tag overwrites the first run's files.
ToolRun plotTraces(const std::string& tag, const std::string& arguments) {
    const std::string base = ::testing::TempDir() + "plot_traces_test_" + tag;
    const std::string command = "'" FELSPLOTTRACES_SCRIPT "' " + arguments + " 2>'" + base +
                                ".err'; echo $? >'" + base + ".rc'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    ToolRun r;
    r.exitCode = std::atoi(readFile(base + ".rc").c_str());
    r.err = readFile(base + ".err");
    return r;
}

// Returns the path even if the file could not be opened; the failed expectation has then already
// marked the test.
std::string writeFile(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + "plot_traces_test_" + name;
    FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr) << path;
    if (f != nullptr) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    return path;
}

// Two players' games as felsarena writes them, one game ended early, one failed.
const char* const ARENA_JSON = R"({"traceFrames": 400, "games": [
  {"player": "pilot", "seed": 1, "failed": false, "score": 3000, "scoreTrace": [0, 1000, 3000]},
  {"player": "pilot", "seed": 2, "failed": false, "score": 2000, "scoreTrace": [0, 2000]},
  {"player": "bot", "seed": 1, "failed": false, "score": 900, "scoreTrace": [0, 400, 900]},
  {"player": "bot", "seed": 2, "failed": true, "score": 0, "scoreTrace": []}]})";

TEST(PlotTraces, DrawsEveryPlayersMeanScoreOverAGame) {
    if (std::system("/usr/bin/python3 -c 'import matplotlib' 2>/dev/null") != 0) {
        GTEST_SKIP() << "matplotlib is not installed (Debian: python3-matplotlib)";
    }
    const std::string json = writeFile("arena.json", ARENA_JSON);
    const std::string png = ::testing::TempDir() + "plot_traces_test.png";
    // A picture left by an earlier run would pass the signature check below, so it is removed
    // first.
    std::remove(png.c_str());
    const ToolRun r = plotTraces("ok", "--players pilot,bot '" + png + "' '" + json + "=run'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string signature = "\x89PNG\r\n\x1a\n";
    // Only the first eight bytes are compared; a shorter or empty file gives a shorter string and
    // so a mismatch.
    EXPECT_EQ(readFile(png).substr(0, signature.size()), signature) << "not a PNG: " << png;
    EXPECT_NE(r.err.find("wrote " + png), std::string::npos) << r.err;
}

TEST(PlotTraces, RefusesWhatItCannotDrawInOneLine) {
    const std::string noTraces =
        writeFile("empty.json", R"({"traceFrames": 400, "games": [{"player": "bot"}]})");
    const std::string broken = writeFile("broken.json", "{not json");
    struct Case {
        const char* name;
        std::string arguments;
        int exitCode;
        const char* message;
    };
    // The exit code tells the two kinds of refusal apart: 2 for a bad command line, 1 for a file
    // that cannot be used.
    const Case cases[] = {
        {"no files", "out.png", 2, "needs the picture's file and at least one JSON file"},
        {"unknown option", "--colour red out.png x.json", 2, "unknown option '--colour'"},
        {"missing file", "out.png /no/such/file.json", 1, "cannot read /no/such/file.json"},
        {"broken file", "out.png '" + broken + "'", 1, "cannot read"},
        {"no traces", "out.png '" + noTraces + "'", 1, "holds no game with a score trace"},
    };
    for (const Case& c : cases) {
        const ToolRun r = plotTraces("refused", c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        // The first line break must be the last character, which makes the output exactly one
        // line. With no output both sides would be npos and agree, so the message check before it
        // is needed too.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": " << r.err;
    }
}

}  // namespace
