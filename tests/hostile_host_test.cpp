// The bot as a process against a host that misbehaves on purpose: frames of the wrong size,
// strangers' datagrams, bursts, odd frame numbers, a ping that never echoes, random display
// lists, a host that falls silent and one that restarts in the middle of a game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bot_process.h"
#include "connection.h"
#include "displaylist.h"
#include "platform/platform.h"
#include "scripted_host.h"

namespace {

using testhost::BotProcess;
using testhost::ScriptedHost;
using testhost::Step;
namespace screens = testhost::screens;

using std::chrono::milliseconds;

const int LARGEST_UDP_PAYLOAD = 65507;  // IPv4: 65535 less the IP and UDP headers
const int EXIT_FATAL = 1;
const int EXIT_BY_SIGTERM = 128 + 15;  // as the shell reports a process ended by SIGTERM
const auto STEP_TIMEOUT = milliseconds(10000);
const std::uint32_t SCORE = 1230;
const int LIVES = 2;
const int OPENING_PREPARE_FRAMES = 5;
const int ENDING_GAMEOVER_FRAMES = 2;

std::string testName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

// One frame of play: the ship in the middle, two asteroids drifting along the far edges.
Step playFrame(int i) {
    const std::vector<screens::Asteroid> asteroids = {{100 + i % 800, 200, 0},
                                                      {900, 800 - i % 600, 15}};
    const std::uint16_t jump = i % 2 == 0 ? JUMP_BUFFER_A : JUMP_BUFFER_B;
    return testhost::frame(screens::playing(512, 512, asteroids, SCORE, LIVES, jump));
}

// The attract screen until start is pressed, then the start delay.
void addOpening(std::vector<Step>& script) {
    script.push_back(testhost::frameUntilKeys(screens::standby(), KeysPacket::KEY_START));
    script.push_back(testhost::frame(screens::prepare(), OPENING_PREPARE_FRAMES));
}

// Play frames; returns the index of the first.
std::size_t addPlay(std::vector<Step>& script, int frames) {
    const std::size_t first = script.size();
    for (int i = 0; i < frames; ++i) {
        script.push_back(playFrame(static_cast<int>(script.size())));
    }
    return first;
}

// Game over without an entry, then the attract screen: a bot asked for one game ends.
void addEnding(std::vector<Step>& script) {
    script.push_back(testhost::frame(screens::gameOver(SCORE), ENDING_GAMEOVER_FRAMES));
    script.push_back(testhost::frame(screens::standby()));
}

BotProcess startBot(const std::string& address, const std::string& suffix = "") {
    return BotProcess(FELSBOT_BINARY, {address, "-n1"}, testName() + suffix);
}

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::string> lostFrameLines(const std::string& out) {
    return linesStartingWith(out, "Latenz");
}

std::string lostFrameLine(int latency, int lost) {
    char line[64];
    std::snprintf(line, sizeof line, "Latenz %d. %d Frames verloren.", latency, lost);
    return line;
}

// Key datagrams the host took in while each step was current.
std::vector<int> keysPerStep(const ScriptedHost& host, std::size_t steps) {
    std::vector<int> counts(steps + 1, 0);
    for (const testhost::Received& r : host.received()) {
        if (r.valid() && r.step < counts.size()) {
            ++counts[r.step];
        }
    }
    return counts;
}

// The per-key host answers each key with one frame, so a bot that plays on sends exactly
// one key datagram for each frame of play.
void expectEveryFrameAnswered(const ScriptedHost& host, std::size_t first, std::size_t end) {
    const std::vector<int> counts = keysPerStep(host, end);
    for (std::size_t i = first; i < end; ++i) {
        EXPECT_EQ(counts[i], 1) << "step " << i;
    }
}

// The ping of the key datagram that the frame of step `index` answered.
int pingAnsweredBy(const ScriptedHost& host, std::size_t index) {
    for (const testhost::Received& r : host.received()) {
        if (r.valid() && r.step == index) {
            return r.keys.ping;
        }
    }
    ADD_FAILURE() << "no key datagram in step " << index;
    return -1;
}

void waitForState(const BotProcess& bot, char wanted) {
    const auto giveUp = std::chrono::steady_clock::now() + STEP_TIMEOUT;
    while (bot.state() != wanted && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(milliseconds(1));
    }
    ASSERT_EQ(bot.state(), wanted);
}

// A frame of the wrong size from the host ends the run with the receive error, whether it
// comes as the first reply or in the middle of play; nothing is sent after it.
TEST(HostileHost, WrongSizedFrameEndsTheRunWithTheReceiveError) {
    const std::regex errorLine("Error: Fehler (-?[0-9]+) bei recvfrom\\(\\)\\.\n\n");
    const int tooLong = static_cast<int>(std::errc::message_size);
    const std::vector<int> sizes = {0,    1,    KEYS_PACKET_SIZE,   FRAME_PACKET_SIZE - 1, 1027,
                                    2048, 4096, LARGEST_UDP_PAYLOAD};
    for (const bool inPlay : {false, true}) {
        for (const int size : sizes) {
            std::vector<Step> script;
            if (inPlay) {
                addOpening(script);
                addPlay(script, 5);
            }
            const std::size_t wrongStep = script.size();
            Step wrong;
            wrong.raw.assign(static_cast<std::size_t>(size), 0xE0);
            wrong.sendRaw = true;
            script.push_back(wrong);
            const std::string label = std::to_string(size) + (inPlay ? " in play" : " first");

            ScriptedHost host("127.0.0.160", script);
            BotProcess bot = startBot("127.0.0.160", "_" + std::to_string(size));
            EXPECT_EQ(bot.wait(STEP_TIMEOUT), EXIT_FATAL) << label;
            const std::string err = bot.err();
            std::smatch match;
            ASSERT_TRUE(std::regex_match(err, match, errorLine)) << label << ": " << err;
            // A datagram too long for the buffer carries the socket layer's own code.
            const int expectedCode = size > FRAME_PACKET_SIZE ? tooLong : 0;
            EXPECT_EQ(std::stoi(match[1].str()), expectedCode) << label;
            EXPECT_EQ(bot.out(), "") << label;
            // The wrong frame answered one key datagram; the host repeats it, so any
            // datagram sent after the failure would show here too.
            EXPECT_EQ(keysPerStep(host, wrongStep)[wrongStep], 1) << label;
        }
    }
}

// Datagrams of every size from another local address and port reach the bot's socket in
// the middle of a game: none is taken, not even a well-formed frame of a game over.
TEST(HostileHost, StrangersDatagramsAreDroppedAndTheGameGoesOn) {
    const int playFrames = 150;
    std::vector<Step> script;
    addOpening(script);
    const std::size_t firstPlay = addPlay(script, playFrames);
    const std::size_t endPlay = script.size();
    addEnding(script);
    ScriptedHost host("127.0.0.161", script);

    const platform::Api& net = platform::nativeApi();
    ASSERT_EQ(net.socketStartup(), 0);
    const platform::SocketHandle stranger = net.udpSocket();
    ASSERT_NE(stranger, platform::INVALID_SOCKET_HANDLE);
    ASSERT_EQ(net.bindSocket(stranger, net.parseAddress("127.0.0.162"), 0), 0);

    BotProcess bot = startBot("127.0.0.161");
    ASSERT_TRUE(host.waitForStep(firstPlay + 10, STEP_TIMEOUT));
    std::uint32_t botAddress = 0;
    std::uint16_t botPort = 0;
    ASSERT_TRUE(host.peer(botAddress, botPort));

    FramePacket fake;
    screens::gameOver(SCORE).copyTo(fake);
    fake.frameNumber = 77;
    const std::vector<std::uint8_t> fakeBytes(reinterpret_cast<const std::uint8_t*>(&fake),
                                              reinterpret_cast<const std::uint8_t*>(&fake + 1));
    const std::vector<std::size_t> sizes = {0,
                                            1,
                                            KEYS_PACKET_SIZE,
                                            FRAME_PACKET_SIZE - 1,
                                            FRAME_PACKET_SIZE,
                                            FRAME_PACKET_SIZE + 1,
                                            LARGEST_UDP_PAYLOAD};
    const int rounds = 4;
    int sent = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const std::size_t size : sizes) {
            std::vector<std::uint8_t> bytes(size, 0xE0);
            std::copy_n(fakeBytes.begin(), std::min(size, fakeBytes.size()), bytes.begin());
            if (net.sendTo(stranger, bytes.data(), bytes.size(), botAddress, botPort) ==
                static_cast<long>(size)) {
                ++sent;
            }
            std::this_thread::sleep_for(milliseconds(3));
        }
    }
    EXPECT_LT(host.step(), endPlay) << "the strangers came too late to meet play";
    net.closeSocket(stranger);
    net.socketCleanup();

    EXPECT_EQ(bot.wait(STEP_TIMEOUT), 0) << bot.err();
    EXPECT_EQ(sent, rounds * static_cast<int>(sizes.size()));
    EXPECT_EQ(bot.err(), "");
    EXPECT_EQ(lostFrameLines(bot.out()), std::vector<std::string>{})
        << "a stranger's frame was taken for the host's";
    EXPECT_EQ(linesStartingWith(bot.out(), "Fehler"), std::vector<std::string>{});
    expectEveryFrameAnswered(host, firstPlay, endPlay);
}

// The host holds back its answer while the bot is stopped, then sends a burst of frames at
// once: the bot works on the newest and reports the ones it skipped.
TEST(HostileHost, BurstOfFramesLeavesTheNewestAndReportsTheLost) {
    const std::vector<int> bursts = {2, 10, 1, 40};
    std::vector<Step> script;
    addOpening(script);
    const std::size_t firstPlay = addPlay(script, 10);
    std::vector<std::size_t> heldSteps;
    for (const int count : bursts) {
        Step held = playFrame(static_cast<int>(script.size()));
        held.repeat = count;
        held.held = true;
        heldSteps.push_back(script.size());
        script.push_back(held);
        addPlay(script, 5);
    }
    const std::size_t endPlay = script.size();
    addEnding(script);
    ScriptedHost host("127.0.0.163", script);
    BotProcess bot = startBot("127.0.0.163");

    for (const std::size_t held : heldSteps) {
        ASSERT_TRUE(host.waitForKeysInStep(held, STEP_TIMEOUT)) << held;
        // Stopped, the bot cannot take a frame before the whole burst is queued.
        bot.signal("STOP");
        waitForState(bot, 'T');
        ASSERT_TRUE(host.release());
        std::this_thread::sleep_for(milliseconds(20));
        bot.signal("CONT");
    }

    EXPECT_EQ(bot.wait(STEP_TIMEOUT), 0) << bot.err();
    EXPECT_EQ(bot.err(), "");
    std::vector<std::string> expected;
    for (const int count : bursts) {
        if (count > 1) {
            expected.push_back(lostFrameLine(0, count - 1));
        }
    }
    EXPECT_EQ(lostFrameLines(bot.out()), expected);
    const std::vector<int> counts = keysPerStep(host, endPlay);
    for (std::size_t i = firstPlay; i < endPlay; ++i) {
        EXPECT_EQ(counts[i], 1) << "step " << i << ": one key, whatever the burst";
    }
}

// A repeated frame number counts as 255 lost frames (modulo-256 arithmetic); a number d
// below the previous one as 255 - d. The game goes on after each.
TEST(HostileHost, RepeatedAndDecreasingFrameNumbersCountAsLostFrames) {
    struct Case {
        int numberStep;  // this frame's number less the previous one's
        int lost;
    };
    const std::vector<Case> cases = {{0, 255}, {0, 255}, {-1, 254}, {-3, 252}, {-128, 127}};
    std::vector<Step> script;
    addOpening(script);
    const std::size_t firstPlay = addPlay(script, 10);
    for (const Case& c : cases) {
        Step odd = playFrame(static_cast<int>(script.size()));
        odd.numberStep = c.numberStep;
        script.push_back(odd);
        addPlay(script, 5);
    }
    const std::size_t endPlay = script.size();
    addEnding(script);
    ScriptedHost host("127.0.0.164", script);
    BotProcess bot = startBot("127.0.0.164");

    EXPECT_EQ(bot.wait(STEP_TIMEOUT), 0) << bot.err();
    EXPECT_EQ(bot.err(), "");
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        expected.push_back(lostFrameLine(0, c.lost));
    }
    EXPECT_EQ(lostFrameLines(bot.out()), expected);
    expectEveryFrameAnswered(host, firstPlay, endPlay);
}

// A host that never echoes the bot's tag (always 0, or always the same other value): the
// game goes on; a tag difference alone prints nothing, and each frame-number jump prints
// the latency as the tag sent less the tag received.
TEST(HostileHost, PingThatNeverEchoesGivesTheLatencyOfTheTags) {
    const int skipped = 3;
    for (const int ping : {0, 77}) {
        std::vector<Step> script;
        addOpening(script);
        const std::size_t firstPlay = addPlay(script, 10);
        std::vector<std::size_t> jumps;
        for (int j = 0; j < 3; ++j) {
            Step jump = playFrame(static_cast<int>(script.size()));
            jump.numberStep = 1 + skipped;
            jumps.push_back(script.size());
            script.push_back(jump);
            addPlay(script, 20);
        }
        const std::size_t endPlay = script.size();
        addEnding(script);
        for (Step& s : script) {
            s.ping = ping;
        }
        ScriptedHost host("127.0.0.165", script);
        BotProcess bot = startBot("127.0.0.165", "_" + std::to_string(ping));

        EXPECT_EQ(bot.wait(STEP_TIMEOUT), 0) << ping << ": " << bot.err();
        EXPECT_EQ(bot.err(), "") << ping;
        std::vector<std::string> expected;
        for (const std::size_t jump : jumps) {
            const int latency = (pingAnsweredBy(host, jump) - ping) & 0xFF;
            expected.push_back(lostFrameLine(latency, skipped));
        }
        EXPECT_EQ(lostFrameLines(bot.out()), expected) << ping;
        expectEveryFrameAnswered(host, firstPlay, endPlay);
    }
}

// Frames of the right size and header word whose display lists are random words: half of
// them any words, half without the instructions that end the list early.
TEST(HostileHost, RandomDisplayListsDoNotStopThePlay) {
    const int randomFrames = 300;
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> anyWord(0, 0xFFFF);
    std::uniform_int_distribution<int> lowBits(0, 0x0FFF);
    // Long vectors 0-9, positioning, calls and short vectors: no halt, return or jump.
    const std::vector<int> goingOn = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xA, 0xC, 0xF};
    std::uniform_int_distribution<std::size_t> pick(0, goingOn.size() - 1);

    std::vector<Step> script;
    addOpening(script);
    const std::size_t firstPlay = addPlay(script, 10);
    for (int i = 0; i < randomFrames; ++i) {
        DisplayListWriter list(i % 2 == 0 ? JUMP_BUFFER_A : JUMP_BUFFER_B);
        for (std::size_t w = 1; w < DISPLAY_LIST_WORDS; ++w) {
            const int word =
                i % 2 == 0 ? anyWord(random) : (goingOn[pick(random)] << 12) | lowBits(random);
            list.word(static_cast<std::uint16_t>(word));
        }
        script.push_back(testhost::frame(list));
    }
    addPlay(script, 5);
    const std::size_t endPlay = script.size();
    addEnding(script);
    ScriptedHost host("127.0.0.166", script);
    BotProcess bot = startBot("127.0.0.166");

    EXPECT_EQ(bot.wait(STEP_TIMEOUT), 0) << bot.err();
    EXPECT_EQ(bot.err(), "");
    EXPECT_EQ(linesStartingWith(bot.out(), "Fehler"), std::vector<std::string>{});
    EXPECT_EQ(lostFrameLines(bot.out()), std::vector<std::string>{});
    expectEveryFrameAnswered(host, firstPlay, endPlay);
}

// A host that falls silent in the middle of a game: the bot waits in its receive without
// using the processor, sends nothing more, and SIGTERM ends it at once without a word.
TEST(HostileHost, SilentHostLeavesTheBotWaitingUntilSigterm) {
    std::vector<Step> script;
    addOpening(script);
    addPlay(script, 30);
    testhost::Options options;
    options.repeatLast = false;
    ScriptedHost host("127.0.0.167", script, options);
    BotProcess bot = startBot("127.0.0.167");

    ASSERT_TRUE(host.waitForKeysInStep(script.size(), STEP_TIMEOUT));
    waitForState(bot, 'S');
    const std::size_t received = host.received().size();
    const long before = bot.cpuTicks();
    ASSERT_GE(before, 0);
    const auto waitTime = milliseconds(2000);
    std::this_thread::sleep_for(waitTime);
    const long used = bot.cpuTicks() - before;
    // A tenth of the time at most; a busy loop would take all of it.
    EXPECT_LE(used, testhost::PROC_TICKS_PER_SECOND * waitTime.count() / 1000 / 10);
    EXPECT_EQ(bot.state(), 'S');
    EXPECT_EQ(host.received().size(), received) << "the waiting bot sent again";

    const auto signalled = std::chrono::steady_clock::now();
    bot.signal("TERM");
    EXPECT_EQ(bot.wait(milliseconds(2000)), EXIT_BY_SIGTERM);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, milliseconds(1000));
    EXPECT_EQ(bot.err(), "");
    EXPECT_EQ(linesStartingWith(bot.out(), "Fehler"), std::vector<std::string>{});
    std::printf("waiting bot: %ld ticks of processor time in %lld ms\n", used,
                static_cast<long long>(waitTime.count()));
}

// The host ends in the middle of a game and a new one takes its address, knowing the bot's
// port, with frame numbers from 0 again: back in the attract screen, or in a new game. The
// bot reports the jump, presses start where it must, plays on and ends after the game.
TEST(HostileHost, RestartedHostIsPlayedOn) {
    for (const bool attract : {true, false}) {
        const std::string label = attract ? "attract screen" : "new game";
        std::vector<Step> first;
        addOpening(first);
        addPlay(first, 40);
        testhost::Options silentAtEnd;
        silentAtEnd.repeatLast = false;
        auto old = std::make_unique<ScriptedHost>("127.0.0.168", first, silentAtEnd);
        BotProcess bot = startBot("127.0.0.168", attract ? "_attract" : "_play");
        ASSERT_TRUE(old->waitForKeysInStep(first.size(), STEP_TIMEOUT)) << label;
        testhost::Options restarted;
        ASSERT_TRUE(old->peer(restarted.peerAddress, restarted.peerPort));
        const int lastNumber = old->sent().back().frameNumber;
        const int lastPing = old->keys().back().ping;
        old.reset();

        std::vector<Step> second;
        if (attract) {
            addOpening(second);
        }
        const std::size_t firstPlay = addPlay(second, 60);
        const std::size_t endPlay = second.size();
        addEnding(second);
        // Nobody has sent this host keys yet, so its first frame goes out unasked; the
        // pause is long enough that a slow turn of the bot never makes it send again.
        second.front().idleMs = 200;
        ScriptedHost host("127.0.0.168", second, restarted);

        EXPECT_EQ(bot.wait(STEP_TIMEOUT), 0) << label << ": " << bot.err();
        EXPECT_EQ(bot.err(), "") << label;
        const int lost = (0 - (lastNumber + 1)) & 0xFF;
        std::vector<std::string> expected;
        if (lost > 0) {
            expected.push_back(lostFrameLine(lastPing & 0xFF, lost));
        }
        EXPECT_EQ(lostFrameLines(bot.out()), expected) << label;
        // A new game's first frame went out before the bot's first key to this host.
        expectEveryFrameAnswered(host, attract ? firstPlay : firstPlay + 1, endPlay);
        if (attract) {
            const std::vector<KeysPacket> keys = host.keys();
            EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [](const KeysPacket& k) {
                return k.start();
            })) << "no start pressed on the new host's attract screen";
        }
    }
}

}  // namespace
