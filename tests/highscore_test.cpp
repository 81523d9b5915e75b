// High-score entry: the ring distance, the reader of the letter-selection screen, and the
// typing of a token over loopback against a scripted host with the key strokes it sees.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "connection.h"
#include "displaylist.h"
#include "fake_platform.h"
#include "game.h"
#include "scripted_host.h"
#include "test_loopback.h"

namespace {

const std::uint32_t SCORE = 1230;  // drawn " 1230": a blank follows the initials

TEST(Chardistance, KnownPairs) {
    const struct {
        char target;
        char current;
        int expected;
    } cases[] = {
        {'A', 'A', 0},   {' ', ' ', 0},  {'A', 'B', 1},   {'B', 'A', -1},
        {' ', 'A', 1},   {'A', ' ', -1}, {'A', 'Z', -2},  {'Z', 'A', 2},
        {'Z', ' ', 1},   {' ', 'Z', -1}, {'A', 'N', 13},  {'A', 'O', -13},
        {'N', 'A', -13}, {'O', 'A', 13}, {'K', 'A', -10}, {'P', 'A', 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chardistance(c.target, c.current), c.expected)
            << "'" << c.target << "' from '" << c.current << "'";
    }
}

TEST(Chardistance, IsTheShortestWayRoundTheRing) {
    const std::string ring = " ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (std::size_t t = 0; t < ring.size(); ++t) {
        for (std::size_t c = 0; c < ring.size(); ++c) {
            const int d = chardistance(ring[t], ring[c]);
            ASSERT_GE(d, -13);
            ASSERT_LE(d, 13);
            ASSERT_EQ(((d - static_cast<int>(c) + static_cast<int>(t)) % 27 + 27) % 27, 0);
            ASSERT_EQ(d == 0, t == c);
        }
    }
}

// ---------------------------------------------------------------------------------------
// The reader.

class HighscoreReader : public ::testing::Test {
protected:
    Connection connection{testnet::loopback("127.0.0.41")};
    Game game{connection, nullptr};

    bool read(const DisplayListWriter& list, int index, char* shown) {
        FramePacket packet;
        list.copyTo(packet);
        return game.InterpretHighscoreScreen(packet, index, shown);
    }
};

TEST_F(HighscoreReader, ReadsTheInitialsOfTheGamesScreen) {
    const struct {
        const char* initials;
        int index;
        char expected;
    } cases[] = {
        {"A  ", 0, 'A'}, {"K  ", 0, 'K'}, {"KA ", 1, 'A'}, {"KP ", 0, 'K'},
        {"KP ", 1, 'P'}, {"KPA", 2, 'A'}, {"KPZ", 2, 'Z'}, {"A  ", 1, ' '},
    };
    for (const auto& c : cases) {
        char shown = 0;
        EXPECT_TRUE(read(testhost::screens::letterEntry(c.initials, SCORE), c.index, &shown));
        EXPECT_EQ(shown, c.expected) << "'" << c.initials << "' " << c.index;
    }
}

// From 10000 points on the score has no leading blank; a blank initial, drawn as an
// underline, must still read as a blank and not as the score's final O.
TEST_F(HighscoreReader, BlankInitialsReadAsBlanksWhateverTheScore) {
    const struct {
        const char* initials;
        int index;
        char expected;
    } cases[] = {
        {"A  ", 1, ' '}, {"K  ", 1, ' '}, {"KP ", 2, ' '}, {"KA ", 1, 'A'}, {"   ", 0, ' '},
    };
    for (const std::uint32_t score : {SCORE, 12340u, 99990u}) {
        for (const auto& c : cases) {
            char shown = 0;
            EXPECT_TRUE(read(testhost::screens::letterEntry(c.initials, score), c.index, &shown));
            EXPECT_EQ(shown, c.expected) << "'" << c.initials << "' " << c.index << " " << score;
        }
    }
}

TEST_F(HighscoreReader, HandMadeScreens) {
    const struct {
        const char* name;
        const char* text;
        int index;
        bool selection;
        char expected;
    } cases[] = {
        {"initials after DRUECKEN", "BUCHSTABENWAHL DRUECKENXY ", 1, true, 'Y'},
        {"DRUECKENWENN is not the initials word", "BUCHSTABENWAHL DRUECKENWENN AB ", 0, true, '?'},
        {"two letters and the end of the list for initial 2", "BUCHSTABENWAHL DRUECKENKP", 2, true,
         '?'},
        {"a blank inside the initials word goes on reading", "DRUECKEN AB ", 2, false, 'B'},
        {"no selection word", "HOECHSTERGEBNIS DRUECKENABC ", 0, false, 'A'},
        // The reader takes position 8 of whatever is left in the buffer.
        {"the selection word needs its blank", "BUCHSTABENWAHL", 0, false, 'E'},
        {"nothing to read", "", 0, false, '?'},
    };
    for (const auto& c : cases) {
        DisplayListWriter list;
        list.message(48, 616, c.text);
        list.halt();
        char shown = 0;
        EXPECT_EQ(read(list, c.index, &shown), c.selection) << c.name;
        EXPECT_EQ(shown, c.expected) << c.name;
    }
}

TEST_F(HighscoreReader, OnlyCallsAreRead) {
    DisplayListWriter list;
    list.position(48, 616, 1);
    list.longVector(7, 0, 0, 0);
    list.text("BUCH");
    list.longVector(3, 0xA78, 0xB2C, 7);  // words that look like letters are vector fields
    list.shortVector(1, 2, 0, 7);
    list.call(vrom::SAUCER);
    list.text("STABENWAHL DRUECKEN");
    list.position(400, 228, 2);
    list.text("Q ");
    char shown = 0;
    EXPECT_TRUE(read(list, 0, &shown));
    EXPECT_EQ(shown, 'Q');
}

// The letter in the last word of the vector RAM (byte 1022) is read; the frame number and
// ping after it, here a call of Q, are not.
TEST_F(HighscoreReader, TheScanEndsWithTheLastWordOfTheVectorRam) {
    std::vector<std::uint16_t> words = {JUMP_BUFFER_A};
    for (const char c : std::string("BUCHSTABENWAHL DRUECKENK")) {
        words.push_back(static_cast<std::uint16_t>(0xC000 | vrom::characterTarget(c)));
    }
    while (words.size() < DISPLAY_LIST_WORDS - 1) {
        words.push_back(0xF000);  // an unlit short vector
    }
    words.push_back(static_cast<std::uint16_t>(0xC000 | vrom::characterTarget('P')));
    FramePacket packet;
    for (std::size_t i = 0; i < DISPLAY_LIST_WORDS; ++i) {
        packet.vectorRam[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
        packet.vectorRam[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    const std::uint16_t q = static_cast<std::uint16_t>(0xC000 | vrom::characterTarget('Q'));
    packet.frameNumber = static_cast<std::uint8_t>(q & 0xFF);
    packet.ping = static_cast<std::uint8_t>(q >> 8);

    const struct {
        int index;
        char expected;
    } cases[] = {{0, 'K'}, {1, 'P'}, {2, '?'}};
    for (const auto& c : cases) {
        char shown = 0;
        EXPECT_TRUE(game.InterpretHighscoreScreen(packet, c.index, &shown));
        EXPECT_EQ(shown, c.expected) << c.index;
    }
}

TEST_F(HighscoreReader, AnInvalidFirstWordLeavesTheLetter) {
    DisplayListWriter list(0xE000);
    list.text("BUCHSTABENWAHL DRUECKENABC ");
    char shown = 'x';
    EXPECT_FALSE(read(list, 0, &shown));
    EXPECT_EQ(shown, 'x');
}

TEST_F(HighscoreReader, OverlongTextStaysInTheBuffer) {
    DisplayListWriter list;
    list.text("BUCHSTABENWAHL DRUECKEN");
    while (!list.overflowed()) {
        list.call(vrom::LETTER[2]);
    }
    char shown = 0;
    EXPECT_TRUE(read(list, 2, &shown));
    EXPECT_EQ(shown, 'C');
}

// ---------------------------------------------------------------------------------------
// Typing over loopback. The scripted host answers every key datagram with the entry screen,
// stepping the letter as the game does; it shows the high-score table once three letters
// are accepted.

const std::uint8_t H = KeysPacket::KEY_HYPERSPACE;
const std::uint8_t L = KeysPacket::KEY_LEFT;
const std::uint8_t R = KeysPacket::KEY_RIGHT;
const int IDLE_MS = 150;  // the host repeats its frame for a bot that receives first
const std::uint8_t PRIMING_PING = 7;

// Key strokes as the bot must send them: each stroke is the key, then a released datagram.
std::vector<std::uint8_t> strokes(const std::vector<std::pair<std::uint8_t, int>>& runs) {
    std::vector<std::uint8_t> keys;
    for (const auto& run : runs) {
        for (int i = 0; i < run.second; ++i) {
            keys.push_back(run.first);
            keys.push_back(0);
        }
    }
    return keys;
}

// The entry step, ended after a bounded number of key datagrams, so that a bot that never
// settles on a letter fails the test instead of typing forever.
testhost::Step boundedEntry(testhost::LetterEntry& entry) {
    const int MAX_DATAGRAMS = 200;
    testhost::Step step = entry.step(IDLE_MS);
    auto respond = step.respond;
    auto count = std::make_shared<int>(0);
    step.respond = [respond, count](const KeysPacket& keys, FramePacket& packet) {
        return respond(keys, packet) || ++*count >= MAX_DATAGRAMS;
    };
    return step;
}

class HighscoreEntry : public ::testing::Test {
protected:
    // Names the bot to the host, as the run loop's exchanges before the entry do.
    static void prime(Connection& connection) {
        KeysPacket keys;
        keys.clear();
        keys.ping = PRIMING_PING;
        connection.SendPacket(keys);
    }

    // The keys of every datagram after the priming one, without the always-set bit.
    static std::vector<std::uint8_t> typed(const testhost::ScriptedHost& host) {
        std::vector<std::uint8_t> keys;
        const std::vector<KeysPacket> all = host.keys();
        for (std::size_t i = 1; i < all.size(); ++i) {
            keys.push_back(static_cast<std::uint8_t>(all[i].keys & ~KeysPacket::KEYS_RELEASED));
        }
        return keys;
    }

    fake::RecordingSleep sleep;
};

TEST_F(HighscoreEntry, TypesKpzWithTheExactKeys) {
    testhost::LetterEntry entry(SCORE);
    testhost::ScriptedHost host(
        testnet::loopback("127.0.0.42"),
        {boundedEntry(entry), testhost::frame(testhost::screens::table(SCORE, "KPZ"))});
    Connection connection(testnet::loopback("127.0.0.42"));
    Game game(connection, nullptr);
    prime(connection);
    game.WriteHighscore("kpz");

    // K: ten steps forward from A (left); P: twelve back through the blank (right);
    // Z: two back (right); each accepted with hyperspace.
    const std::vector<std::uint8_t> expected =
        strokes({{L, 10}, {H, 1}, {R, 12}, {H, 1}, {R, 2}, {H, 1}});
    EXPECT_EQ(typed(host), expected);
    EXPECT_EQ(entry.accepted(), "KPZ");

    // Every datagram carries one less than the ping of the frame received last; the host
    // echoes each one, so the tags count down from the priming one.
    const std::vector<KeysPacket> all = host.keys();
    ASSERT_EQ(all.size(), expected.size() + 1);
    for (std::size_t i = 1; i < all.size(); ++i) {
        EXPECT_EQ(all[i].ping, static_cast<std::uint8_t>(PRIMING_PING - i)) << i;
        EXPECT_EQ(std::string(all[i].signature, 6), "plovix");
    }
    // 100 ms after every datagram.
    EXPECT_EQ(sleep.calls(), std::vector<std::uint32_t>(expected.size(), 100));
}

TEST_F(HighscoreEntry, LowerCaseNonLettersAndAShortToken) {
    testhost::LetterEntry entry(SCORE);
    testhost::ScriptedHost host(
        testnet::loopback("127.0.0.43"),
        {boundedEntry(entry), testhost::frame(testhost::screens::table(SCORE, "A"))});
    Connection connection(testnet::loopback("127.0.0.43"));
    Game game(connection, nullptr);
    prime(connection);
    game.WriteHighscore("a1");

    // 'a' is the A already shown; '1' becomes the blank, one step back from A.
    EXPECT_EQ(typed(host), strokes({{H, 1}, {R, 1}, {H, 1}}));
    EXPECT_EQ(entry.accepted(), "A ");
}

TEST_F(HighscoreEntry, EndsAtOnceWithoutTheSelectionScreen) {
    testhost::Step table = testhost::frame(testhost::screens::table(SCORE, "ABC"));
    table.idleMs = IDLE_MS;
    testhost::ScriptedHost host(testnet::loopback("127.0.0.44"), {table});
    Connection connection(testnet::loopback("127.0.0.44"));
    Game game(connection, nullptr);
    prime(connection);
    game.WriteHighscore("kpz");
    EXPECT_TRUE(typed(host).empty());
    EXPECT_TRUE(sleep.calls().empty());
}

TEST_F(HighscoreEntry, EndsWhenTheScreenGoesInTheMiddleOfALetter) {
    testhost::LetterEntry entry(SCORE);
    testhost::Step letters = entry.step(IDLE_MS);
    letters.respond = nullptr;  // keeps showing "A" and does not step
    letters.repeat = 4;         // answers the priming datagram and three key datagrams
    testhost::ScriptedHost host(testnet::loopback("127.0.0.45"),
                                {letters, testhost::frame(testhost::screens::table(SCORE, "A"))});
    Connection connection(testnet::loopback("127.0.0.45"));
    Game game(connection, nullptr);
    prime(connection);
    game.WriteHighscore("b");
    // Left is pressed (B is one forward of A), the screen keeps showing A, so left is
    // pressed again; its release brings the table and the entry stops.
    EXPECT_EQ(typed(host), strokes({{L, 2}}));
}

TEST_F(HighscoreEntry, ANullTokenTypesNothing) {
    Connection connection(testnet::loopback("127.0.0.46"));
    Game game(connection, nullptr);
    game.WriteHighscore(nullptr);
    EXPECT_TRUE(sleep.calls().empty());
}

}  // namespace
