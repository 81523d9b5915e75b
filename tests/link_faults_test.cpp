// Faults of the link made on purpose: the fault model's decisions, counts and repeats, the
// host's exchange under them (the lockstep resend, the stall), their options, and whole
// games through them in felshost over loopback and in the arena.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "arenaoptions.h"
#include "connection.h"
#include "exchange_peer.h"
#include "hostexchange.h"
#include "linkfaults.h"
#include "optionreader.h"
#include "test_files.h"

using namespace host;

namespace {

using testfiles::readFile;

using testpeer::PEER_ADDRESS;
using testpeer::PEER_PORT;
const int DATAGRAMS = 20000;
const double QUIET_SECONDS = 0.5;  // the host ends once its peer has been quiet this long

// The frames a model lets through when offered DATAGRAMS frames one per 16 ms, each tagged
// with its place; and what it counted.
struct Offered {
    // Places in the order of leaving, so a swap shows as a step down and a copy as two equal
    // neighbours.
    std::vector<std::uint64_t> delivered;
    // Counted from the moment the datagram was offered. It can only grow in steps of a period,
    // because offer() releases at frame times and not in between.
    std::vector<double> late;  // how late each delivered datagram left
    FaultCounters counters;
};

// Runs one fresh model on a made-up clock, so the outcome depends on the options and their seed
// alone and two calls can be compared item by item.
Offered offer(const FaultOptions& options) {
    LinkFaults faults(options);
    Offered out;
    const double period = 0.016;
    for (int i = 0; i < DATAGRAMS; ++i) {
        const double now = i * period;
        // What came due since the last frame leaves before the new one is handed in. The second
        // release after send() lets an undelayed datagram leave at its own time, with a lateness
        // of 0. Without it each datagram would seem one period late.
        faults.release(now, [&](const Outgoing& o) {
            out.delivered.push_back(o.frame);
            out.late.push_back(now - o.frame * period);
        });
        FramePacket packet;
        faults.send(packet, static_cast<std::uint64_t>(i), PEER_ADDRESS, PEER_PORT, now);
        faults.release(now, [&](const Outgoing& o) {
            out.delivered.push_back(o.frame);
            out.late.push_back(now - o.frame * period);
        });
    }
    // Key datagrams are offered in the same number as frames, so the rate of lost keys can be
    // measured against DATAGRAMS like the other faults.
    for (int i = 0; i < DATAGRAMS; ++i) {
        faults.loseKey(true);
    }
    out.counters = faults.counters();
    return out;
}

TEST(LinkFaults, EachFaultIsCountedAtItsRateAndRepeatsWithItsSeed) {
    struct Case {
        const char* name;
        FaultOptions options;
        // A pointer to the member lets each row name the counter its fault must raise, and one
        // loop body reads them all.
        std::uint64_t FaultCounters::*counter;
        double percent;
    };
    // Each row starts from the default options and sets one fault, so nothing else can touch the
    // counter under test.
    auto with = [](auto set) {
        FaultOptions o;
        set(o);
        return o;
    };
    const Case cases[] = {
        {"drop", with([](FaultOptions& o) { o.drop = 5; }), &FaultCounters::dropped, 5},
        {"drop 20", with([](FaultOptions& o) { o.drop = 20; }), &FaultCounters::dropped, 20},
        {"drop keys", with([](FaultOptions& o) { o.dropKeys = 5; }), &FaultCounters::keysDropped,
         5},
        {"duplicate", with([](FaultOptions& o) { o.duplicate = 2; }), &FaultCounters::duplicated,
         2},
        {"reorder", with([](FaultOptions& o) { o.reorder = 2; }), &FaultCounters::reordered, 2},
        {"burst", with([](FaultOptions& o) { o.burstLength = 30, o.burstPeriod = 600; }),
         &FaultCounters::burstDropped, 5},
        {"delay", with([](FaultOptions& o) { o.delayMs = 5; }), &FaultCounters::delayed, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Offered a = offer(c.options);
        const Offered b = offer(c.options);
        EXPECT_EQ(a.delivered, b.delivered) << "the same seed, the same faults";
        EXPECT_EQ(a.counters.*c.counter, b.counters.*c.counter);
        // The margin is 15 % of the rate plus a tenth of a point, since the random faults only
        // come near their rate: 5 % may come out between 4.15 and 5.85. The burst row is fixed by
        // its pattern: 33 full periods of 30 losses in 20000 frames make 990, or 4.95 %.
        EXPECT_NEAR(100.0 * (a.counters.*c.counter) / DATAGRAMS, c.percent, c.percent * 0.15 + 0.1);
        EXPECT_EQ(a.counters.frames, static_cast<std::uint64_t>(DATAGRAMS));
        // The books must balance: what was offered, less the lost, plus the copies, is what left.
        // The sum below is unsigned, so a model that delivers too much wraps to a huge number and
        // fails as well.
        const std::uint64_t lost =
            a.counters.dropped + a.counters.burstDropped + a.counters.stallDropped;
        // A datagram held back at the very end has no next one to leave behind.
        EXPECT_LE(DATAGRAMS - lost + a.counters.duplicated - a.delivered.size(), 1u);
        FaultOptions other = c.options;
        other.seed = 2;
        // These three leave the list of delivered frames the same under any seed: bursts go by
        // place, a delay without jitter is the same for each frame, and lost keys do not touch
        // frames.
        if (c.counter != &FaultCounters::burstDropped && c.counter != &FaultCounters::delayed &&
            c.counter != &FaultCounters::keysDropped) {
            EXPECT_NE(offer(other).delivered, a.delivered) << "another seed, other faults";
        }
    }
}

TEST(LinkFaults, BurstsHoldBacksCopiesDelaysAndStalls) {
    FaultOptions burst;
    burst.burstLength = 30;
    burst.burstPeriod = 600;
    const Offered b = offer(burst);
    const std::set<std::uint64_t> through(b.delivered.begin(), b.delivered.end());
    // A burst takes the end of its period, not the start: with 30 of 600, places 570 to 599 are
    // lost, then 1170 to 1199 and 1770 to 1799. The link therefore always begins with frames that
    // get through.
    for (std::uint64_t i = 0; i < 1800; ++i) {
        EXPECT_EQ(through.count(i) == 0, i % 600 >= 570) << i;
    }

    FaultOptions reorder;
    reorder.reorder = 5;
    const Offered r = offer(reorder);
    int swaps = 0;
    for (std::size_t i = 1; i < r.delivered.size(); ++i) {
        // A held datagram leaves right after its successor, so places 7, 8 arrive as 8, 7. The
        // list steps down once for each swap, and the exact difference of 1 rules out a longer
        // hold.
        if (r.delivered[i] < r.delivered[i - 1]) {
            EXPECT_EQ(r.delivered[i] + 1, r.delivered[i - 1]) << "held behind the next one only";
            ++swaps;
        }
    }
    EXPECT_EQ(static_cast<std::uint64_t>(swaps), r.counters.reordered);

    FaultOptions copies;
    copies.duplicate = 5;
    const Offered d = offer(copies);
    int twice = 0;
    for (std::size_t i = 1; i < d.delivered.size(); ++i) {
        // The copy follows its original directly, with no other datagram between them, so
        // comparing neighbours finds every one.
        twice += d.delivered[i] == d.delivered[i - 1] ? 1 : 0;
    }
    EXPECT_EQ(static_cast<std::uint64_t>(twice), d.counters.duplicated);

    FaultOptions late;
    late.delayMs = 20;
    late.jitterMs = 10;
    const Offered l = offer(late);
    double longest = 0;
    for (double t : l.late) {
        // A delay is a lower bound: no datagram may leave before it has run out. The small slack
        // covers rounding in the multiplied frame times.
        EXPECT_GE(t, 0.020 - 1e-9);
        longest = std::max(longest, t);
    }
    // Released at the next frame's time after they are due: at most one period more.
    EXPECT_LE(longest, 0.030 + 0.016 + 1e-9);
    EXPECT_GT(longest, 0.032) << "some leave later than the delay alone";

    LinkFaults stall([] {
        FaultOptions o;
        o.stallSeconds = 2;
        return o;
    }());
    FramePacket packet;
    // The stall runs from 10 to 12 on the caller's clock. Frame 133 comes at 10 + 1.995 and is
    // still lost, frame 134 at 10 + 2.01 gets through, so places 0 to 133 make 134 losses. They
    // are dropped for good, not saved up and sent afterwards.
    stall.stall(10);
    std::vector<std::uint64_t> sent;
    for (int i = 0; i < 200; ++i) {
        const double now = 10 + i * 0.015;
        stall.send(packet, static_cast<std::uint64_t>(i), PEER_ADDRESS, PEER_PORT, now);
        stall.release(now, [&](const Outgoing& o) { sent.push_back(o.frame); });
    }
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), 134u) << "nothing for 2 s (134 frames of 15 ms)";
    EXPECT_EQ(stall.counters().stallDropped, 134u);
    EXPECT_EQ(stall.counters().stalls, 1u);

    // At 100 % the outcome is certain whatever the seed. The argument tells whether the peer is
    // already known: losing the very first datagram would leave the host with nobody to send to.
    LinkFaults keys([] {
        FaultOptions o;
        o.dropKeys = 100;
        return o;
    }());
    EXPECT_FALSE(keys.loseKey(false)) << "the datagram that names the peer is never lost";
    EXPECT_TRUE(keys.loseKey(true));
}

// The resend time has an unset state apart from 0. Unset means 50 ms if there is a fault and no
// resend if there is none; a number given by the user holds in both cases, and 0 turns the resend
// off.
TEST(LinkFaults, NoFaultsNoModelAndTheResendOnlyWithFaultsOrAsked) {
    FaultOptions none;
    EXPECT_FALSE(none.any());
    EXPECT_FALSE(LinkFaults(none).active());
    EXPECT_EQ(none.resendSeconds(), 0);
    EXPECT_EQ(faultText(none), "");
    FaultOptions drop;
    drop.drop = 1;
    EXPECT_DOUBLE_EQ(drop.resendSeconds(), 0.05);
    drop.resendMs = 0;
    EXPECT_EQ(drop.resendSeconds(), 0) << "--resend 0: never";
    none.resendMs = 120;
    EXPECT_DOUBLE_EQ(none.resendSeconds(), 0.12);
}

// Reads a list of arguments as a program would and stops at the first problem. The list is taken
// by value because the program name is put in front of it, as the reader expects an argv.
bool readAll(std::vector<const char*> arguments, FaultOptions& options, std::string& error) {
    arguments.insert(arguments.begin(), "felshost");
    OptionReader reader(static_cast<int>(arguments.size()), arguments.data());
    while (reader.next()) {
        // Two kinds of failure are kept apart: a false return means the option is not a fault
        // option, while a known option with a bad value returns true and fills the error text.
        // Both have to be tested.
        if (!readFaultOption(reader, options, error)) {
            error = "not a fault option: " + reader.name();
            return false;
        }
        if (!error.empty()) {
            return false;
        }
    }
    return true;
}

TEST(LinkFaults, OptionsOfTheHostAndTheArena) {
    FaultOptions o;
    std::string error;
    // Both ways of writing a value are covered, as a separate argument and after an equals sign.
    // The burst is length/period and the stall is seconds@frame.
    ASSERT_TRUE(readAll({"--drop", "5", "--drop-keys=1.5", "--duplicate", "2", "--reorder", "3",
                         "--delay", "10", "--jitter", "5", "--burst", "30/600", "--stall", "2@1500",
                         "--fault-seed", "7", "--resend", "80"},
                        o, error))
        << error;
    EXPECT_EQ(o.drop, 5);
    EXPECT_EQ(o.dropKeys, 1.5);
    EXPECT_EQ(o.duplicate, 2);
    EXPECT_EQ(o.reorder, 3);
    EXPECT_EQ(o.delayMs, 10);
    EXPECT_EQ(o.jitterMs, 5);
    EXPECT_EQ(o.burstLength, 30);
    EXPECT_EQ(o.burstPeriod, 600);
    EXPECT_EQ(o.stallSeconds, 2);
    EXPECT_EQ(o.stallFrame, 1500);
    EXPECT_EQ(o.seed, 7u);
    EXPECT_EQ(o.resendMs, 80);
    EXPECT_EQ(faultText(o),
              "drop 5 %, drop keys 1.5 %, duplicate 2 %, reorder 3 %, delay 10 ms, jitter 5 ms, "
              "burst 30/600, stall 2 s at frame 1500, fault seed 7");

    // Besides plain nonsense this covers values that parse as numbers yet make no sense: a
    // percentage outside 0 to 100, a burst longer than its period, a period of 0, a delay that is
    // not a number and a negative seed.
    const std::vector<std::vector<const char*>> bad = {
        {"--drop", "101"},      {"--drop", "-1"},   {"--drop", "x"},        {"--drop"},
        {"--drop-keys", "5%"},  {"--burst", "30"},  {"--burst", "601/600"}, {"--burst", "1/0"},
        {"--stall", "2"},       {"--stall", "2@x"}, {"--delay", "nan"},     {"--jitter", "100000"},
        {"--fault-seed", "-1"},
    };
    for (const auto& c : bad) {
        FaultOptions f;
        // Fresh for each row, so the text tested below cannot be left over from an earlier one.
        std::string e;
        EXPECT_FALSE(readAll(c, f, e)) << c[0];
        EXPECT_FALSE(e.empty()) << c[0];
    }

    // Host and arena each have their own parser but keep the faults in the same kind of member.
    // The count passed to each must match its array, program name included.
    HostOptions h;
    const char* hostArgs[] = {"felshost", "--lockstep", "--drop", "5", "--burst", "3/9"};
    ASSERT_TRUE(parseHostOptions(6, hostArgs, h, error)) << error;
    EXPECT_EQ(h.faults.drop, 5);
    EXPECT_EQ(h.faults.burstPeriod, 9);
    EXPECT_NE(hostUsage().find("--stall S@F"), std::string::npos);
    arena::ArenaOptions a;
    const char* arenaArgs[] = {"felsarena", "--realtime", "--drop-keys", "5", "--fault-seed", "3"};
    ASSERT_TRUE(arena::parseArenaOptions(6, arenaArgs, a, error)) << error;
    EXPECT_TRUE(a.realtime);
    EXPECT_EQ(a.faults.dropKeys, 5);
    EXPECT_EQ(a.faults.seed, 3u);
    const char* badArena[] = {"felsarena", "--reorder", "200"};
    EXPECT_FALSE(arena::parseArenaOptions(3, badArena, a, error));
}

// A peer of the exchange whose key datagrams all carry the tag 0.
struct Peer : testpeer::ExchangePeer {
    using ExchangePeer::ExchangePeer;

    void send(std::uint8_t keys) { sendKeys(keys, 0); }
    // Presses START once and then sends empty keys until the keys matter. It only ends with a
    // lockstep host, where a key datagram moves the game on; against a real-time host the clock
    // has to be ticked instead.
    void startPlay() {
        send(rules::keys::START);
        while (!exchange.game().keysMatter()) {
            send(0);
        }
    }
};

TEST(LinkFaults, TheLockstepHostSendsItsFrameAgainWhenNoKeysCome) {
    HostOptions o;
    o.lockstep = true;
    o.seed = 0;
    o.faults.drop = 100;  // every frame datagram lost: only the resends tell
    o.faults.resendMs = 50;
    Peer peer(o);
    peer.startPlay();
    // From here the host owes an answer that the link has swallowed, so the resend is timed from
    // this datagram.
    peer.send(0);
    EXPECT_TRUE(peer.frames.empty());
    const std::uint64_t stepped = peer.exchange.counters().frames;
    const double due = peer.exchange.nextFrameAt();
    EXPECT_NEAR(due, peer.now + 0.05, 1e-9);
    // A tick before the due time must do nothing and say so by returning false. The next one,
    // exactly at the due time, sends.
    EXPECT_FALSE(peer.exchange.tick(peer.now + 0.049));
    EXPECT_TRUE(peer.exchange.tick(due));
    // A resend repeats the stored frame and must not step the game, otherwise a lossy link would
    // change the course of play.
    EXPECT_EQ(peer.exchange.counters().frames, stepped) << "the game stands still";
    EXPECT_EQ(peer.exchange.faults().counters().resent, 1u);
    EXPECT_NEAR(peer.exchange.nextFrameAt(), due + 0.05, 1e-9) << "and again";

    // With the losses over, the resend brings the frame that was lost, twice the same.
    HostOptions kept = o;
    kept.faults.drop = 0;
    kept.faults.dropKeys = 100;  // every key datagram after the first lost
    Peer keys(kept);
    // The first datagram names the peer and is exempt from the losses, so it gets its frame even
    // with all keys lost.
    keys.send(0);
    ASSERT_EQ(keys.frames.size(), 1u);
    const std::uint64_t before = keys.exchange.counters().frames;
    keys.send(rules::keys::START);
    EXPECT_EQ(keys.exchange.counters().frames, before) << "a lost key datagram moves nothing";
    keys.now = keys.exchange.nextFrameAt();
    EXPECT_NEAR(keys.now, 0.05, 1e-9) << "a loss of the faults: the peer is sure to wait";
    EXPECT_TRUE(keys.exchange.tick(keys.now));
    ASSERT_EQ(keys.frames.size(), 2u);
    // The whole packet is compared byte by byte: the peer must not be able to tell the repeat from
    // the frame it missed.
    EXPECT_EQ(std::memcmp(&keys.frames[0], &keys.frames[1], sizeof(FramePacket)), 0);
    // A lost key datagram is counted as a fault only. The host's own count stays at 1, as if it
    // had never arrived.
    EXPECT_EQ(keys.exchange.faults().counters().keysDropped, 1u);
    EXPECT_EQ(keys.exchange.counters().keyDatagrams, 1u);
    // No loss seen since: only a silence of half a second brings the frame again, so a slow
    // answer on its way is not crossed.
    EXPECT_NEAR(keys.exchange.nextFrameAt(), keys.now + HostExchange::REPEAT_SECONDS, 1e-9);

    // Without faults nothing is sent again during play, as before.
    HostOptions plain;
    plain.lockstep = true;
    plain.seed = 0;
    Peer quiet(plain);
    quiet.startPlay();
    // Infinity means that no send is due at any time: the host waits for keys alone. A loop that
    // sets its clock from nextFrameAt() has to check for this first.
    EXPECT_TRUE(std::isinf(quiet.exchange.nextFrameAt()));
}

// A player that sends its keys and waits for the frame that answers them, through a link that
// loses nine frame datagrams in ten: the resends bring every frame, and the host never counts
// the player as gone while it waits.
TEST(LinkFaults, TheHostStaysWhileItsPeerWaitsForALostFrame) {
    HostOptions o;
    o.lockstep = true;
    o.seed = 0;
    o.games = 1;
    // Thirty frames keep the game short, so that most of the test can go into waiting for answers
    // and into the time after the game.
    o.frames = 30;
    o.faults.drop = 90;
    Peer peer(o);
    const HostGame& game = peer.exchange.game();
    std::size_t seen = 0;
    int datagrams = 0;
    int afterTheGame = 0;  // datagrams sent on the attract screen after it, as a player may
    // The second bound ends the test if the game never finishes, which the checks below then
    // report.
    while (afterTheGame < 100 && datagrams < 5000) {
        afterTheGame += game.history.size() == 1 && game.phase == Phase::ATTRACT ? 1 : 0;
        // START is pressed until a game is open and never again once one has finished, so exactly
        // one game is played and the rest are empty datagrams on the attract screen.
        peer.send(game.recordOpen || !game.history.empty() ? 0 : rules::keys::START);
        ++datagrams;
        // Nothing has arrived since the last look, so the player stays silent and the clock jumps
        // from one resend to the next until a frame gets through. During all this time the host
        // must not regard itself as finished.
        while (peer.frames.size() == seen) {
            ASSERT_FALSE(peer.exchange.finished(peer.now)) << "left its peer waiting";
            peer.now = peer.exchange.nextFrameAt();
            // An infinite time would mean that no resend is planned, and this loop would then wait
            // for ever.
            ASSERT_FALSE(std::isinf(peer.now));
            peer.exchange.tick(peer.now);
        }
        seen = peer.frames.size();
    }
    ASSERT_EQ(game.history.size(), 1u);
    // With one datagram in ten getting through, a frame needs about ten tries, so some nine
    // resends for each key datagram. Three is a wide margin below that.
    EXPECT_GT(peer.exchange.faults().counters().resent, 3u * static_cast<unsigned>(datagrams));
    // Its last datagram answered, the player leaves; half a second later so does the host.
    EXPECT_GT(afterTheGame, 0);
    EXPECT_TRUE(peer.exchange.finished(peer.now + QUIET_SECONDS));
}

TEST(LinkFaults, ARealTimeStallSendsNothingWhileTheGameGoesOn) {
    HostOptions o;
    o.seed = 0;
    o.faults.stallSeconds = 1;
    o.faults.stallFrame = 300;
    Peer peer(o);
    // This first datagram names the peer; without it the host would have nowhere to send its
    // frames. START follows separately.
    peer.send(0);
    std::vector<std::pair<double, int>> seen;  // when each frame came, and the game's frame
    bool started = false;
    peer.send(rules::keys::START);
    // The clock is simulated, so 30 is a limit in game seconds for a game that never starts or
    // stops counting. 450 frames leave room for the stall at 300 and for frames after it.
    while (peer.now < 30 && (!started || peer.exchange.game().record.frames < 450)) {
        const std::size_t before = peer.frames.size();
        peer.now = peer.exchange.nextFrameAt();
        peer.exchange.tick(peer.now);
        // The key is let go as soon as the game is open, and the flag makes this happen once.
        if (!started && peer.exchange.game().recordOpen) {
            started = true;
            peer.send(0);
        }
        // Only ticks that delivered something are noted. During the stall the game's frame count
        // moves on without entries here, which leaves the gap searched for below.
        if (peer.frames.size() > before) {
            seen.emplace_back(peer.now, peer.exchange.game().record.frames);
        }
    }
    double longest = 0;
    int afterFrame = -1;
    for (std::size_t i = 1; i < seen.size(); ++i) {
        if (seen[i].first - seen[i - 1].first > longest) {
            longest = seen[i].first - seen[i - 1].first;
            afterFrame = seen[i - 1].second;
        }
    }
    // The stall begins with the step after the last frame sent and ends at the first step a
    // second later.
    const double period = 1 / DEFAULT_FPS;
    // The last frame leaves at step 299, the stall starts one period later at step 300 and lasts a
    // second, and sending resumes at the next step. So the gap is at least one second and one
    // period, and less than one second and two periods.
    EXPECT_GE(longest, 1 + period - 1e-9);
    EXPECT_LT(longest, 1 + 2 * period);
    EXPECT_EQ(afterFrame, 299) << "the last frame sent before the stall";
    EXPECT_EQ(peer.exchange.faults().counters().stalls, 1u);
    // The count is whole, so this accepts 61 or 62: one step more or less falls into the second
    // depending on rounding.
    EXPECT_NEAR(static_cast<double>(peer.exchange.faults().counters().stallDropped), 61.5, 1);
    EXPECT_GE(peer.exchange.game().record.frames, 450) << "the game went on";
}

// std::system returns a wait status, not an exit code. A shell ended by a signal has no exit code
// and gives -1, which cannot be mistaken for success.
int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A path prefix in the temporary directory of the test run. Each caller adds its own endings, so
// the tag has to differ between tests or they overwrite each other's files.
std::string basePath(const std::string& tag) {
    return ::testing::TempDir() + "link_faults_" + tag;
}

// felshost in lockstep with lost frames and keys against felsbot over loopback: the game
// ends, twice the same, and the summary counts the faults.
TEST(LinkFaults, ALockstepGameOverUdpWithLossesEndsAndRepeats) {
    std::string summaries[2];
    std::string records[2];
    for (int i = 0; i < 2; ++i) {
        const std::string base = basePath("udp" + std::to_string(i));
        // The host runs in the background and the short sleep lets it open its socket before the
        // bot sends. The exit code of each is kept, and the last two tests fail the command if
        // either is not 0. The timeouts turn a hang into such a failure.
        const std::string command =
            "timeout 120 '" FELSHOST_BINARY
            "' --address 127.0.8.1 --lockstep --seed 2 --games 1 --frames 600 --quiet "
            "--drop 5 --drop-keys 5 --fault-seed 4 --json '" +
            base + ".json' --record '" + base + ".rec' >'" + base + ".out' 2>'" + base +
            ".err' & sleep 0.3; timeout 120 '" FELSBOT_BINARY "' 127.0.8.1 -n1 >'" + base +
            ".bot' 2>&1; bot=$?; wait $!; host=$?; test $bot = 0 && test $host = 0";
        ASSERT_EQ(run(command), 0) << readFile(base + ".err") << readFile(base + ".bot");
        summaries[i] = readFile(base + ".json");
        records[i] = readFile(base + ".rec");
    }
    // Real sockets and processes never run with the same timing twice. The files still match
    // because in lockstep the game moves on keys and not on time, and the faults are drawn from
    // the fixed seed.
    EXPECT_EQ(summaries[0], summaries[1]);
    EXPECT_TRUE(records[0] == records[1]) << "every datagram the same";
    // The last argument turns exceptions off: bad JSON gives a discarded value, which is no
    // object, so the check below fails with the text instead of throwing.
    const nlohmann::json j = nlohmann::json::parse(summaries[0], nullptr, false);
    ASSERT_TRUE(j.is_object()) << summaries[0];
    EXPECT_EQ(j["games"][0]["ended"], "time limit");
    EXPECT_GT(j["link"]["dropped"].get<int>(), 0);
    EXPECT_GT(j["link"]["keysDropped"].get<int>(), 0);
    EXPECT_GE(j["link"]["resent"].get<int>(),
              j["link"]["dropped"].get<int>() + j["link"]["keysDropped"].get<int>())
        << "every loss answered by a resend";
    EXPECT_EQ(j["faults"]["drop"], 5);

    // The arena's virtual link makes the same faults: the same game.
    const std::string arenaJson = basePath("udp_arena.json");
    // Seed, length, player and faults must match the command above, since the two games are
    // compared field by field.
    ASSERT_EQ(run("'" FELSARENA_BINARY "' --quiet --player bot --seeds 2 --frames 600 --drop 5 "
                  "--drop-keys 5 --fault-seed 4 --json '" +
                  arenaJson + "' >/dev/null"),
              0);
    const nlohmann::json a = nlohmann::json::parse(readFile(arenaJson), nullptr, false);
    ASSERT_TRUE(a.is_object());
    // The loop goes over the host's fields, so the arena may report more than the host does but
    // must agree on all that the host has.
    for (const auto& field : j["games"][0].items()) {
        EXPECT_EQ(a["games"][0][field.key()], field.value()) << field.key();
    }
}

// The arena's games through each fault, in real time and in lockstep: they end, they repeat,
// and the report counts what was done.
TEST(LinkFaults, ArenaGamesThroughEachFaultRepeat) {
    const char* cases[] = {"--drop 20", "--drop-keys 5", "--duplicate 5 --reorder 5",
                           "--delay 5 --jitter 20", "--burst 30/600 --stall 2@700"};
    // The empty string stands for lockstep, which the arena uses unless told otherwise; the check
    // of report["lockstep"] below rests on this.
    for (const char* clock : {"--realtime", ""}) {
        for (const char* faults : cases) {
            SCOPED_TRACE(std::string(clock) + " " + faults);
            std::string games[2];
            // Declared outside the loop so that the second run's report is still there for the
            // checks after it.
            nlohmann::json report;
            for (int i = 0; i < 2; ++i) {
                const std::string json = basePath("arena") + std::to_string(i) + ".json";
                ASSERT_EQ(
                    run("'" FELSARENA_BINARY "' --quiet --player bot --seeds 5 --frames 1500 " +
                        std::string(clock) + " " + faults + " --json '" + json + "' >/dev/null"),
                    0);
                report = nlohmann::json::parse(readFile(json), nullptr, false);
                ASSERT_TRUE(report.is_object());
                nlohmann::json game = report["games"][0];
                // This field is left out of the comparison; all the rest has to match. dump()
                // writes the keys in sorted order, so equal games give equal text.
                game.erase("turnTimes");
                games[i] = game.dump();
            }
            EXPECT_EQ(games[0], games[1]);
            const nlohmann::json& link = report["games"][0]["link"];
            const nlohmann::json& game = report["games"][0];
            EXPECT_FALSE(game["failed"].get<bool>()) << game["error"];
            EXPECT_EQ(report["lockstep"], std::string(clock).empty());
            // One sum serves every row, because each raises at least one of these counters. Losses
            // from the stall are not part of it, so in the last row it is the bursts that have to
            // show.
            const std::uint64_t done =
                link["dropped"].get<std::uint64_t>() + link["keysDropped"].get<std::uint64_t>() +
                link["duplicated"].get<std::uint64_t>() + link["reordered"].get<std::uint64_t>() +
                link["delayed"].get<std::uint64_t>() + link["burstDropped"].get<std::uint64_t>();
            EXPECT_GT(done, 0u) << link;
            // Only one game is played, so the totals for the player must equal the figures of that
            // game.
            EXPECT_EQ(report["statistics"]["bot"]["link"]["frames"], link["frames"]);
        }
    }
}

// tools/robustness: every fault on both clocks, in its table and JSON; in lockstep a lost
// frame costs no point, in real time it is lost to the player.
TEST(LinkFaults, TheRobustnessToolPlaysEveryFaultOnBothClocks) {
    const std::string base = basePath("robustness");
    // The script is told not to build, so it uses the programs already in the build directory,
    // which have to be there before this test runs.
    const std::string command =
        "timeout 240 '" FELSROBUSTNESS_SCRIPT "' --build-dir '" FELS_BUILD_DIR
        "' --no-build --quiet --seeds 4-5 --frames 900 --player bot --json '" +
        base + ".json' --table '" + base + ".md' >'" + base + ".out' 2>'" + base + ".err'";
    ASSERT_EQ(run(command), 0) << readFile(base + ".err");
    const nlohmann::json j = nlohmann::json::parse(readFile(base + ".json"), nullptr, false);
    ASSERT_TRUE(j.is_object()) << readFile(base + ".err");
    for (const char* clock : {"realtime", "lockstep"}) {
        // Each clock has the same nine entries, the one without faults among them. A fault added
        // to the tool changes this number.
        EXPECT_EQ(j["runs"][clock].size(), 9u) << clock;
        for (const auto& run : j["runs"][clock].items()) {
            EXPECT_EQ(run.value()["bot"]["failed"], 0) << clock << " " << run.key();
            // Seeds 4 to 5 make two games.
            EXPECT_EQ(run.value()["bot"]["games"], 2) << clock << " " << run.key();
        }
    }
    const nlohmann::json& lockstep = j["runs"]["lockstep"];
    // The means can be compared exactly: a resend brings each lost frame before the game moves on,
    // so the bot sees the same frames and plays the same game as without faults.
    EXPECT_EQ(lockstep["frames dropped 20 %"]["bot"]["mean"], lockstep["none"]["bot"]["mean"]);
    const nlohmann::json& realtime = j["runs"]["realtime"]["frames dropped 20 %"]["bot"];
    EXPECT_GT(realtime["link"]["dropped"].get<int>(), 0);
    EXPECT_EQ(realtime["link"]["resent"], 0) << "real time sends no frame twice";
    const std::string table = readFile(base + ".md");
    EXPECT_NE(table.find("| bursts of 30 frames every 600 |"), std::string::npos) << table;
    // Standard output must hold the table and nothing else, so a progress line printed there would
    // break this; messages belong on the error stream.
    EXPECT_EQ(readFile(base + ".out"), table) << "the tables printed and written";
}

}  // namespace
