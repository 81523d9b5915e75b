// The host's exchange of datagrams in memory: when the answer to a frame datagram first
// shows on the screen, in both clocks and with and without the display delay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "connection.h"
#include "displaylist.h"
#include "exchange_peer.h"
#include "hostdisplay.h"
#include "hostexchange.h"

using namespace host;
using namespace rules;

namespace {

using testpeer::PEER_ADDRESS;
using testpeer::PEER_PORT;

std::string listOf(const FramePacket& packet) {
    // Word 0 alternates whatever the list; the comparison is about what is drawn.
    return std::string(reinterpret_cast<const char*>(packet.vectorRam) + 2, VECTOR_RAM_SIZE - 2);
}

// A client of the exchange that answers every frame datagram with the keys it is given,
// on a clock of its own.
struct Client : testpeer::ExchangePeer {
    using ExchangePeer::ExchangePeer;

    void send(std::uint8_t keys) { sendKeys(keys, static_cast<std::uint8_t>(frames.size())); }
    // Answers the newest frame datagram; in real time the next frame then comes due.
    void answer(std::uint8_t keys) {
        const std::size_t before = frames.size();
        send(keys);
        if (frames.size() == before) {
            now = exchange.nextFrameAt();
            exchange.tick(now);
        }
    }
    // Starts a game and answers until the ship is alive and can fire.
    void play() {
        answer(keys::START);
        while (exchange.game().state.objects.ship.state != ShipState::ALIVE) {
            answer(0);
        }
        for (int i = 0; i < 4; ++i) {
            answer(0);
        }
    }
};

TEST(HostExchange, AnAnswerShowsTwoDatagramsLaterAsOnTheGamesDoubleBuffer) {
    struct Case {
        bool lockstep;
        int delay;
        std::uint8_t key;
        int firstSeen;  // datagrams after the one answered
    } const cases[] = {
        {true, 1, keys::LEFT, 2},  {true, 1, keys::FIRE, 2},  {true, 0, keys::LEFT, 1},
        {true, 0, keys::FIRE, 1},  {false, 1, keys::LEFT, 2}, {false, 1, keys::FIRE, 2},
        {false, 0, keys::LEFT, 1}, {false, 0, keys::FIRE, 1}, {true, 2, keys::FIRE, 3},
    };
    for (const Case& c : cases) {
        HostOptions o;
        o.lockstep = c.lockstep;
        o.displayDelay = c.delay;
        // Two clients answer alike but for one key; their screens part where it shows.
        Client pressed(o);
        Client idle(o);
        pressed.play();
        idle.play();
        // One rotation step from here shows another picture of the ship.
        pressed.exchange.game().state.objects.ship.direction = 2;
        idle.exchange.game().state.objects.ship.direction = 2;
        ASSERT_EQ(listOf(pressed.frames.back()), listOf(idle.frames.back()));
        const std::size_t k = pressed.frames.size() - 1;
        pressed.answer(c.key);
        idle.answer(0);
        for (int i = 0; i < 4; ++i) {
            pressed.answer(0);
            idle.answer(0);
        }
        std::size_t first = k;
        while (first < pressed.frames.size() &&
               listOf(pressed.frames[first]) == listOf(idle.frames[first])) {
            ++first;
        }
        EXPECT_EQ(static_cast<int>(first - k), c.firstSeen)
            << (c.lockstep ? "lockstep" : "real time") << ", delay " << c.delay << ", key "
            << int(c.key);
        // The frame number and ping are those of the datagram, not of the list.
        EXPECT_EQ(pressed.frames[k + 1].frameNumber, static_cast<std::uint8_t>(k + 1));
        EXPECT_EQ(pressed.frames[k + 1].ping, static_cast<std::uint8_t>(k + 1));
    }
}

// The start pass writes no list: its datagram shows the list of two passes before, which
// after a bare reset is the empty list and after a seed's passes the one before the last.
TEST(HostExchange, TheStartDatagramShowsTheListOfTwoPassesBefore) {
    for (const std::uint64_t seed : {0, 3}) {
        HostOptions o;
        o.lockstep = true;
        o.seed = seed;
        Client client(o);
        client.answer(keys::START);
        ASSERT_EQ(client.frames.size(), 1u);
        EXPECT_EQ(client.exchange.game().record.frames, 1);
        const FramePacket& first = client.frames[0];
        if (seed == 0) {
            EXPECT_EQ(first.vectorRam[2] | first.vectorRam[3] << 8, 0xB0B0)
                << "a HALT after word 0";
            continue;
        }
        HostSettings settings;
        settings.seed = 0;
        HostGame game(settings);
        for (long pass = 1; pass < seedPasses(seed); ++pass) {
            game.step(0);
        }
        DisplayListWriter writer(JUMP_BUFFER_A);
        buildFrame(game, writer);
        FramePacket expected;
        writer.copyTo(expected);
        EXPECT_EQ(listOf(first), listOf(expected));
        // And the next datagram the list of the pass before the start.
        client.answer(0);
        game.step(0);
        DisplayListWriter next(JUMP_BUFFER_A);
        buildFrame(game, next);
        next.copyTo(expected);
        EXPECT_EQ(listOf(client.frames[1]), listOf(expected));
    }
}

// No clock moves a lockstep game: outside play each key datagram moves it three passes
// (one if it starts a game), in play one, and only the initials entry repeats a frame to
// a peer that waits without sending.
TEST(HostExchange, LockstepMovesByKeyDatagramsOnly) {
    HostOptions o;
    o.lockstep = true;
    o.seed = 0;
    o.frames = 200;
    Client client(o);
    const HostGame& game = client.exchange.game();
    EXPECT_TRUE(std::isinf(client.exchange.nextFrameAt()));
    for (int i = 0; i < 5; ++i) {
        client.send(0);
    }
    EXPECT_EQ(client.frames.size(), 5u);
    EXPECT_EQ(client.exchange.counters().frames, 15u);
    EXPECT_EQ(game.state.frame, 15);
    EXPECT_EQ(client.frames.back().frameNumber, 14);
    client.send(keys::START);
    EXPECT_EQ(client.exchange.counters().frames, 16u);
    EXPECT_EQ(game.phase, Phase::PLAY);
    for (int i = 0; i < 10; ++i) {
        client.send(0);
    }
    EXPECT_EQ(client.exchange.counters().frames, 26u);
    EXPECT_TRUE(std::isinf(client.exchange.nextFrameAt()));
    EXPECT_FALSE(client.exchange.tick(1e9));

    // The entry: a peer that waits half a second gets the newest datagram again.
    HostGame& entry = client.exchange.game();
    entry.phase = Phase::ENTRY;
    entry.entryRow = 0;
    entry.entryFrames = 1000;
    client.send(0);
    const std::uint64_t passes = client.exchange.counters().frames;
    const double due = client.exchange.nextFrameAt();
    EXPECT_DOUBLE_EQ(due, client.now + HostExchange::REPEAT_SECONDS);
    EXPECT_FALSE(client.exchange.tick(due - 0.01));
    ASSERT_TRUE(client.exchange.tick(due));
    EXPECT_EQ(client.exchange.counters().frames, passes);
    ASSERT_GE(client.frames.size(), 2u);
    const FramePacket& repeat = client.frames.back();
    const FramePacket& answer = client.frames[client.frames.size() - 2];
    EXPECT_EQ(std::memcmp(&repeat, &answer, sizeof repeat), 0);
}

TEST(HostExchange, TheDirectionIsKeptFromOneGameIntoTheNextInBothClocks) {
    for (const bool lockstep : {true, false}) {
        HostOptions o;
        o.lockstep = lockstep;
        o.frames = 300;
        Client client(o);
        EXPECT_EQ(client.exchange.game().state.objects.ship.direction, 0) << "0 at power-on";
        client.play();
        for (int i = 0; i < 10; ++i) {
            client.answer(keys::LEFT);
        }
        while (client.exchange.game().phase == Phase::PLAY) {
            client.answer(0);
        }
        client.answer(keys::START);
        const HostGame& game = client.exchange.game();
        ASSERT_EQ(game.record.number, 2);
        EXPECT_EQ(game.state.objects.ship.direction, 30) << (lockstep ? "lockstep" : "real time");
    }
}

}  // namespace
