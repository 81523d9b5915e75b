// Screen decoder: instruction forms from hand-written hex words, score reading, phase
// words, the ship's vector pair, size counts, events against the previous frame, the
// hand-over to the trackers, and lists that ask for more than the record holds.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "connection.h"
#include "displaylist.h"
#include "game.h"
#include "gamestatus.h"
#include "stats.h"
#include "test_loopback.h"

namespace {

using Words = std::vector<std::uint16_t>;

// A packet from raw words (word 0 first); the rest of the vector RAM is zero.
FramePacket rawPacket(const Words& words, std::uint8_t frameNumber = 0, std::uint8_t ping = 0) {
    FramePacket packet;
    // The whole vector RAM is cleared first, so a short word list is followed by zeros and not by
    // leftover values.
    for (int i = 0; i < VECTOR_RAM_SIZE; ++i) {
        packet.vectorRam[i] = 0;
    }
    // Words beyond the size of the display list are dropped.
    for (std::size_t i = 0; i < words.size() && i < DISPLAY_LIST_WORDS; ++i) {
        // The low byte goes first: 0xE001 is stored as 0x01, 0xE0.
        packet.vectorRam[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
        packet.vectorRam[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    packet.frameNumber = frameNumber;
    packet.ping = ping;
    return packet;
}

// The counterpart of rawPacket for lists built with the writer instead of by hand.
FramePacket packetOf(const DisplayListWriter& list) {
    FramePacket packet;
    list.copyTo(packet);
    return packet;
}

// A one-player screen: optional text, ship, saucer, asteroids, score and reserve ships.
struct Scene {
    // Present by default, because the ship's vectors are what makes a frame count as play.
    bool ship = true;
    // One asteroid for each entry. The decoder counts scale 0 as large, 15 as medium and the
    // others as small.
    std::vector<int> asteroidScales;
    int saucer = 0;  // scale; 0: none
    // The number of reserve-ship icons drawn.
    int lives = 0;
    int score = 0;  // -1: the score is not drawn
    // Null draws no text. A phase word is judged when something ends it, so the texts here carry a
    // trailing blank.
    const char* text = nullptr;
};

const int SHIP_X = 500;
const int SHIP_Y = 460;

// The two long vectors the decoder takes for a ship: opcode 6, brightness 12, neither part zero.
// The view is the first minus the second, here (768 + 768, -256 + 256) = (1536, 0).
void shipPair(DisplayListWriter& list) {
    list.longVector(6, 768, -256, 12);
    list.longVector(6, -768, -256, 12);
}

DisplayListWriter sceneList(const Scene& scene) {
    DisplayListWriter list;
    // The text comes before the ship. A ship drawn after a word turns the phase to play, so scenes
    // meant to show another phase leave the ship out.
    if (scene.text != nullptr) {
        list.message(400, 628, scene.text);
    }
    if (scene.ship) {
        list.position(SHIP_X, SHIP_Y, 14);
        list.settle(14);
        shipPair(list);
    }
    if (scene.saucer != 0) {
        list.position(300, 300, scene.saucer);
        list.settle(scene.saucer);
        list.call(vrom::SAUCER);
    }
    // Asteroids stand side by side at x = 100, 160, 220 and so on, which lets a test find the
    // third one at 220.
    int x = 100;
    for (const int sf : scene.asteroidScales) {
        list.position(x, 400, sf);
        list.settle(sf);
        list.call(vrom::ASTEROID[0]);
        x += 60;
    }
    list.call(vrom::COPYRIGHT);
    if (scene.score >= 0) {
        // Score digits are read only after a positioning at (100, 876) with scale 1.
        list.position(100, 876, 1);
        list.longVector(7, 0, 0, 0);
        list.scoreDigits(static_cast<std::uint32_t>(scene.score));
    }
    if (scene.lives > 0) {
        // This positioning also ends the score reading, so nothing drawn from here on can be taken
        // for a digit.
        list.position(160, 852, 14);
        for (int i = 0; i < scene.lives; ++i) {
            list.call(vrom::SHIP_ICON);
        }
    }
    list.position(508, 508, 1);
    list.halt();
    return list;
}

// A scene in play, with the ship and a score of 0. Scales and lives are set on request.
Scene play(std::vector<int> scales = {}, int lives = 0) {
    Scene s;
    s.asteroidScales = std::move(scales);
    s.lives = lives;
    return s;
}

// This helper and the next two take the scene by value and return the changed copy, so calls can
// be nested around play().
Scene withoutShip(Scene s) {
    s.ship = false;
    return s;
}

Scene withSaucer(Scene s, int scale) {
    s.saucer = scale;
    return s;
}

Scene withText(Scene s, const char* text) {
    s.text = text;
    return s;
}

class ScreenDecoder : public ::testing::Test {
protected:
    // Declared before the game, which is constructed with it: members are initialised in the order
    // of their declaration.
    Connection connection{testnet::loopback("127.0.0.40")};
    Game game{connection, nullptr};
    // Kept for the whole test, like the game's own memory, so each further decode is compared with
    // the frame before it.
    GameStatus status;

    // The overloads build on each other: a scene becomes a list, a list a packet, and the packet
    // goes to the decoder.
    void decode(const FramePacket& packet) { game.InterpretScreen(packet, status); }
    void decode(const DisplayListWriter& list) { decode(packetOf(list)); }
    void decode(const Scene& scene) { decode(sceneList(scene)); }
    void decodeWords(const Words& words, std::uint8_t frameNumber = 0, std::uint8_t ping = 0) {
        decode(rawPacket(words, frameNumber, ping));
    }
    // The on-screen score this frame reported to the statistics.
    static int reportedScore() { return stats.currentScore; }
};

// ---------------------------------------------------------------------------------------
// Instruction forms, written by hand as raw words and checked against the bit layouts.

struct HexCase {
    const char* name;
    Words words;
    // Runs on the record after the decode. An ASSERT in it leaves just the lambda, which is enough
    // to protect the array accesses that follow it.
    std::function<void(const GameStatus&)> check;
};

TEST_F(ScreenDecoder, HandWrittenWordsOfEveryInstructionForm) {
    const HexCase cases[] = {
        {"LABS y=0x17A x=0x07D G0, JSRL asteroid shape 1",
         {0xE001, 0xA17A, 0x007D, 0xC8F3, 0xB0B0},
         [](const GameStatus& s) {
             // 0xA17A holds y in its low ten bits, 0x17A = 378. 0x007D holds scale 0 in the top
             // four bits and x = 125.
             ASSERT_EQ(s.asteroidCount, 1u);
             EXPECT_EQ(s.asteroids[0].sighting.x, 125);
             EXPECT_EQ(s.asteroids[0].sighting.y, 378);
             EXPECT_EQ(s.asteroids[0].shape, 1);
             EXPECT_EQ(s.asteroids[0].scale, 0);
             EXPECT_EQ(s.largeAsteroidCount, 1u);
         }},
        {"LABS G15 in bits 15-12 of the second word, shape 4",
         {0xE001, 0xA123, 0xF2AB, 0xC91A},
         [](const GameStatus& s) {
             // In 0xF2AB the top digit is the scale, 15, and the low ten bits are x = 0x2AB. Scale
             // 15 makes the asteroid a medium one.
             ASSERT_EQ(s.asteroidCount, 1u);
             EXPECT_EQ(s.asteroids[0].sighting.x, 0x2AB);
             EXPECT_EQ(s.asteroids[0].sighting.y, 0x123);
             EXPECT_EQ(s.asteroids[0].shape, 4);
             EXPECT_EQ(s.asteroids[0].scale, 15);
             EXPECT_EQ(s.mediumAsteroidCount, 1u);
         }},
        {"LABS bits 10 and 11 are not part of the coordinates",
         {0xE001, 0xAC7A, 0x1D10, 0xC929},
         [](const GameStatus& s) {
             // 0xAC7A and 0x1D10 both have bits 10 and 11 set. Masked to ten bits they leave y =
             // 0x07A and x = 0x110; the top digit 1 of the second word is the scale and becomes
             // the saucer's size.
             EXPECT_EQ(s.saucer.sighting.x, 0x110);
             EXPECT_EQ(s.saucer.sighting.y, 0x07A);
             EXPECT_EQ(s.saucer.size, 1);
         }},
        {"VCTR 0x7000,0xF000: zero length, brightness 15 is a shot",
         {0xE001, 0xA200, 0xE100, 0x7000, 0xF000},
         [](const GameStatus& s) {
             // The shot takes the position set last: y = 0x200 = 512 and x = 0x100 = 256.
             ASSERT_EQ(s.shotCount, 1u);
             EXPECT_EQ(s.shots[0].sighting.x, 256);
             EXPECT_EQ(s.shots[0].sighting.y, 512);
         }},
        {"VCTR with sign bits but magnitude 0 is still a dot",
         {0xE001, 0xA200, 0xE100, 0x0400, 0xF400},
         [](const GameStatus& s) { EXPECT_EQ(s.shotCount, 1u); }},
        {"VCTR brightness 14 or a magnitude is no shot",
         {0xE001, 0xA200, 0xE100, 0x7000, 0xE000, 0x7001, 0xF000, 0x7000, 0xF001},
         [](const GameStatus& s) { EXPECT_EQ(s.shotCount, 0u); }},
        {"VCTR pair op 6 Z 12: (+768,+256) then (-768,-256), signs in bit 10",
         {0xE001, 0xA20C, 0xE20C, 0x6100, 0xC300, 0x6500, 0xC700},
         [](const GameStatus& s) {
             // 0x6100 has opcode 6 and dy = 256; 0xC300 has brightness 12 and dx = 768. In 0x6500
             // and 0xC700 bit 10 turns the same amounts negative. First minus second gives the
             // view (1536, 512).
             ASSERT_TRUE(s.ship.present);
             EXPECT_EQ(s.ship.sighting.x, 524);
             EXPECT_EQ(s.ship.sighting.y, 524);
             EXPECT_EQ(s.ship.view.x, 1536);
             EXPECT_EQ(s.ship.view.y, 512);
             EXPECT_EQ(s.state, GameStatus::STATE_PLAYING);
         }},
        {"VCTR takes two words: its second word is no call",
         {0xE001, 0x1000, 0xC929, 0xC8F3},
         [](const GameStatus& s) {
             // 0xC929 would draw a saucer if it were read as an instruction. Here it is the second
             // half of the vector, and the scan goes on with 0xC8F3, an asteroid.
             EXPECT_FALSE(s.saucer.IsPresent());
             EXPECT_EQ(s.asteroidCount, 1u);
         }},
        {"SVEC takes one word",
         {0xE001, 0xA200, 0xE100, 0xFFFF, 0xC929},
         [](const GameStatus& s) { EXPECT_EQ(s.saucer.size, 14); }},
        {"JSRL: unknown targets are ignored, reserve-ship icons counted",
         {0xE001, 0xA200, 0x0100, 0xC852, 0xC000, 0xCFFF, 0xCA6D, 0xCA6D},
         [](const GameStatus& s) {
             // Only the two 0xCA6D calls count. The three calls before them have other targets and
             // must leave no object behind.
             EXPECT_EQ(s.lives, 2u);
             EXPECT_EQ(s.asteroidCount + s.shotCount + s.explosionCount, 0u);
         }},
        {"JSRL explosion patterns 3, 2, 1, 0",
         {0xE001, 0xA200, 0xB100, 0xC880, 0xC896, 0xC8B5, 0xC8D0},
         [](const GameStatus& s) {
             // The patterns are numbered against the order of their addresses: the lowest target,
             // 0x880, is pattern 3 and the highest, 0x8D0, is pattern 0. Scale 11 and x = 256 come
             // from 0xB100.
             ASSERT_EQ(s.explosionCount, 4u);
             for (int i = 0; i < 4; ++i) {
                 EXPECT_EQ(s.explosions[i].pattern, 3 - i);
                 EXPECT_EQ(s.explosions[i].scale, 11);
                 EXPECT_EQ(s.explosions[i].sighting.x, 256);
             }
         }},
        {"HALT ends the scan",
         {0xE001, 0xB0B0, 0xC929},
         [](const GameStatus& s) { EXPECT_FALSE(s.saucer.IsPresent()); }},
        {"RTSL ends the scan",
         {0xE001, 0xD07C, 0xC929},
         [](const GameStatus& s) { EXPECT_FALSE(s.saucer.IsPresent()); }},
        {"JMPL ends the scan, it is not followed",
         {0xE001, 0xE003, 0xB0B0, 0xC929},
         [](const GameStatus& s) { EXPECT_FALSE(s.saucer.IsPresent()); }},
        {"JSRL letters and blank: STARTKNOEPFE",
         {0xE001, 0xCAFB, 0xCB02, 0xCA78, 0xCAF3, 0xCB02, 0xCAC7, 0xCAD8, 0xCADD, 0xCA9B, 0xCAE3,
          0xCAA3, 0xCA9B, 0xCB2C},
         [](const GameStatus& s) { EXPECT_EQ(s.state, GameStatus::STATE_STANDBY); }},
    };
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new game and record for each case, so no phase or count of an earlier case takes part.
        Game fresh(connection, nullptr);
        GameStatus record;
        fresh.InterpretScreen(rawPacket(c.words), record);
        c.check(record);
    }
}

TEST_F(ScreenDecoder, ScoreWordsByHand) {
    // LABS(100, 876) G1, settle, blank, 1, 2, 3, O: " 1230".
    decodeWords(
        {0xE001, 0xA36C, 0x1064, 0x7000, 0x0000, 0xCB2C, 0xCB2E, 0xCB32, 0xCB3A, 0xCADD, 0xB0B0});
    // 0xCADD is the letter O, which also serves as the digit 0: the digits 1, 2, 3, O give 1230.
    // The blank in front adds nothing.
    EXPECT_EQ(reportedScore(), 1230);
}

// A two-word instruction in the last word of the vector RAM takes its second word from
// the frame number (low byte) and ping (high byte).
TEST_F(ScreenDecoder, LastWordReadsOnIntoFrameNumberAndPing) {
    Words words = {0xE001, 0xA200, 0xE100};
    while (words.size() < DISPLAY_LIST_WORDS - 1) {
        // 0xF000 is a short vector of one word. It draws nothing the decoder records and so
        // carries the scan to the end of the RAM.
        words.push_back(0xF000);
    }
    words.push_back(0x7000);  // VCTR at byte 1022
    // Ping 0xF0 and frame number 0x00 form the word 0xF000, brightness 15 at zero length, which is
    // a shot. With ping 0xE0 the brightness is 14 and there is none.
    decodeWords(words, 0x00, 0xF0);
    EXPECT_EQ(status.shotCount, 1u);
    decodeWords(words, 0x00, 0xE0);
    EXPECT_EQ(status.shotCount, 0u);
}

// The blank at byte 1022 looks at the frame number and ping for a second blank.
TEST_F(ScreenDecoder, BlankInTheLastWordLooksIntoFrameNumberAndPing) {
    // Two blanks mean the end of a score only once a digit has been read, so the list first reads
    // a 1 (0xCB2E) at the score position. It then moves elsewhere before the word is written.
    Words words = {0xE001, 0xA36C, 0x1064, 0xCB2E, 0xA100, 0x1100};
    for (const char c : std::string("SPIELENDE")) {
        // Each letter becomes a call: opcode 0xC in the top four bits, the character's address
        // below.
        words.push_back(static_cast<std::uint16_t>(0xC000 | vrom::characterTarget(c)));
    }
    while (words.size() < DISPLAY_LIST_WORDS - 1) {
        words.push_back(0xF000);
    }
    words.push_back(0xCB2C);
    decodeWords(words, 0x2C, 0xCB);  // a second blank: the score ends, the word is not judged
    EXPECT_EQ(status.state, GameStatus::STATE_UNKNOWN);
    Game fresh(connection, nullptr);
    // Frame number 0x2D makes the following word 0xCB2D, which is not a blank. The one in the last
    // word is then a single blank and ends the word as usual.
    fresh.InterpretScreen(rawPacket(words, 0x2D, 0xCB), status);
    EXPECT_EQ(status.state, GameStatus::STATE_GAMEOVER);
}

// ---------------------------------------------------------------------------------------
// The first word.

TEST_F(ScreenDecoder, BothJumpWordsDecodeAlike) {
    // The first word differs with the buffer the frame was drawn in; the rest must decode the
    // same.
    for (const std::uint16_t jump : {JUMP_BUFFER_A, JUMP_BUFFER_B}) {
        Game fresh(connection, nullptr);
        GameStatus record;
        DisplayListWriter list(jump);
        list.position(300, 500, 15);
        list.call(vrom::ASTEROID[1]);
        list.message(400, 728, "SPIELER 1");
        list.halt();
        fresh.InterpretScreen(packetOf(list), record);
        EXPECT_EQ(record.state, GameStatus::STATE_PREPARE) << jump;
        EXPECT_EQ(record.asteroidCount, 1u) << jump;
        EXPECT_EQ(record.asteroidManager.count(), 1u) << jump;
    }
}

TEST_F(ScreenDecoder, RejectedFirstWordLeavesACleanedRecordAndTouchesNothingElse) {
    // A zero word, two neighbours of the valid jump, a halt, and 0x01E0, which is the valid 0xE001
    // with its bytes swapped.
    for (const std::uint16_t first : {0x0000, 0xE002, 0xE000, 0xB0B0, 0x01E0}) {
        Game fresh(connection, nullptr);
        GameStatus record;
        Scene scene;
        scene.asteroidScales = {0, 0};
        scene.lives = 2;
        scene.score = 500;
        // The good frame fills the record and the game's memory, so that there is something the
        // rejected frame could wrongly change.
        fresh.InterpretScreen(packetOf(sceneList(scene)), record);
        ASSERT_EQ(record.state, GameStatus::STATE_PLAYING);

        // The same scene again with just the first word replaced, so a difference can come from
        // nothing else.
        FramePacket bad = packetOf(sceneList(scene));
        bad.vectorRam[0] = static_cast<std::uint8_t>(first & 0xFF);
        bad.vectorRam[1] = static_cast<std::uint8_t>(first >> 8);
        const int framesBefore = stats.frames;
        fresh.InterpretScreen(bad, record);
        EXPECT_EQ(record.state, GameStatus::STATE_UNKNOWN) << first;
        EXPECT_EQ(record.events, 0u);
        EXPECT_EQ(record.asteroidCount, 0u);
        EXPECT_EQ(record.lives, 0u);
        EXPECT_FALSE(record.ship.present);
        // The record's plain lists are emptied, but the trackers still hold both asteroids of the
        // good frame.
        EXPECT_EQ(record.asteroidManager.count(), 2u);  // no tracker update
        // The accumulated score is not part of what is cleared: the 500 points counted in the good
        // frame stay.
        EXPECT_EQ(record.score, 500u);
        // The memory still describes the good frame, so the next accepted frame is compared with
        // that one and not with the rejected one.
        EXPECT_EQ(fresh.state, GameStatus::STATE_PLAYING);  // memory unchanged
        EXPECT_EQ(fresh.lastLargeAsteroids, 2u);
        EXPECT_EQ(fresh.lastLives, 2u);
        EXPECT_TRUE(fresh.shipWasPresent);
        EXPECT_EQ(stats.frames, framesBefore);  // no statistics call
    }
}

TEST_F(ScreenDecoder, StandbyLastsThroughEmptyAndRejectedFrames) {
    decode(withoutShip(withText(play(), "STARTKNOEPFE DRUECKEN ")));
    EXPECT_EQ(status.state, GameStatus::STATE_STANDBY);
    DisplayListWriter empty;
    empty.halt();
    // A frame without word or ship falls back to unknown after other phases such as prepare;
    // standby is kept, and so no change of state is reported.
    decode(empty);
    EXPECT_EQ(status.state, GameStatus::STATE_STANDBY);
    EXPECT_EQ(status.events & GameStatus::EVENT_STATE_CHANGED, 0u);
    decodeWords({0x0000});
    EXPECT_EQ(status.state, GameStatus::STATE_STANDBY);
}

// ---------------------------------------------------------------------------------------
// Score reading.

TEST_F(ScreenDecoder, ScoreReading) {
    // Short names for the glyphs used below. O is the shape drawn for 0.
    const std::uint16_t B = vrom::BLANK;
    const std::uint16_t O = vrom::DIGIT[0];
    const std::uint16_t D1 = vrom::DIGIT[1];
    const std::uint16_t D3 = vrom::DIGIT[3];
    const struct {
        const char* name;
        // Writes the case's list; the halt is added in the loop. The lambdas refer to the glyph
        // names above, which live as long as the cases do.
        std::function<void(DisplayListWriter&)> write;
        int expected;
    } cases[] = {
        {"1, 3, O, O after the score positioning",
         [&](DisplayListWriter& l) {
             l.position(100, 876, 1);
             for (const std::uint16_t t : {D1, D3, O, O})
                 l.call(t);
         },
         1300},
        {"the same digits after another positioning",
         [&](DisplayListWriter& l) {
             // The height is that of the score, but x and scale differ, so the digits are ignored
             // and 0 is reported.
             l.position(480, 876, 0);
             for (const std::uint16_t t : {D1, D3, O, O})
                 l.call(t);
         },
         0},
        {"the score position needs G 1",
         [&](DisplayListWriter& l) {
             l.position(100, 876, 0);
             l.call(D1);
         },
         0},
        {"a positioning elsewhere stops the reading",
         [&](DisplayListWriter& l) {
             l.position(100, 876, 1);
             l.call(D1);
             // What has been read so far is kept: the 1 stands, and the 3 drawn after the move is
             // not appended.
             l.position(160, 852, 14);
             l.call(D3);
         },
         1},
        {"leading blanks, then the digits",
         [&](DisplayListWriter& l) {
             l.position(100, 876, 1);
             // An invisible vector of zero length between the positioning and the digits must not
             // stop the reading.
             l.longVector(7, 0, 0, 0);
             l.scoreDigits(30);
         },
         30},
        {"a single blank between digits does not end it",
         [&](DisplayListWriter& l) {
             l.position(100, 876, 1);
             // A blank adds no digit and no place value, so 1, blank, 3 reads as 13.
             for (const std::uint16_t t : {D1, B, D3})
                 l.call(t);
         },
         13},
        {"two blanks after a digit end it",
         [&](DisplayListWriter& l) {
             l.position(100, 876, 1);
             for (const std::uint16_t t : {D1, B, B, D3, O})
                 l.call(t);
         },
         1},
        {"more blanks after the end do not start it again",
         [&](DisplayListWriter& l) {
             l.position(100, 876, 1);
             // Once ended, the reading stays ended, even if a digit follows a third blank.
             for (const std::uint16_t t : {D1, B, B, B, D3})
                 l.call(t);
         },
         1},
        {"a new score positioning starts again from 0",
         [&](DisplayListWriter& l) {
             l.position(100, 876, 1);
             for (const std::uint16_t t : {D1, B, B})
                 l.call(t);
             // The same positioning a second time clears the 1 read before and also lifts the end
             // set by the two blanks, which leaves 30.
             l.position(100, 876, 1);
             for (const std::uint16_t t : {D3, O})
                 l.call(t);
         },
         30},
        {"no score positioning at all", [&](DisplayListWriter& l) { l.call(D3); }, 0},
    };
    for (const auto& c : cases) {
        Game fresh(connection, nullptr);
        DisplayListWriter list;
        c.write(list);
        list.halt();
        // The record is shared by the cases here, but the value checked comes from the statistics,
        // which each decode sets anew.
        fresh.InterpretScreen(packetOf(list), status);
        EXPECT_EQ(reportedScore(), c.expected) << c.name;
    }
}

// ---------------------------------------------------------------------------------------
// Phase words.

TEST_F(ScreenDecoder, PhaseWords) {
    const struct {
        const char* name;
        std::function<void(DisplayListWriter&)> write;
        GameStatus::State expected;
    } cases[] = {
        {"SPIELER and a blank", [](DisplayListWriter& l) { l.text("SPIELER "); },
         GameStatus::STATE_PREPARE},
        // No score digit has been read, so two blanks do not end a score but the word.
        {"SPIELER and two blanks", [](DisplayListWriter& l) { l.text("SPIELER  "); },
         GameStatus::STATE_PREPARE},
        {"SPIELER cut short by the end of the list",
         [](DisplayListWriter& l) { l.text("SPIELER"); }, GameStatus::STATE_UNKNOWN},
        {"SPIELER R", [](DisplayListWriter& l) { l.text("SPIELERR "); }, GameStatus::STATE_UNKNOWN},
        {"STARTKNOEPFE", [](DisplayListWriter& l) { l.text("STARTKNOEPFE "); },
         GameStatus::STATE_STANDBY},
        {"SPIELENDE", [](DisplayListWriter& l) { l.text("SPIELENDE "); },
         GameStatus::STATE_GAMEOVER},
        {"BUCHSTABENWAHL", [](DisplayListWriter& l) { l.text("ZUR BUCHSTABENWAHL ROTATE "); },
         GameStatus::STATE_HIGHSCORE},
        {"split by a positioning",
         [](DisplayListWriter& l) {
             // The letters collect across positionings: SPIEL and ENDE join to one word, judged at
             // the blank.
             l.message(400, 628, "SPIEL");
             l.message(100, 100, "ENDE ");
         },
         GameStatus::STATE_GAMEOVER},
        {"split by other instructions",
         [](DisplayListWriter& l) {
             // Vectors and the icon call between the letters leave the collected ones alone.
             l.text("SPIE");
             l.longVector(3, 5, 5, 7);
             l.shortVector(1, 1, 1, 7);
             l.call(vrom::SHIP_ICON);
             l.text("LENDE ");
         },
         GameStatus::STATE_GAMEOVER},
        {"digits are not letters", [](DisplayListWriter& l) { l.text("SPIEL1ENDE "); },
         GameStatus::STATE_GAMEOVER},
        {"O of a score stays in the buffer",
         [](DisplayListWriter& l) {
             // The 0 is drawn as O and is therefore collected as a letter too, while the 1 is not.
             // The word judged is OSPIELENDE, which matches none.
             l.position(100, 876, 1);
             l.text("10SPIELENDE ");
         },
         GameStatus::STATE_UNKNOWN},
        {"the score position ends a message without a trailing blank",
         [](DisplayListWriter& l) {
             // No blank follows the word itself. It has to be judged when the score positioning
             // arrives, before the digits can add an O to it.
             l.message(400, 628, "SPIELENDE");
             l.position(100, 876, 1);
             l.scoreDigits(12340);
         },
         GameStatus::STATE_GAMEOVER},
        {"the last word wins", [](DisplayListWriter& l) { l.text("SPIELENDE SPIELER "); },
         GameStatus::STATE_PREPARE},
        {"the ship and then a word",
         [](DisplayListWriter& l) {
             // Word and ship both set the phase, and the later one in the list decides; the next
             // case has them the other way round.
             shipPair(l);
             l.text("SPIELENDE ");
         },
         GameStatus::STATE_GAMEOVER},
        {"a word and then the ship",
         [](DisplayListWriter& l) {
             l.text("SPIELENDE ");
             shipPair(l);
         },
         GameStatus::STATE_PLAYING},
        {"an over-long word and then a good one",
         [](DisplayListWriter& l) {
             // 200 letters are far more than a phase word needs. The blank ends that run, and the
             // collecting starts again cleanly for SPIELER.
             l.text(std::string(200, 'X').c_str());
             l.text(" SPIELER ");
         },
         GameStatus::STATE_PREPARE},
        {"an over-long word ending in a good one",
         [](DisplayListWriter& l) { l.text((std::string(70, 'X') + "SPIELER ").c_str()); },
         GameStatus::STATE_UNKNOWN},
    };
    for (const auto& c : cases) {
        Game fresh(connection, nullptr);
        DisplayListWriter list;
        c.write(list);
        fresh.InterpretScreen(packetOf(list), status);
        EXPECT_EQ(status.state, c.expected) << c.name;
    }
}

TEST_F(ScreenDecoder, PlayGoesOnWithoutShipOnlyAfterPlay) {
    const struct {
        // The phase put into the game's memory before the frame is decoded.
        GameStatus::State previous;
        GameStatus::State expected;
    } cases[] = {
        {GameStatus::STATE_PLAYING, GameStatus::STATE_PLAYING},
        {GameStatus::STATE_PREPARE, GameStatus::STATE_UNKNOWN},
        {GameStatus::STATE_GAMEOVER, GameStatus::STATE_UNKNOWN},
        {GameStatus::STATE_UNKNOWN, GameStatus::STATE_UNKNOWN},
    };
    // A frame with neither ship nor word, so its phase can follow only from the one before.
    Scene noShip;
    noShip.ship = false;
    noShip.asteroidScales = {0};
    for (const auto& c : cases) {
        // Sets the remembered phase directly instead of decoding a frame that leads to it.
        game.state = c.previous;
        decode(noShip);
        EXPECT_EQ(status.state, c.expected) << c.previous;
        // The event must be set exactly when the phase differs from the remembered one: in the
        // cases that start from prepare and game over, but not from play or unknown.
        EXPECT_EQ((status.events & GameStatus::EVENT_STATE_CHANGED) != 0, c.previous != c.expected);
    }
}

// ---------------------------------------------------------------------------------------
// The ship's vector pair.

TEST_F(ScreenDecoder, ShipVectorPair) {
    const struct {
        const char* name;
        // Writes what stands between the two halves of the pair. Calls and short vectors do not
        // separate them; another long vector does, whatever its length or brightness.
        std::function<void(DisplayListWriter&)> between;
        bool present;
    } cases[] = {
        {"consecutive", [](DisplayListWriter&) {}, true},
        {"a call between", [](DisplayListWriter& l) { l.call(vrom::LETTER[0]); }, true},
        {"a short vector between", [](DisplayListWriter& l) { l.shortVector(3, 1, 1, 12); }, true},
        {"a zero-length vector between", [](DisplayListWriter& l) { l.longVector(6, 0, 0, 12); },
         false},
        {"a dimmer vector between", [](DisplayListWriter& l) { l.longVector(6, 5, 5, 11); }, false},
        {"a shot between", [](DisplayListWriter& l) { l.longVector(7, 0, 0, 15); }, false},
    };
    for (const auto& c : cases) {
        Game fresh(connection, nullptr);
        DisplayListWriter list;
        list.position(300, 400, 14);
        // First (-12, 5), then (20, -7): the view is (-12 - 20, 5 + 7) = (-32, 12).
        list.longVector(6, -12, 5, 12);
        c.between(list);
        list.longVector(6, 20, -7, 12);
        list.halt();
        // Set beforehand to show that a ship seen in the frame clears it, and that a broken pair
        // leaves it as it is.
        fresh.hyperspacePressed = true;
        fresh.InterpretScreen(packetOf(list), status);
        ASSERT_EQ(status.ship.present, c.present) << c.name;
        if (c.present) {
            EXPECT_EQ(status.ship.sighting.x, 300) << c.name;
            EXPECT_EQ(status.ship.sighting.y, 400) << c.name;
            EXPECT_EQ(status.ship.view.x, -32) << c.name;
            EXPECT_EQ(status.ship.view.y, 12) << c.name;
            EXPECT_EQ(status.state, GameStatus::STATE_PLAYING) << c.name;
            EXPECT_FALSE(fresh.hyperspacePressed) << c.name;
        } else {
            EXPECT_EQ(status.state, GameStatus::STATE_UNKNOWN) << c.name;
            EXPECT_TRUE(fresh.hyperspacePressed) << c.name;
        }
    }
}

TEST_F(ScreenDecoder, ShipVectorsMustMatchExactly) {
    // Each row misses one condition: the opcode on either side of 6, a zero in x, a zero in y, and
    // a brightness other than 12. The first vector of the pair is valid every time, so the second
    // alone decides.
    const struct {
        int opcode, dx, dy, brightness;
    } wrong[] = {{5, 5, 5, 12}, {7, 5, 5, 12}, {6, 0, 5, 12}, {6, 5, 0, 12}, {6, 5, 5, 13}};
    for (const auto& w : wrong) {
        Game fresh(connection, nullptr);
        DisplayListWriter list;
        list.position(300, 400, 14);
        list.longVector(6, 9, 9, 12);
        list.longVector(w.opcode, w.dx, w.dy, w.brightness);
        list.halt();
        fresh.InterpretScreen(packetOf(list), status);
        EXPECT_FALSE(status.ship.present) << w.opcode << " " << w.dx << " " << w.dy;
    }
}

TEST_F(ScreenDecoder, OnlyTheFirstShipOfAFrameCounts) {
    DisplayListWriter list;
    list.position(300, 400, 14);
    list.longVector(6, 10, 10, 12);
    // The view comes from these two: 10 - 4 = 6 and 10 - 3 = 7.
    list.longVector(6, 4, 3, 12);
    list.longVector(6, 100, 100, 12);  // a third matching vector changes nothing
    // A second complete pair at another place. Position and view must still be those of the first.
    list.position(600, 700, 14);
    list.longVector(6, 50, 50, 12);
    list.longVector(6, -50, -50, 12);
    list.halt();
    decode(list);
    ASSERT_TRUE(status.ship.present);
    EXPECT_EQ(status.ship.sighting.x, 300);
    EXPECT_EQ(status.ship.view.x, 6);
    EXPECT_EQ(status.ship.view.y, 7);
}

// ---------------------------------------------------------------------------------------
// Objects.

TEST_F(ScreenDecoder, AsteroidSizesByScale) {
    Scene scene;
    // Scale 0 twice gives two large ones and 15 one medium; 14, 1 and 13 all count as small.
    scene.asteroidScales = {0, 15, 14, 0, 1, 13};
    decode(scene);
    EXPECT_EQ(status.asteroidCount, 6u);
    EXPECT_EQ(status.largeAsteroidCount, 2u);
    EXPECT_EQ(status.mediumAsteroidCount, 1u);
    EXPECT_EQ(status.smallAsteroidCount, 3u);
    EXPECT_EQ(status.asteroids[2].scale, 14);
    EXPECT_EQ(status.asteroids[2].sighting.x, 220);
}

TEST_F(ScreenDecoder, ObjectsGoToTheTrackers) {
    DisplayListWriter list;
    list.position(300, 500, 0);
    list.call(vrom::ASTEROID[2]);
    // The asteroid, the shot and the explosion that follow share this position, since none of them
    // moves it.
    list.position(700, 200, 14);
    list.call(vrom::ASTEROID[3]);
    list.longVector(7, 0, 0, 15);
    list.call(vrom::EXPLOSION[0]);
    list.position(900, 800, 15);
    list.call(vrom::SAUCER);
    list.halt();
    decode(list);
    ASSERT_EQ(status.asteroidManager.count(), 2u);
    ASSERT_EQ(status.shotManager.count(), 1u);
    EXPECT_EQ(status.asteroidManager[0]->sighting.x, 300);
    EXPECT_EQ(status.asteroidManager[1]->sighting.y, 200);
    EXPECT_EQ(status.shotManager[0]->sighting.x, 700);
    // The shape number is one higher than the index into the address table, so ASTEROID[3] is
    // shape 4.
    EXPECT_EQ(status.asteroids[1].shape, 4);
    EXPECT_EQ(status.explosionCount, 1u);
    EXPECT_EQ(status.explosions[0].pattern, 0);
    EXPECT_EQ(status.saucer.size, 15);
    EXPECT_EQ(status.saucer.sighting.x, 900);

    // An empty frame is accepted and passed on, and both trackers drop their objects in that same
    // frame.
    DisplayListWriter empty;
    empty.halt();
    decode(empty);
    EXPECT_EQ(status.asteroidManager.count(), 0u);
    EXPECT_EQ(status.shotManager.count(), 0u);
}

TEST_F(ScreenDecoder, ObjectsBeforeAnyPositioningAreAtTheOrigin) {
    // The list starts drawing without a positioning, so position and scale still have their
    // starting values of 0.
    decodeWords({0xE001, 0xC8F3, 0x7000, 0xF000, 0xC929});
    ASSERT_EQ(status.asteroidCount, 1u);
    EXPECT_EQ(status.asteroids[0].sighting.x, 0);
    EXPECT_EQ(status.asteroids[0].scale, 0);
    EXPECT_EQ(status.largeAsteroidCount, 1u);
    EXPECT_EQ(status.shotCount, 1u);
    // The size of a saucer is its scale and 0 means none, so one drawn at scale 0 does not count
    // as present.
    EXPECT_FALSE(status.saucer.IsPresent());  // drawn at scale 0
}

TEST_F(ScreenDecoder, ListsBeyondTheCapacitiesAreCut) {
    const struct {
        const char* name;
        std::function<void(DisplayListWriter&)> one;
        std::function<void(const GameStatus&)> check;
    } cases[] = {
        {"asteroids", [](DisplayListWriter& l) { l.call(vrom::ASTEROID[0]); },
         [](const GameStatus& s) {
             // Asteroids past the capacity must be left out of the size counts and the tracker as
             // well, or the totals would no longer agree.
             EXPECT_EQ(s.asteroidCount, static_cast<std::uint32_t>(MAX_ASTEROIDS));
             EXPECT_EQ(s.largeAsteroidCount, s.asteroidCount);
             EXPECT_EQ(s.asteroidManager.count(), s.asteroidCount);
         }},
        {"shots", [](DisplayListWriter& l) { l.longVector(7, 0, 0, 15); },
         [](const GameStatus& s) {
             EXPECT_EQ(s.shotCount, static_cast<std::uint32_t>(MAX_SHOTS));
             EXPECT_EQ(s.shotManager.count(), s.shotCount);
         }},
        {"explosions", [](DisplayListWriter& l) { l.call(vrom::EXPLOSION[1]); },
         [](const GameStatus& s) {
             EXPECT_EQ(s.explosionCount, static_cast<std::uint32_t>(MAX_EXPLOSIONS));
         }},
        {"reserve ships", [](DisplayListWriter& l) { l.call(vrom::SHIP_ICON); },
         [](const GameStatus& s) { EXPECT_EQ(s.lives, 509u); }},
        {"letters", [](DisplayListWriter& l) { l.call(vrom::LETTER[4]); },
         [](const GameStatus& s) { EXPECT_EQ(s.state, GameStatus::STATE_UNKNOWN); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game fresh(connection, nullptr);
        GameStatus record;
        DisplayListWriter list;
        list.position(400, 400, 0);
        // Repeats one object until the writer is full. For the reserve ships, 512 words less the
        // jump word and the two words of the positioning leave room for 509 icons. They are only
        // counted, not stored, so no capacity cuts them.
        while (!list.overflowed()) {
            c.one(list);
        }
        fresh.InterpretScreen(packetOf(list), record);
        c.check(record);
    }
}

// Any words at all: the decoder stays inside the packet and the record's arrays, and the
// record stays consistent.
TEST_F(ScreenDecoder, RandomListsKeepTheRecordConsistent) {
    // A fixed seed gives the same lists in each run, so a failure can be repeated.
    std::mt19937 random(1979);
    std::uniform_int_distribution<int> word(0, 0xFFFF);
    // Words that draw objects, blanks and digits, the score positioning and the two halves of a
    // ship vector, which purely random words would rarely hit.
    const std::uint16_t interesting[] = {0xC8F3, 0xC929, 0xC880, 0xCB2C, 0xCADD, 0xCB2E, 0xA36C,
                                         0x1064, 0x7000, 0xF000, 0x6100, 0xC300, 0xCA6D, 0xCAFB};
    for (int frame = 0; frame < 2000; ++frame) {
        Words words = {frame % 2 == 0 ? JUMP_BUFFER_A : JUMP_BUFFER_B};
        while (words.size() < DISPLAY_LIST_WORDS) {
            const int w = word(random);
            // Mostly the words the game uses, so that every path is taken; no halts.
            std::uint16_t next = w % 3 == 0 ? static_cast<std::uint16_t>(w)
                                            : interesting[w % std::size(interesting)];
            // Opcodes 0xB, 0xD and 0xE are halt, return and jump, which end the scan. They are
            // replaced by a short vector so that the scan reaches the end of the RAM.
            if ((next >> 12) == 0xB || (next >> 12) == 0xD || (next >> 12) == 0xE) {
                next = 0xF000;
            }
            words.push_back(next);
        }
        // Frame number and ping are random too, because an instruction in the last word reads on
        // into them. All frames go through the same game, so comparisons with the previous frame
        // are covered as well.
        decode(rawPacket(words, static_cast<std::uint8_t>(word(random)),
                         static_cast<std::uint8_t>(word(random))));
        ASSERT_LE(status.asteroidCount, static_cast<std::uint32_t>(MAX_ASTEROIDS));
        ASSERT_LE(status.shotCount, static_cast<std::uint32_t>(MAX_SHOTS));
        ASSERT_LE(status.explosionCount, static_cast<std::uint32_t>(MAX_EXPLOSIONS));
        // Each stored asteroid belongs to exactly one of the three sizes.
        ASSERT_EQ(
            status.largeAsteroidCount + status.mediumAsteroidCount + status.smallAsteroidCount,
            status.asteroidCount);
        ASSERT_EQ(status.asteroidManager.count(), status.asteroidCount);
        ASSERT_EQ(status.shotManager.count(), status.shotCount);
        ASSERT_GE(status.state, GameStatus::STATE_UNKNOWN);
        ASSERT_LE(status.state, GameStatus::STATE_HIGHSCORE);
    }
}

// ---------------------------------------------------------------------------------------
// Events and the score against the previous frame.

struct EventCase {
    const char* name;
    // Decoded in order by one game; the earlier frames only build up the memory that the last one
    // is compared with.
    std::vector<Scene> frames;
    std::uint32_t expected;  // events of the last frame, without the phase change
    // Sets the game's hyperspace flag just before the last frame. Cases that do not need it can
    // leave it out.
    bool hyperspaceBeforeLast = false;
};

TEST_F(ScreenDecoder, Events) {
    // The scales of a large, a medium and a small asteroid, to keep the scenes below short.
    const int L = 0;
    const int M = 15;
    const int S = 14;
    // A wave is seen when the large asteroids rise to four from two or fewer, not from three; the
    // first one starts the game. A vanished ship counts as lost unless the hyperspace flag is set,
    // but a missing reserve ship counts as a loss even with the flag.
    const EventCase cases[] = {
        {"first wave", {play(), play({L, L, L, L})}, GameStatus::EVENT_GAMESTART},
        {"later wave",
         {play(), play({L, L, L, L}), play(), play({L, L, L, L})},
         GameStatus::EVENT_NEXTLEVEL},
        {"a wave while two large ones remain",
         {play(), play({L, L}), play({L, L, L, L})},
         GameStatus::EVENT_NEXTLEVEL},
        {"no wave from three", {play(), play({L, L, L}), play({L, L, L, L})}, 0},
        {"a large one hit", {play({L, L}), play({L, M, M})}, GameStatus::EVENT_ASTEROID_DESTROYED},
        {"a medium one hit", {play({M, M}), play({M, S, S})}, GameStatus::EVENT_ASTEROID_DESTROYED},
        {"a small one hit", {play({S, S}), play({S})}, GameStatus::EVENT_ASTEROID_DESTROYED},
        {"the saucer gone", {withSaucer(play(), 15), play()}, GameStatus::EVENT_SAUCER_DESTROYED},
        {"the saucer gone is reported once", {withSaucer(play(), 14), play(), play()}, 0},
        {"the saucer at another scale",
         {withSaucer(play(), 15), withSaucer(play(), 14)},
         GameStatus::EVENT_SAUCER_DESTROYED},
        {"a saucer appears", {play(), withSaucer(play(), 14)}, 0},
        {"the ship vanishes", {play({}, 3), withoutShip(play({}, 3))}, GameStatus::EVENT_SHIP_LOST},
        {"the ship vanishes into hyperspace",
         {play({}, 3), withoutShip(play({}, 3))},
         GameStatus::EVENT_SHIP_INHYPERSPACE,
         true},
        {"a reserve ship goes later",
         {play({}, 3), withoutShip(play({}, 3)), withoutShip(play({}, 2))},
         GameStatus::EVENT_SHIP_LOST,
         true},
        {"the ship stays away",
         {play({}, 3), withoutShip(play({}, 3)), withoutShip(play({}, 3))},
         0},
        {"a new life", {play({}, 2), play({}, 3)}, GameStatus::EVENT_NEWLIFE},
        {"outside play nothing is compared",
         {withoutShip(withText(play({L, L, L, L}, 3), "SPIELENDE ")),
          withoutShip(withText(play({}, 0), "SPIELENDE "))},
         0},
        {"the frame that leaves play is compared",
         {play({L, L}, 1), withoutShip(withText(play({}, 1), "SPIELENDE "))},
         GameStatus::EVENT_ASTEROID_DESTROYED | GameStatus::EVENT_SHIP_LOST},
    };
    for (const EventCase& c : cases) {
        Game fresh(connection, nullptr);
        GameStatus record;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            if (i + 1 == c.frames.size()) {
                // Set only now, since a ship seen in an earlier frame would have cleared it again.
                fresh.hyperspacePressed = c.hyperspaceBeforeLast;
            }
            fresh.InterpretScreen(packetOf(sceneList(c.frames[i])), record);
        }
        // The phase change is masked out: a first frame goes from unknown to play and would set it
        // in cases that test something else.
        EXPECT_EQ(record.events & ~static_cast<std::uint32_t>(GameStatus::EVENT_STATE_CHANGED),
                  c.expected)
            << c.name;
    }
}

TEST_F(ScreenDecoder, WavesAreCounted) {
    // Four large ones appear twice, each time after an empty field, which makes two waves. The
    // fall to one asteroid at the end adds none.
    for (const Scene& s : {play(), play({0, 0, 0, 0}), play(), play({0, 0, 0, 0}), play({0})}) {
        decode(s);
    }
    EXPECT_EQ(status.waveCount, 2u);
}

TEST_F(ScreenDecoder, StateChangedInAnyPhase) {
    decode(withoutShip(withText(play(), "STARTKNOEPFE ")));
    EXPECT_NE(status.events & GameStatus::EVENT_STATE_CHANGED, 0u);
    // The same screen again: the event belongs to the frame of the change and does not stay set.
    decode(withoutShip(withText(play(), "STARTKNOEPFE ")));
    EXPECT_EQ(status.events, 0u);
    decode(withoutShip(withText(play(), "SPIELER ")));
    EXPECT_EQ(status.events, static_cast<std::uint32_t>(GameStatus::EVENT_STATE_CHANGED));
    EXPECT_EQ(game.state, GameStatus::STATE_PREPARE);
}

TEST_F(ScreenDecoder, ScoreAccumulatesOverWraps) {
    // Scenes of which only the score and the presence of the ship matter.
    auto scored = [](int score, bool ship = true) {
        Scene s;
        s.ship = ship;
        s.score = score;
        return s;
    };
    const struct {
        const char* name;
        // The on-screen score that the game remembers before the first frame of the case.
        std::uint32_t lastScore;
        std::vector<Scene> frames;
        // The points added up in the record, which can grow past what the screen shows.
        std::uint32_t expected;
        // The on-screen score remembered at the end, from which the next difference would be
        // taken.
        std::uint32_t expectedLast;
    } cases[] = {
        {"a rise is added", 1000, {scored(1230)}, 230, 1230},
        {"an unchanged score adds nothing", 1230, {scored(1230), scored(1230)}, 0, 1230},
        {"a fall from 10 below the wrap to 10 adds 20", 99990, {scored(10)}, 20, 10},
        {"a fall by 1000 adds 99000", 5000, {scored(4000)}, 99000, 4000},
        {"play without a ship still counts", 100, {scored(300, false)}, 200, 300},
        {"a frame without the score changes nothing", 1230, {scored(-1), scored(1250)}, 20, 1250},
        {"the game-over screen is not counted",
         100,
         {withoutShip(withText(scored(300), "SPIELENDE "))},
         0,
         100},
    };
    for (const auto& c : cases) {
        Game fresh(connection, nullptr);
        GameStatus record;
        // Points are added in play only, and the memory is set so that the first frame already
        // follows one.
        fresh.state = GameStatus::STATE_PLAYING;
        fresh.lastScore = c.lastScore;
        for (const Scene& s : c.frames) {
            fresh.InterpretScreen(packetOf(sceneList(s)), record);
        }
        EXPECT_EQ(record.score, c.expected) << c.name;
        EXPECT_EQ(fresh.lastScore, c.expectedLast) << c.name;
    }
}

TEST_F(ScreenDecoder, TheFirstFrameAfterThePrepareScreenAddsNothing) {
    decode(withoutShip(withText(play(), "SPIELER ")));
    game.lastScore = 0;  // as the run loop does when play starts
    Scene first;
    first.score = 50;
    decode(first);
    EXPECT_EQ(status.state, GameStatus::STATE_PLAYING);
    // The 50 points are not lost: the remembered score stays 0 as well, so the next frame adds the
    // full 80 and not the difference of 30.
    EXPECT_EQ(status.score, 0u);
    EXPECT_EQ(game.lastScore, 0u);
    Scene second;
    second.score = 80;
    decode(second);
    EXPECT_EQ(status.score, 80u);
}

TEST_F(ScreenDecoder, PreviousFrameMemoryIsRewritten) {
    // One large, one medium and two small asteroids, a small-scale saucer and two reserve ships,
    // so that the remembered values can be told apart.
    Scene s = withSaucer(play({0, 15, 14, 14}, 2), 14);
    decode(s);
    EXPECT_EQ(game.lastLargeAsteroids, 1u);
    EXPECT_EQ(game.lastMediumAsteroids, 1u);
    EXPECT_EQ(game.lastSmallAsteroids, 2u);
    EXPECT_EQ(game.lastSaucerScale, 14);
    EXPECT_EQ(game.state, GameStatus::STATE_PLAYING);
    EXPECT_TRUE(game.shipWasPresent);
    EXPECT_EQ(game.lastLives, 2u);
}

TEST_F(ScreenDecoder, EveryDecodedFrameIsReportedToTheStatistics) {
    // The counter runs on through all tests, so the two decodes are measured against its value
    // here.
    const int before = stats.frames;
    Scene s;
    s.score = 4560;
    decode(s);
    decode(s);
    EXPECT_EQ(stats.frames, before + 2);
    EXPECT_EQ(reportedScore(), 4560);
}

}  // namespace
