// felspilot's command line as a process: the usage on request, a mistyped command line refused
// with its reason before any game, and a word on standard error while no host answers.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "test_files.h"

namespace {

using testfiles::readFile;

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

Outcome runPilot(const std::string& arguments, const std::string& prefix = "") {
    // One file pair per test: ctest runs the tests of this file side by side.
    const std::string base = ::testing::TempDir() + "felspilot_test_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const int status = std::system((prefix + "'" FELSPILOT_BINARY "' " + arguments + " >'" + base +
                                    ".out' 2>'" + base + ".err' </dev/null")
                                       .c_str());
    Outcome o;
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = readFile(base + ".out");
    o.err = readFile(base + ".err");
    return o;
}

TEST(FelspilotCommandLine, HelpShowsTheUsageAndBadLinesAreRefused) {
    for (const char* help : {"--help", "-h", "127.0.0.1 --help"}) {
        const Outcome o = runPilot(help);
        EXPECT_EQ(o.code, 0) << help;
        EXPECT_EQ(o.out.rfind("Usage: felspilot", 0), 0u) << help << ": " << o.out;
        EXPECT_TRUE(o.err.empty()) << o.err;
    }
    // No game without end and no silent zero: each a line of its own, exit code 2, and no
    // link opened (the addresses are never reached).
    struct Case {
        const char* arguments;
        const char* message;
    } const cases[] = {
        {"-n0", "felspilot: bad game count '-n0'"},
        {"-nx", "felspilot: bad game count '-nx'"},
        {"-n-3", "felspilot: bad game count '-n-3'"},
        {"127.0.0.1 -n", "felspilot: bad game count '-n'"},
        {"-n1 -n2", "felspilot: two game counts"},
        {"--bogus", "felspilot: unknown option '--bogus'"},
        {"localhost", "felspilot: 'localhost' is not an IPv4 address"},
        {"127.0.0.1 127.0.0.2", "felspilot: two addresses"},
        {"--settings", "felspilot: --settings needs a file"},
    };
    for (const Case& c : cases) {
        const Outcome o = runPilot(c.arguments);
        EXPECT_EQ(o.code, 2) << c.arguments;
        EXPECT_EQ(o.err.rfind(c.message, 0), 0u) << c.arguments << ": " << o.err;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
}

TEST(FelspilotCommandLine, SaysOnceThatItWaitsForASilentHost) {
    // Nobody listens at this address: the pilot waits, says so once, and is stopped.
    const Outcome o = runPilot("127.0.0.215 -n1", "timeout 5 ");
    EXPECT_EQ(o.code, 124) << "still waiting when stopped: " << o.err;
    const std::string notice = "felspilot: waiting for the game host at 127.0.0.215";
    const std::size_t at = o.err.find(notice);
    EXPECT_NE(at, std::string::npos) << o.err;
    EXPECT_EQ(o.err.find(notice, at + 1), std::string::npos) << "once: " << o.err;
}

}  // namespace
