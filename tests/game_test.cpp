// The run loop end to end over real UDP on loopback against the scripted host, with the
// bot's clock and sleep faked so that pacing is checked without waiting.
#include "game.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "exampleplayer.h"
#include "fake_platform.h"
#include "scripted_host.h"
#include "test_loopback.h"

namespace {

using testhost::Step;
namespace screens = testhost::screens;

const auto RUN_TIMEOUT = std::chrono::seconds(20);
const std::uint8_t NO_KEY = KeysPacket::KEYS_RELEASED;
// Long enough that the entry screen is only sent again while the bot waits for a frame
// without having sent a datagram, even on a loaded machine.
const int ENTRY_IDLE_MS = 150;

// The lines of text that contain `word`, each with its line break.
std::string linesWith(const std::string& text, const std::string& word) {
    std::string result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        if (line.find(word) != std::string::npos) {
            result += line;
        }
        start = end;
    }
    return result;
}

// What the player saw in one MakeTurn.
struct TurnSeen {
    std::int32_t turn;
    std::int32_t frameno;
    GameStatus::State state;
    std::uint32_t events;
};

// A player that logs every call and lets a test act in MakeTurn.
class TestPlayer : public InterfacePlayer {
public:
    std::vector<std::string> calls;
    std::vector<TurnSeen> turns;
    GameStatus::State preparedIn = GameStatus::STATE_UNKNOWN;
    std::function<void(int call, GameStatus&, KeysPacket&)> onTurn;

    void Prepare(GameStatus const& status) override {
        calls.push_back("Prepare");
        preparedIn = status.state;
    }
    void MakeTurn(GameStatus& status, KeysPacket& keys) override {
        calls.push_back("MakeTurn");
        turns.push_back({status.turn, status.frameno, status.state, status.events});
        if (onTurn) {
            onTurn(static_cast<int>(turns.size()), status, keys);
        }
    }
    void Abort(GameStatus const&) override { calls.push_back("Abort"); }
    void GameOver(GameStatus const&) override { calls.push_back("GameOver"); }
    const char* GetName() const override { return "TestPlayer"; }
    const char* GetToken() const override {
        tokenAsked = true;
        return "kpz";
    }
    long GetExtGameStatus() const override { return 0; }

    mutable bool tokenAsked = false;

    int count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : calls) {
            n += c == call ? 1 : 0;
        }
        return n;
    }
};

DisplayListWriter playingScreen(std::uint32_t score = 0) {
    return screens::playing(512, 512, {{100, 300, 0}, {900, 700, 15}}, score, 3);
}

// A frame with an explicit frame number and, unless AUTO, an explicit ping.
Step numbered(const DisplayListWriter& list, int frameNumber, int ping = testhost::AUTO) {
    Step step = testhost::frame(list);
    step.frameNumber = frameNumber;
    step.ping = ping;
    return step;
}

// The end of a game without a table entry: game over, then the attract screen.
void appendGameEnd(std::vector<Step>& script) {
    script.push_back(testhost::frame(screens::gameOver(120), 2));
    script.push_back(testhost::frame(screens::standby()));
}

// The bot's clock stands still unless a test moves it; its sleeps only record.
class GameTest : public ::testing::Test {
protected:
    fake::FakeClock clock;
    fake::RecordingSleep sleep{&clock};
    TestPlayer player;
    std::string stdoutText;

    // Plays one game against the host; a Run that hangs is freed through the host and
    // reported. Returns the message of a connection_error that left Run, or "".
    std::string play(testhost::ScriptedHost& host, Connection& connection,
                     unsigned int maxFrames = UINT_MAX, InterfacePlayer* who = nullptr) {
        Game game(connection, who != nullptr ? who : &player);
        testing::internal::CaptureStdout();
        std::future<std::string> run = std::async(std::launch::async, [&]() -> std::string {
            try {
                game.Run(maxFrames);
            } catch (const connection_error& e) {
                return e.what();
            }
            return "";
        });
        if (run.wait_for(RUN_TIMEOUT) != std::future_status::ready) {
            ADD_FAILURE() << "Run did not return; host at step " << host.step();
            host.interrupt();
        }
        const std::string error = run.get();
        stdoutText = testing::internal::GetCapturedStdout();
        return error;
    }
};

TEST_F(GameTest, NullPlayerSendsNothing) {
    testhost::ScriptedHost host(testnet::loopback("127.0.0.50"),
                                {testhost::frame(screens::standby())});
    Connection connection(testnet::loopback("127.0.0.50"));
    Game game(connection, nullptr);
    game.Run(UINT_MAX);
    EXPECT_FALSE(host.waitForReceived(1, std::chrono::milliseconds(50)));
}

// The first screen recognised decides whether the main phase opens with the start key.
struct FirstScreenCase {
    const char* name;
    const char* address;  // each case its own, since ctest may run them at the same time
    std::function<DisplayListWriter()> screen;
    // Main-phase datagrams with the start key: pressed while the reply still shows the
    // attract screen.
    std::size_t startDatagrams;
    GameStatus::State prepared;
};

void PrintTo(const FirstScreenCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstScreenTest : public GameTest, public ::testing::WithParamInterface<FirstScreenCase> {};

TEST_P(FirstScreenTest, FirstDatagramsOfAGame) {
    const FirstScreenCase& c = GetParam();
    std::vector<Step> script;
    script.push_back(testhost::frame(DisplayListWriter(0x0000)));  // not a display list
    script.push_back(testhost::frame(c.screen(), 2));
    script.push_back(testhost::frame(playingScreen(), 3));
    appendGameEnd(script);
    testhost::ScriptedHost host(c.address, script);
    Connection connection(c.address);
    EXPECT_EQ(play(host, connection), "");

    const std::vector<testhost::Received> received = host.received();
    ASSERT_GE(received.size(), 4u);
    // Waiting: the first datagram is the bare key datagram with tag 1, repeated (echoing the
    // host) until a screen is recognised.
    const std::uint8_t first[KEYS_PACKET_SIZE] = {'p', 'l', 'o', 'v', 'i', 'x', NO_KEY, 1};
    EXPECT_EQ(received[0].bytes, std::vector<std::uint8_t>(first, first + KEYS_PACKET_SIZE));
    EXPECT_EQ(received[1].keys.keys, NO_KEY);
    const std::uint8_t lastPing = received[1].keys.ping;
    // Main phase: the first datagram carries the ping last received again, the second the
    // next tag. The start key is held while the attract screen is still shown (the script
    // shows it once more after the first press) and never once the game has begun.
    EXPECT_EQ(received[2].keys.ping, lastPing);
    EXPECT_EQ(received[3].keys.ping, static_cast<std::uint8_t>(lastPing + 1));
    for (std::size_t i = 2; i < received.size(); ++i) {
        EXPECT_EQ(received[i].keys.start(), i < 2 + c.startDatagrams) << "datagram " << i;
    }
    EXPECT_EQ(player.preparedIn, c.prepared);
    EXPECT_EQ(player.calls.front(), "Prepare");
    EXPECT_EQ(player.calls.back(), "GameOver");
    ASSERT_FALSE(player.turns.empty());
    EXPECT_EQ(player.turns.front().turn, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FirstScreenTest,
    ::testing::Values(
        FirstScreenCase{"Standby", testnet::loopback("127.0.0.60"),
                        [] { return screens::standby(); }, 2, GameStatus::STATE_STANDBY},
        FirstScreenCase{"Prepare", testnet::loopback("127.0.0.61"),
                        [] { return screens::prepare(); }, 0, GameStatus::STATE_PREPARE},
        FirstScreenCase{"Playing", testnet::loopback("127.0.0.62"), [] { return playingScreen(); },
                        0, GameStatus::STATE_PLAYING}),
    [](const ::testing::TestParamInfo<FirstScreenCase>& info) { return info.param.name; });

// Frame numbers and pings as the host sends them in the main phase, and what the run loop
// makes of them. The waiting phase always sees frame 10 first.
struct BookkeepingCase {
    const char* name;
    const char* address;
    std::vector<std::pair<int, int>> frames;  // frame number, ping (AUTO: echo)
    std::string message;                      // expected output, "" for none
    std::vector<std::int32_t> frameno;        // frameno seen by the player per turn
};

void PrintTo(const BookkeepingCase& c, std::ostream* os) {
    *os << c.name;
}

class BookkeepingTest : public GameTest, public ::testing::WithParamInterface<BookkeepingCase> {};

TEST_P(BookkeepingTest, LostFramesAndLatency) {
    const BookkeepingCase& c = GetParam();
    std::vector<Step> script;
    script.push_back(numbered(playingScreen(), 10));
    for (const auto& f : c.frames) {
        script.push_back(numbered(playingScreen(), f.first, f.second));
    }
    appendGameEnd(script);
    testhost::ScriptedHost host(c.address, script);
    Connection connection(c.address);
    EXPECT_EQ(play(host, connection), "");

    EXPECT_EQ(linesWith(stdoutText, "Latenz"), c.message);
    std::vector<std::int32_t> seen;
    for (std::size_t i = 0; i < c.frameno.size() && i < player.turns.size(); ++i) {
        seen.push_back(player.turns[i].frameno);
    }
    EXPECT_EQ(seen, c.frameno);
}

const int ECHO = testhost::AUTO;

INSTANTIATE_TEST_SUITE_P(
    Frames, BookkeepingTest,
    ::testing::Values(
        BookkeepingCase{
            "InStep", testnet::loopback("127.0.0.63"), {{11, ECHO}, {12, ECHO}}, "", {11, 12}},
        // Frames 10, 11, then 14: two frames lost, no latency.
        BookkeepingCase{"Jump",
                        testnet::loopback("127.0.0.64"),
                        {{11, ECHO}, {14, ECHO}, {15, ECHO}},
                        "Latenz 0. 2 Frames verloren.\n",
                        {11, 14, 15}},
        // The same number twice counts as 255 lost frames.
        BookkeepingCase{"Repeated",
                        testnet::loopback("127.0.0.65"),
                        {{11, ECHO}, {11, ECHO}, {12, ECHO}},
                        "Latenz 0. 255 Frames verloren.\n",
                        {11, 267, 268}},
        // A host one tag behind: latency without loss prints nothing.
        BookkeepingCase{"LatencyOnly",
                        testnet::loopback("127.0.0.66"),
                        {{11, 0}, {12, 1}, {13, ECHO}},
                        "",
                        {11, 12, 13}},
        // Latency and loss together: tags 2 and 3 sent, tag 1 echoed, frames 12 and 13 missed.
        BookkeepingCase{"LatencyAndLoss",
                        testnet::loopback("127.0.0.67"),
                        {{11, ECHO}, {14, 1}, {15, ECHO}},
                        "Latenz 1. 2 Frames verloren.\n",
                        {11, 14, 15}},
        // Across the wrap of the host's counter.
        BookkeepingCase{"Wrap",
                        testnet::loopback("127.0.0.68"),
                        {{254, ECHO}, {1, ECHO}},
                        "Latenz 0. 243 Frames verloren.\n"
                        "Latenz 0. 2 Frames verloren.\n",
                        {254, 257}}),
    [](const ::testing::TestParamInfo<BookkeepingCase>& info) { return info.param.name; });

TEST_F(GameTest, FrameBudgetAbortsAndThePlayerFinishesTheGame) {
    std::vector<Step> script;
    script.push_back(numbered(playingScreen(), 0));
    script.push_back(testhost::frame(playingScreen(), 10));
    appendGameEnd(script);
    testhost::ScriptedHost host(testnet::loopback("127.0.0.53"), script);
    Connection connection(testnet::loopback("127.0.0.53"));
    player.onTurn = [](int, GameStatus&, KeysPacket& keys) { keys.fire(true); };
    EXPECT_EQ(play(host, connection, 3), "");

    // Three counted frames, then Abort and one unguarded turn per frame until game over.
    std::vector<std::string> expected = {"Prepare", "MakeTurn", "MakeTurn", "MakeTurn", "Abort"};
    expected.insert(expected.end(), 8, "MakeTurn");  // 7 playing frames and the game over
    expected.push_back("GameOver");
    EXPECT_EQ(player.calls, expected);
    for (std::size_t i = 3; i < player.turns.size(); ++i) {
        EXPECT_EQ(player.turns[i].turn, 3) << "aborted turns leave turn";
        EXPECT_EQ(player.turns[i].frameno, 3) << "aborted turns leave frameno";
    }
    // The aborted turns send what the previous MakeTurn set, tagged with the echoed ping.
    const std::vector<KeysPacket> keys = host.keys();
    ASSERT_GE(keys.size(), 13u);
    for (std::size_t i = 4; i < 12; ++i) {
        EXPECT_TRUE(keys[i].fire()) << "datagram " << i;
        EXPECT_EQ(keys[i].ping, 3) << "datagram " << i;
    }
    EXPECT_EQ(keys[12].keys, NO_KEY) << "the end-of-game wait sends cleared keys";
}

TEST_F(GameTest, GameFirstSeenAtGameOverRunsNoTurn) {
    std::vector<Step> script;
    script.push_back(testhost::frame(screens::gameOver(500), 3));
    script.push_back(testhost::frame(screens::standby()));
    testhost::ScriptedHost host(testnet::loopback("127.0.0.54"), script);
    Connection connection(testnet::loopback("127.0.0.54"));
    EXPECT_EQ(play(host, connection), "");

    EXPECT_EQ(player.calls, (std::vector<std::string>{"Prepare", "GameOver"}));
    const std::vector<KeysPacket> keys = host.keys();
    EXPECT_EQ(keys.size(), 4u);  // three game-over frames, then the attract screen
    for (const KeysPacket& k : keys) {
        EXPECT_EQ(k.keys, NO_KEY);
    }
    EXPECT_FALSE(player.tokenAsked);
}

TEST_F(GameTest, HighscoreEntryTypesTheTokenAndReturnsAfterTheTable) {
    testhost::LetterEntry entry(1230);
    std::vector<Step> script;
    script.push_back(testhost::frame(playingScreen(1230), 3));
    script.push_back(testhost::frame(screens::gameOver(1230), 2));
    const std::size_t entryStep = script.size();
    script.push_back(entry.step(ENTRY_IDLE_MS));
    script.push_back(testhost::frame(screens::table(1230, "KPZ"), 2));
    script.push_back(testhost::frame(screens::standby()));
    testhost::ScriptedHost host(testnet::loopback("127.0.0.55"), script);
    Connection connection(testnet::loopback("127.0.0.55"));
    EXPECT_EQ(play(host, connection), "");

    EXPECT_TRUE(player.tokenAsked);
    EXPECT_EQ(entry.accepted(), "KPZ");
    // From A: K is 10 steps forward (left), P 12 back (right) through the blank, Z 2 back.
    // By value: the class constants have no out-of-line definition to bind a reference to.
    const std::uint8_t left = KeysPacket::KEY_LEFT;
    const std::uint8_t right = KeysPacket::KEY_RIGHT;
    const std::uint8_t hyperspace = KeysPacket::KEY_HYPERSPACE;
    std::vector<std::uint8_t> strokes;
    strokes.insert(strokes.end(), 10, left);
    strokes.push_back(hyperspace);
    strokes.insert(strokes.end(), 12, right);
    strokes.push_back(hyperspace);
    strokes.insert(strokes.end(), 2, right);
    strokes.push_back(hyperspace);
    std::vector<std::uint8_t> expected;
    for (const std::uint8_t key : strokes) {
        expected.push_back(static_cast<std::uint8_t>(NO_KEY | key));  // press
        expected.push_back(NO_KEY);                                   // release
    }

    const std::vector<testhost::Received> received = host.received();
    std::size_t first = 0;
    while (first < received.size() && received[first].step < entryStep) {
        ++first;
    }
    ++first;  // the end-of-game wait's exchange that showed the entry screen
    ASSERT_GE(received.size(), first + expected.size() + 1);
    std::vector<std::uint8_t> typed;
    for (std::size_t i = first; i < first + expected.size(); ++i) {
        typed.push_back(received[i].keys.keys);
        // Each datagram is tagged one below the ping of the frame received last, which the
        // host echoes, so the tags count down.
        EXPECT_EQ(received[i].keys.ping, static_cast<std::uint8_t>(received[i - 1].keys.ping - 1))
            << "datagram " << i;
    }
    EXPECT_EQ(typed, expected);
    // Every key stroke waits 100 ms after each of its two datagrams.
    int strokeSleeps = 0;
    for (const std::uint32_t ms : sleep.calls()) {
        strokeSleeps += ms == 100 ? 1 : 0;
    }
    EXPECT_EQ(strokeSleeps, static_cast<int>(expected.size()))
        << ::testing::PrintToString(sleep.calls());

    // Then cleared keys until the table replaces the entry screen, and Run returns.
    const std::size_t after = first + expected.size();
    EXPECT_EQ(received[after].keys.keys, NO_KEY);
    EXPECT_GT(received.back().step, entryStep);
    EXPECT_EQ(received.size(), after + 1);
    EXPECT_EQ(player.calls.back(), "GameOver");
}

TEST_F(GameTest, TurnsLastAtLeastEightMilliseconds) {
    std::vector<Step> script;
    script.push_back(testhost::frame(playingScreen(), 5));
    appendGameEnd(script);
    testhost::ScriptedHost host(testnet::loopback("127.0.0.56"), script);
    Connection connection(testnet::loopback("127.0.0.56"));
    const std::vector<int> turnMs = {3, 8, 7, 20, 0};
    player.onTurn = [&](int call, GameStatus&, KeysPacket&) {
        clock.advanceMs(turnMs.at(call - 1));
    };
    EXPECT_EQ(play(host, connection), "");

    ASSERT_EQ(player.turns.size(), 5u);  // four playing frames and the first game over
    // Waiting 50; turns of 3, 8, 7, 20, 0 ms sleep 5, -, 1, -, 8; end-of-game waits 50 each.
    EXPECT_EQ(sleep.calls(), (std::vector<std::uint32_t>{50, 5, 1, 8, 50, 50}));
}

TEST_F(GameTest, ThrowingMakeTurnKeepsItsKeysAndTheGameGoesOn) {
    DisplayListWriter noShip;
    screens::statusBlock(noShip, 0, 3);
    std::vector<Step> script;
    script.push_back(testhost::frame(playingScreen(), 2));
    script.push_back(testhost::frame(noShip, 2));
    appendGameEnd(script);
    testhost::ScriptedHost host(testnet::loopback("127.0.0.57"), script);
    Connection connection(testnet::loopback("127.0.0.57"));
    player.onTurn = [](int call, GameStatus&, KeysPacket& keys) {
        if (call == 1) {
            keys.hyperspace(true);
            throw 42;
        }
    };
    EXPECT_EQ(play(host, connection), "");

    EXPECT_NE(stdoutText.find("Fehler in MakeTurn\n"), std::string::npos);
    ASSERT_GE(player.turns.size(), 3u);
    const std::vector<KeysPacket> keys = host.keys();
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[2].keys, NO_KEY | KeysPacket::KEY_HYPERSPACE);
    // The decoder saw the hyperspace key of the failed turn: the ship's vanishing in the
    // next frame is a jump into hyperspace, not a lost ship.
    EXPECT_EQ(player.turns[1].state, GameStatus::STATE_PLAYING);
    EXPECT_TRUE(player.turns[1].events & GameStatus::EVENT_SHIP_INHYPERSPACE);
    EXPECT_FALSE(player.turns[1].events & GameStatus::EVENT_SHIP_LOST);
}

// A host that keeps its own time: every frame it sent is counted in frameno, whether the
// bot took it in or the receive skipped it.
TEST_F(GameTest, RealTimeHostFramesAreCountedInFrameno) {
    std::vector<Step> script;
    script.push_back(testhost::frameUntilKeys(screens::standby(), KeysPacket::KEY_START));
    script.push_back(testhost::frame(screens::prepare(), 5));
    script.push_back(testhost::frame(playingScreen(), 20));
    const std::size_t gameOverStep = script.size();
    appendGameEnd(script);
    testhost::Options options;
    options.pace = testhost::Pace::RealTime;
    testhost::ScriptedHost host(testnet::loopback("127.0.0.59"), script, options);
    Connection connection(testnet::loopback("127.0.0.59"));
    EXPECT_EQ(play(host, connection), "");

    const std::vector<testhost::Sent> sent = host.sent();
    ASSERT_GE(player.turns.size(), 2u);
    for (std::size_t i = 1; i < player.turns.size(); ++i) {
        EXPECT_GT(player.turns[i].frameno, player.turns[i - 1].frameno) << "turn " << i;
    }
    // Fewer than 256 frames, so frameno is the host's own frame number.
    const std::size_t last = static_cast<std::size_t>(player.turns.back().frameno);
    ASSERT_LT(last, sent.size());
    EXPECT_EQ(sent[last].step, gameOverStep);
    // Frames queued while the bot waited still show the attract screen, so the start key
    // may go out more than once; once a datagram goes without it, the game has begun.
    int starts = 0;
    bool released = false;
    for (const KeysPacket& k : host.keys()) {
        starts += k.start() ? 1 : 0;
        released = released || (starts > 0 && !k.start());
        EXPECT_FALSE(released && k.start());
    }
    EXPECT_GE(starts, 1);
}

TEST_F(GameTest, LinkErrorLeavesRun) {
    Step wrongSize;
    wrongSize.raw.assign(FRAME_PACKET_SIZE - 1, 0);
    testhost::ScriptedHost host(testnet::loopback("127.0.0.58"),
                                {testhost::frame(playingScreen(), 2), wrongSize});
    Connection connection(testnet::loopback("127.0.0.58"));
    const std::string error = play(host, connection);
    EXPECT_NE(error.find("bei recvfrom()"), std::string::npos) << error;
    EXPECT_EQ(player.calls, (std::vector<std::string>{"Prepare", "MakeTurn"}));
}

}  // namespace
