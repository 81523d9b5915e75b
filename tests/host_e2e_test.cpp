// The simulated host as a process on loopback: the frame datagram and both clocks seen
// through the bot's own link, the summary on a signal, and a whole game of the bot
// against the host in lockstep.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "connection.h"
#include "displaylist.h"
#include "hostserver.h"
#include "platform/platform.h"
#include "test_files.h"

namespace {

const int TIMEOUT_EXIT = 124;  // exit code of `timeout` when it had to stop the program

using testfiles::readFile;

std::string basePath(const char* tag) {
    return ::testing::TempDir() + "host_e2e_" + tag;
}

// Starts the host in the background under a time limit; its exit code lands in .rc.
void startHost(const std::string& base, const std::string& arguments, int timeLimitSeconds,
               const char* signal = "TERM") {
    std::remove((base + ".rc").c_str());
    const std::string command = "(timeout -s " + std::string(signal) + " " +
                                std::to_string(timeLimitSeconds) + " '" FELSHOST_BINARY "' " +
                                arguments + " >'" + base + ".out' 2>'" + base +
                                ".err'; echo $? >'" + base + ".rc') &";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let it bind
}

// Waits for the background host to end; its exit code, or -1 after the wait ran out.
int waitForHost(const std::string& base, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const std::string rc = readFile(base + ".rc");
        if (!rc.empty()) {
            return std::atoi(rc.c_str());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

TEST(HostEndToEnd, RealTimeFramesAtTheGamesRateAndSummaryOnSignal) {
    const std::string base = basePath("realtime");
    startHost(base, "--address 127.0.0.94 --quiet", 3, "INT");
    Connection link("127.0.0.94");
    KeysPacket keys;
    keys.ping = 7;
    link.SendPacket(keys);
    FramePacket frame;
    link.ReceivePacket(frame);
    EXPECT_EQ(frame.ping, 7);
    const std::uint16_t jump =
        static_cast<std::uint16_t>(frame.vectorRam[0] | frame.vectorRam[1] << 8);
    EXPECT_TRUE(jump == JUMP_BUFFER_A || jump == JUMP_BUFFER_B);

    // Frames keep coming without key datagrams; count them over one second.
    const auto start = std::chrono::steady_clock::now();
    int frames = 0;
    std::uint8_t last = frame.frameNumber;
    std::uint16_t lastJump = jump;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
        link.ReceivePacket(frame);
        frames += static_cast<std::uint8_t>(frame.frameNumber - last);
        const std::uint16_t w =
            static_cast<std::uint16_t>(frame.vectorRam[0] | frame.vectorRam[1] << 8);
        if (frame.frameNumber == static_cast<std::uint8_t>(last + 1)) {
            EXPECT_NE(w, lastJump) << "word 0 alternates";
        }
        lastJump = w;
        last = frame.frameNumber;
    }
    EXPECT_GE(frames, 50);
    EXPECT_LE(frames, 70);

    EXPECT_EQ(waitForHost(base, 10), TIMEOUT_EXIT);
    EXPECT_NE(readFile(base + ".out").find("felshost summary: 0 game(s), seed 1, real time"),
              std::string::npos)
        << readFile(base + ".out");
}

TEST(HostEndToEnd, LockstepGivesOneFramePerKeyDatagramDuringPlay) {
    const std::string base = basePath("lockstep");
    startHost(base, "--address 127.0.0.95 --lockstep --games 1 --frames 200 --quiet", 20);
    Connection link("127.0.0.95");
    KeysPacket keys;
    keys.start(true);
    link.SendPacket(keys);
    // The start key's datagram is answered at once by the pass that takes the start.
    FramePacket frame;
    link.ReceivePacket(frame);
    keys.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(platform::api().pollReadable(link.sock), 0) << "no frame without a key datagram";

    auto exchange = [&](int i) {
        const std::uint8_t before = frame.frameNumber;
        keys.ping = static_cast<std::uint8_t>(i);
        link.SendPacket(keys);
        link.ReceivePacket(frame);
        EXPECT_EQ(frame.frameNumber, static_cast<std::uint8_t>(before + 1)) << i;
        EXPECT_EQ(frame.ping, keys.ping);
    };
    for (int i = 0; i < 150; ++i) {
        exchange(i);
    }
    // Strangers' datagrams are ignored: a wrong signature steps nothing.
    const char junk[8] = {'x', 'l', 'o', 'v', 'i', 'x', 0x40, 0};
    platform::api().sendTo(link.sock, junk, sizeof junk, link.address, GAME_HOST_PORT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(platform::api().pollReadable(link.sock), 0);
    for (int i = 150; i < 199; ++i) {
        exchange(i);
    }

    // Past the frame limit the last explosion runs three passes a datagram, then the host
    // exits once the peer has gone quiet.
    const std::uint8_t limit = frame.frameNumber;
    for (int i = 0; i < 120; ++i) {
        const std::uint8_t before = frame.frameNumber;
        link.SendPacket(keys);
        link.ReceivePacket(frame);
        if (i > 0) {
            EXPECT_EQ(frame.frameNumber, static_cast<std::uint8_t>(before + 3)) << i;
        }
    }
    EXPECT_NE(frame.frameNumber, limit);
    EXPECT_EQ(waitForHost(base, 15), 0);
    const std::string out = readFile(base + ".out");
    EXPECT_NE(out.find("ended: time limit"), std::string::npos) << out;
}

TEST(HostEndToEnd, ASummaryFileThatCannotBeWrittenIsReportedAtTheStart) {
    const std::string base = basePath("badjson");
    startHost(base, "--address 127.0.0.92 --quiet --json /nonexistent/dir/summary.json", 20);
    // Before any game: the host ends at once instead of after its games.
    EXPECT_EQ(waitForHost(base, 5), 1);
    EXPECT_EQ(readFile(base + ".err"), "felshost: cannot write /nonexistent/dir/summary.json\n");
    EXPECT_EQ(readFile(base + ".out"), "") << "no summary: nothing was played";
}

TEST(HostEndToEnd, TheBotPlaysOneGameAgainstTheHost) {
    const std::string base = basePath("bot");
    const std::string json = base + ".json";
    std::remove(json.c_str());
    startHost(base,
              "--address 127.0.0.93 --lockstep --seed 3 --games 1 --frames 1800 --quiet --json '" +
                  json + "'",
              150);
    const std::string bot = "timeout 150 '" FELSBOT_BINARY "' 127.0.0.93 -n1 >'" + base +
                            ".bot.out' 2>'" + base + ".bot.err'";
    const int botStatus = std::system(bot.c_str());
    EXPECT_EQ(botStatus, 0) << readFile(base + ".bot.err");
    EXPECT_EQ(waitForHost(base, 30), 0) << readFile(base + ".err");

    const std::string summary = readFile(json);
    const nlohmann::json parsed = nlohmann::json::parse(summary, nullptr, false);
    ASSERT_TRUE(parsed.is_object() && parsed["games"].size() == 1) << summary;
    const nlohmann::json& game = parsed["games"][0];
    const long score = game["score"].get<long>();
    const std::string ended = game["ended"].get<std::string>();
    const std::string initials = game["initials"].get<std::string>();
    EXPECT_GT(game["frames"].get<long>(), 128) << "play began";
    EXPECT_TRUE(ended == "ships" || ended == "time limit") << ended;
    // A score above 0 enters the empty table and the bot types its token. From 10 000
    // points on the score has no leading blank, and the bot's reader then cannot see a
    // blank initial (an underline), so only an entry is checked.
    if (score == 0) {
        EXPECT_EQ(initials, "") << summary;
    } else if (score < 10000) {
        EXPECT_EQ(initials, "KPZ") << summary;
    } else {
        EXPECT_EQ(initials.size(), 3u) << summary;
    }
    EXPECT_NE(readFile(base + ".out").find("game 1: seed 3"), std::string::npos);
}

}  // namespace
