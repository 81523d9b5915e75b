// The program as a process: its command line, usage text, exit codes and error lines, and
// one whole game flow against the scripted host.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "connection.h"
#include "scripted_host.h"
#include "test_files.h"

namespace {

using testhost::Step;
namespace screens = testhost::screens;

const char* const USAGE = "Aufruf: felsbot <IP-Adresse> /n[Anzahl]\n";
const int TIMEOUT_EXIT = 124;  // exit code of `timeout` when the bot had to be stopped

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

using testfiles::readFile;

// Runs felsbot with the arguments (each quoted for the shell) under a time limit.
ProcessResult runBot(const std::vector<std::string>& arguments, int timeLimitSeconds = 60) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    // The binary's path tells apart the runs of two build directories at the same time.
    const std::string base = ::testing::TempDir() + "felsbot_test_" +
                             std::to_string(std::hash<std::string>{}(FELSBOT_BINARY)) + "_" + name;
    std::string command = "timeout " + std::to_string(timeLimitSeconds) + " '" FELSBOT_BINARY "'";
    for (const std::string& a : arguments) {
        command += " '" + a + "'";
    }
    command += " >'" + base + ".out' 2>'" + base + ".err'; echo $? >'" + base + ".rc'";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;

    ProcessResult result;
    result.exitCode = std::atoi(readFile(base + ".rc").c_str());
    result.out = readFile(base + ".out");
    result.err = readFile(base + ".err");
    return result;
}

TEST(FelsbotUsage, PrintsUsageAndExitsWithOne) {
    const std::vector<std::vector<std::string>> cases = {
        {"-?"},
        {"/?"},
        {"-h"},
        {"/h"},
        {"-help"},
        {"-h", "127.0.0.1"},
        {"-?", "-n1"},
        {"127.0.0.1", "-n1", "x"},
        {"a", "b", "c", "d"},
    };
    for (const auto& arguments : cases) {
        const ProcessResult r = runBot(arguments);
        EXPECT_EQ(r.exitCode, 1) << arguments[0];
        EXPECT_EQ(r.err, USAGE) << arguments[0];
        EXPECT_EQ(r.out, "") << arguments[0];
    }
}

TEST(FelsbotErrors, InvalidAddressEndsWithItsErrorLine) {
    // A mistyped option in the place of the address is an address to the link.
    const std::vector<std::string> addresses = {"-x", "255.255.255.255", "no.such.host"};
    for (const std::string& address : addresses) {
        const ProcessResult r = runBot({address});
        EXPECT_EQ(r.exitCode, 1) << address;
        EXPECT_EQ(r.err, "Error: Ungueltige IP-Adresse: '" + address + "'\n\n");
    }
}

TEST(FelsbotErrors, WrongSizedFrameEndsWithTheReceiveError) {
    for (const int size : {FRAME_PACKET_SIZE - 1, FRAME_PACKET_SIZE + 1}) {
        Step wrongSize;
        wrongSize.raw.assign(static_cast<std::size_t>(size), 0);
        testhost::ScriptedHost host("127.0.0.70", {wrongSize});
        const ProcessResult r = runBot({"127.0.0.70", "-n1"});
        EXPECT_EQ(r.exitCode, 1) << size;
        EXPECT_TRUE(
            std::regex_match(r.err, std::regex("Error: Fehler -?[0-9]+ bei recvfrom\\(\\)\\.\n\n")))
            << size << ": " << r.err;
        EXPECT_EQ(host.keys().size(), 1u) << "nothing is sent after the failure";
    }
}

TEST(FelsbotGames, ZeroGamesOpensTheLinkAndExitsWithZero) {
    testhost::ScriptedHost host("127.0.0.71", {testhost::frame(screens::standby())});
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"127.0.0.71", "-n0"}, {"127.0.0.71", "/n"}}) {
        const ProcessResult r = runBot(arguments);
        EXPECT_EQ(r.exitCode, 0) << arguments[1];
        EXPECT_EQ(r.err, "") << arguments[1];
    }
    EXPECT_FALSE(host.waitForReceived(1, std::chrono::milliseconds(20)));
}

// Standby until start is pressed, the start delay, play, game over, the letter entry and
// the table, then the attract screen again: one whole game, after which -n1 ends the run.
TEST(FelsbotGames, PlaysAWholeGameAndTypesItsToken) {
    const std::uint32_t score = 1230;
    const int playFrames = 120;
    testhost::LetterEntry entry(score);
    std::vector<Step> script;
    script.push_back(testhost::frameUntilKeys(screens::standby(), KeysPacket::KEY_START));
    script.push_back(testhost::frame(screens::prepare(), 10));
    for (int i = 0; i < playFrames; ++i) {
        // Two asteroids drifting across the far corners, well away from the ship.
        const std::vector<screens::Asteroid> asteroids = {{100 + i, 200, 0}, {900, 800 - i, 15}};
        const std::uint16_t jump = i % 2 == 0 ? JUMP_BUFFER_A : JUMP_BUFFER_B;
        script.push_back(testhost::frame(screens::playing(512, 512, asteroids, score, 2, jump)));
    }
    script.push_back(testhost::frame(screens::gameOver(score), 10));
    const std::size_t entryStep = script.size();
    script.push_back(entry.step());
    script.push_back(testhost::frame(screens::table(score, "KPZ"), 5));
    const std::size_t attractStep = script.size();
    script.push_back(testhost::frame(screens::standby()));
    testhost::ScriptedHost host("127.0.0.72", script);

    const ProcessResult r = runBot({"127.0.0.72", "-n1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(entry.accepted(), "KPZ");
    EXPECT_GE(host.step(), attractStep - 1) << "the run ends once the table is shown";

    const std::vector<testhost::Received> received = host.received();
    int starts = 0;
    int duringEntry = 0;
    for (const testhost::Received& d : received) {
        EXPECT_TRUE(d.valid());
        starts += d.keys.start() ? 1 : 0;
        duringEntry += d.step == entryStep ? 1 : 0;
    }
    // The host answers the start press with the attract screen once more, so the bot
    // presses a second time; after that the game has begun.
    EXPECT_EQ(starts, 2);
    EXPECT_GE(duringEntry, 53);  // 27 key strokes of two datagrams each, the last one later
    std::cout << "felsbot printed:\n" << r.out << "(end of output)\n";
}

}  // namespace
