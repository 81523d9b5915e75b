// Display lists of the simulated host against the game's forms: the example frame word by
// word, shots, explosions, the ship picture of every direction through the bot's own
// decoder and heading model, the screens' texts, and that every list fits the datagram.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "connection.h"
#include "displaylist.h"
#include "game.h"
#include "gameobject.h"
#include "gamestatus.h"
#include "hostdisplay.h"
#include "hostgame.h"

using namespace host;

namespace {

const char* const TEST_ADDRESS = "127.0.0.90";

// The words are copied out, so a test can compare a whole list in one check, length included, and
// a surplus or lost word fails as well as a wrong one.
std::vector<std::uint16_t> wordsOf(const DisplayListWriter& w) {
    return std::vector<std::uint16_t>(w.words(), w.words() + w.size());
}

// A game in play with nothing on screen, for hand-made frames.
HostGame emptyPlay() {
    // The display code reads game.drawn, which game.step fills from game.state.objects. No step
    // runs on this game, so tests place their objects straight into drawn.
    HostSettings settings;
    HostGame game(settings);
    game.phase = Phase::PLAY;
    game.state.inGame = true;
    game.state.prepareFrames = 0;
    game.state.ships = 3;
    game.objectsDrawn = true;
    return game;
}

// The decoder of the bot, for reading host frames back.
class Decoder {
public:
    Decoder() : connection(TEST_ADDRESS), game(connection, nullptr) {}
    // Turns the list into the datagram form and runs the bot's own screen reader over it. The
    // reader keeps its phase in game.state between calls, so a test that reuses one Decoder for
    // different screens must reset that field first.
    GameStatus::State decode(const DisplayListWriter& writer, GameStatus& status) {
        FramePacket packet;
        writer.copyTo(packet);
        game.InterpretScreen(packet, status);
        return status.state;
    }
    // Must stay declared before game: members are built in declaration order, and game is
    // constructed with this connection.
    Connection connection;
    Game game;
};

TEST(HostDisplay, TheExampleFrameWordByWord) {
    HostGame game = emptyPlay();
    game.state.score = 1230;
    game.table[0].score = 5000;
    rules::Ship& ship = game.drawn.ship;
    ship.state = rules::ShipState::ALIVE;
    ship.direction = 0;
    rules::Asteroid& a = game.drawn.asteroids[0];
    a.used = true;
    a.size = rules::SIZE_LARGE;
    a.shape = 0;
    // Game units become screen units by dividing by 8, with 128 added to y: 1000 / 8 = 125 (0x07D)
    // and 2000 / 8 + 128 = 378 (0x17A), the two values in the asteroid's LABS.
    a.x = 1000;
    a.y = 2000;

    DisplayListWriter writer(JUMP_BUFFER_B);
    buildFrame(game, writer);
    const std::vector<std::uint16_t> expected = {
        0xE201,
        // ship: LABS (524, 524) G 14, settle opcode 9, picture 0 as decoded by hand
        0xA20C, 0xE20C, 0x9000, 0x0000, 0xF60F, 0xFAC8, 0xF9BD, 0x6500, 0xC300, 0x6500, 0xC700,
        0xF9B9,
        // asteroid: LABS (125, 378) G 0, settle, shape 0
        0xA17A, 0x007D, 0x7000, 0x0000, 0xC8F3,
        // copyright, " 1230", 3 ships, " 5000", player 2's position, parking, halt
        0xC852, 0xA36C, 0x1064, 0x7000, 0x0000, 0xCB2C, 0xCB2E, 0xCB32, 0xCB3A, 0xCADD, 0xA354,
        0xE0A0, 0xCA6D, 0xCA6D, 0xCA6D, 0xA36C, 0x01E0, 0x5000, 0x0000, 0xCB2C, 0xCB48, 0xCADD,
        0xCADD, 0xCADD, 0xA36C, 0x1300, 0x5000, 0x0000, 0xA1FC, 0x11FC, 0xB0B0};
    EXPECT_EQ(wordsOf(writer), expected);
}

TEST(HostDisplay, ShotScaleFollowsItsLife) {
    struct Case {
        int life;
        std::uint16_t scaleWord;  // G in bits 15..12 of the LABS's second word
        // The settle opcode moves against the scale: in each row G and opcode add up to 7 modulo
        // 16, as in 14 + 9 = 23 and 0 + 7 = 7.
        std::uint16_t settle;
    } const cases[] = {{17, 0xE000, 0x9000}, {18, 0xF000, 0x8000}, {16, 0x0000, 0x7000}};
    for (const Case& c : cases) {
        rules::Shot shot;
        shot.used = true;
        shot.x = 800;
        shot.y = 80;
        shot.life = c.life;
        DisplayListWriter writer;
        writeShot(shot, writer);
        const std::vector<std::uint16_t> expected = {
            JUMP_BUFFER_A, 0xA08A, static_cast<std::uint16_t>(c.scaleWord | 100), c.settle, 0x0000,
            0x7000,        0xF000};
        EXPECT_EQ(wordsOf(writer), expected) << c.life;
    }
}

TEST(HostDisplay, AsteroidAndSaucerScalesBySize) {
    struct Case {
        bool saucer;
        int size;  // asteroid size code, or 1 for a small saucer and 2 for a large one
        int scale;
        std::uint16_t settle;
        std::uint16_t call;
    } const cases[] = {{false, rules::SIZE_LARGE, 0, 0x7000, 0xC90D},
                       {false, rules::SIZE_MEDIUM, 15, 0x8000, 0xC90D},
                       {false, rules::SIZE_SMALL, 14, 0x9000, 0xC90D},
                       {true, 1, 14, 0x9000, 0xC929},
                       {true, 2, 15, 0x8000, 0xC929}};
    for (const Case& c : cases) {
        DisplayListWriter writer;
        if (c.saucer) {
            rules::Saucer saucer;
            saucer.used = true;
            saucer.small = c.size == 1;
            // Both coordinates are chosen to land on 512: 4096 / 8 = 512 and 3072 / 8 + 128 = 512.
            // This puts the same number into both LABS words.
            saucer.x = 4096;
            saucer.y = 3072;
            writeSaucer(saucer, writer);
        } else {
            rules::Asteroid asteroid;
            asteroid.used = true;
            asteroid.size = c.size;
            // One shape for all three sizes: the call word stays 0xC90D, and only the scale and
            // the settle opcode may differ.
            asteroid.shape = 2;
            asteroid.x = 4096;
            asteroid.y = 3072;
            writeAsteroid(asteroid, writer);
        }
        const std::vector<std::uint16_t> expected = {
            JUMP_BUFFER_A, 0xA200, static_cast<std::uint16_t>(c.scale << 12 | 512),
            c.settle,      0x0000, c.call};
        EXPECT_EQ(wordsOf(writer), expected) << c.saucer << " " << c.size;
    }
}

TEST(HostDisplay, ExplosionScalesAndPatternsFrameByFrame) {
    // The game's explosion sequence, 37 frames: (G, pattern) with patterns 0 .. 3 smallest first.
    const int expected[][2] = {
        {11, 1}, {11, 3}, {12, 0}, {12, 2}, {12, 3}, {13, 0}, {13, 1}, {13, 2}, {13, 3}, {14, 0},
        {14, 1}, {14, 2}, {14, 2}, {14, 3}, {15, 0}, {15, 0}, {15, 1}, {15, 1}, {15, 2}, {15, 2},
        {15, 3}, {15, 3}, {0, 0},  {0, 0},  {0, 0},  {0, 1},  {0, 1},  {0, 1},  {0, 1},  {0, 2},
        {0, 2},  {0, 2},  {0, 2},  {0, 3},  {0, 3},  {0, 3},  {0, 3}};
    // Number of settle vectors, indexed by G. Small pictures need more of them, four at G 11
    // against one at G 0. The zeros for G 1 to 10 are never read, because no expected row has such
    // a scale.
    const int settleVectors[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1, 1};
    HostSettings settings;
    HostGame game(settings);
    game.phase = Phase::PLAY;
    game.state.inGame = true;
    game.state.waveTimer = 1000000;
    rules::Asteroid& a = game.state.objects.asteroids[3];
    a.used = true;
    a.size = rules::SIZE_MEDIUM;
    a.x = 1600;
    a.y = 800;
    a.explosion = rules::EXPLOSION_START;
    for (const auto& e : expected) {
        // Step first, then look: drawn holds nothing of this asteroid until a step has run, so row
        // 0 of the table is the picture after the first step.
        game.step(0);
        ASSERT_TRUE(game.drawn.asteroids[3].used);
        DisplayListWriter writer;
        writeAsteroid(game.drawn.asteroids[3], writer);
        const std::vector<std::uint16_t> words = wordsOf(writer);
        EXPECT_EQ(words[2] >> 12, e[0]);
        const int settles = settleVectors[e[0]];
        // One jump word, two LABS words, two words per settle vector and one call: 1 + 2 + 8 + 1 =
        // 12 words at G 11, and 6 at G 0.
        ASSERT_EQ(words.size(), 1u + 2 + 2 * settles + 1);
        EXPECT_EQ(words.back(), 0xC000 | vrom::EXPLOSION[e[1]]);
    }
    // The 38th step, one past the table, must remove the asteroid.
    game.step(0);
    EXPECT_FALSE(game.drawn.asteroids[3].used);
}

// The view step that the game's table of direction bytes gives (0 .. 63).
int expectedViewStep(int d) {
    // The wrap around 0 needs its own case: the last formula would turn 253 into 256 / 4 = 64,
    // outside 0 .. 63.
    if (d >= 253 || d <= 3) {
        return 0;
    }
    if (d < 64) {
        return d / 4;
    }
    if (d == 64) {
        return 16;
    }
    if (d <= 124) {
        return (d + 3) / 4;  // 65..68 -> 17, 121..124 -> 31
    }
    if (d <= 131) {
        return 32;
    }
    if (d < 192) {
        return d / 4;
    }
    if (d == 192) {
        return 48;
    }
    return (d + 3) / 4;  // 193..196 -> 49, 249..252 -> 63
}

TEST(HostDisplay, ShipPictureOfEveryDirectionDecodesToItsViewStep) {
    Decoder decoder;
    initialize_winkelbyte();
    for (int d = 0; d < 256; ++d) {
        rules::Ship ship;
        ship.state = rules::ShipState::ALIVE;
        ship.direction = d;
        DisplayListWriter writer;
        writeShip(ship, 0, writer);
        // writeShip adds only the ship's words, so the list has to be closed here before the
        // decoder reads it; buildFrame does this itself.
        writer.halt();
        GameStatus status;
        decoder.decode(writer, status);
        ASSERT_TRUE(status.ship.present) << d;
        EXPECT_EQ(status.state, GameStatus::STATE_PLAYING);
        const float phase = std::atan2(status.ship.view.y, status.ship.view.x);
        int step = static_cast<int>(std::lround(phase * 64 / (2 * Pi)));
        // atan2 yields -Pi .. Pi, hence steps -32 .. 32. The shift folds them into 0 .. 63: -1
        // becomes 63, and -32 and 32 both become 32.
        step = (step + 64) % 64;
        EXPECT_EQ(step, expectedViewStep(d)) << "direction " << d;
        // The heading model's count for this direction is among the view's candidates.
        const int count = (171 * d) % 256;
        status.ship.winkelbyte = count;
        // The count already fits the view, so calibration has to hand it back unchanged.
        EXPECT_EQ(status.ship.calibrateWinkelbyteByView(0), count) << "direction " << d;
    }
}

TEST(HostDisplay, ThrustFlameBlinksAndMirrorsWithTheShip) {
    rules::Ship ship;
    ship.state = rules::ShipState::ALIVE;
    ship.direction = 128 + 8;  // step 2, mirrored both ways
    ship.thrust = true;
    DisplayListWriter off;
    writeShip(ship, 3, off);
    DisplayListWriter on;
    writeShip(ship, 4, on);
    ASSERT_EQ(on.size(), off.size() + 4);  // two long flame vectors
    // Picture 2's flame V5(-560, 144) V4(896, 704), both signs toggled.
    const std::uint16_t flame[4] = {0x5000 | 0x400 | 144, 0xC000 | 560, 0x4000 | 0x400 | 704,
                                    0xC000 | 0x400 | 896};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(on.words()[off.size() + i], flame[i]);
    }
    ship.thrust = false;
    DisplayListWriter released;
    writeShip(ship, 4, released);
    EXPECT_EQ(released.size(), off.size());
}

TEST(HostDisplay, DebrisShrinksAndReturnsToTheCentre) {
    rules::Ship ship;
    ship.state = rules::ShipState::EXPLODING;
    ship.explosion = rules::EXPLOSION_START;
    DisplayListWriter all;
    writeShipDebris(ship, all);
    EXPECT_EQ(all.size(), 1u + 4 + 6 * 6);  // LABS, settle, six pieces of six words
    EXPECT_EQ(all.words()[2] >> 12, 0);     // G 0
    // 80 counts into the explosion one piece of six is left, so the list drops from 41 words to
    // 11.
    ship.explosion = rules::EXPLOSION_START + 5 * 16;
    ship.explosionFrames = 160;
    DisplayListWriter last;
    writeShipDebris(ship, last);
    EXPECT_EQ(last.size(), 1u + 4 + 6);
    // Piece 0 moves out by a long vector and back by its mirror image.
    const std::uint16_t* w = last.words() + 5;
    EXPECT_EQ(w[0] >> 12, w[4] >> 12);
    // The mask keeps the sign and the ten magnitude bits. A difference of exactly 0x400 means
    // equal length and opposite sign; the x word below is also compared in its brightness bits.
    EXPECT_EQ((w[0] ^ w[4]) & 0x7FF, 0x400);
    EXPECT_EQ((w[1] ^ w[5]) & 0xF7FF, 0x400);
    EXPECT_EQ(w[1] >> 12, 0);  // a blank move
}

TEST(HostDisplay, ScreensSetTheDecodersPhases) {
    Decoder decoder;
    HostSettings settings;
    HostGame game(settings);

    struct Case {
        const char* name;
        void (*setUp)(HostGame&);
        GameStatus::State state;
    } const cases[] = {
        {"attract", [](HostGame& g) { g.state.frame = 0x1F; }, GameStatus::STATE_STANDBY},
        {"prepare",
         [](HostGame& g) {
             g.phase = Phase::PLAY;
             g.state.inGame = true;
             g.state.prepareFrames = 10;
             g.state.ships = 3;
         },
         GameStatus::STATE_PREPARE},
        {"game over",
         [](HostGame& g) {
             g.phase = Phase::PLAY;
             g.state.inGame = true;
             g.state.prepareFrames = 0;
             g.state.ships = 0;
             g.gameOverPrompt = true;
         },
         GameStatus::STATE_GAMEOVER},
        {"entry",
         [](HostGame& g) {
             g.phase = Phase::ENTRY;
             g.entryRow = 0;
             g.table[0].score = 700;
             g.table[0].initials[0] = 1;
         },
         GameStatus::STATE_HIGHSCORE},
    };
    for (const Case& c : cases) {
        // Each case works on a fresh copy, so fields set for one screen cannot leak into the next.
        HostGame g = game;
        c.setUp(g);
        DisplayListWriter writer;
        buildFrame(g, writer);
        GameStatus status;
        // Without this reset the phase found in the previous case could pass for the result of
        // this one.
        decoder.game.state = GameStatus::STATE_UNKNOWN;
        EXPECT_EQ(decoder.decode(writer, status), c.state) << c.name;
    }

    // The start prompt blinks: 32 frames on, 32 off.
    HostGame blink = game;
    blink.state.frame = 0x20;
    DisplayListWriter dark;
    buildFrame(blink, dark);
    GameStatus status;
    decoder.game.state = GameStatus::STATE_UNKNOWN;
    EXPECT_EQ(decoder.decode(dark, status), GameStatus::STATE_UNKNOWN);
}

TEST(HostDisplay, EntryScreenShowsTheInitialsTheBotReads) {
    Decoder decoder;
    HostSettings settings;
    HostGame game(settings);
    game.phase = Phase::ENTRY;
    game.entryRow = 0;
    game.state.score = 12340;  // a score without leading blanks
    game.table[0].score = 12340;
    // Letters are coded from 1, so 6 is F and 1 is A; 0 stands for a blank.
    game.table[0].initials[0] = 6;  // "FA_"
    game.table[0].initials[1] = 1;
    game.entryIndex = 1;
    DisplayListWriter writer;
    buildFrame(game, writer);
    FramePacket packet;
    writer.copyTo(packet);
    for (int index = 0; index < 2; ++index) {
        char shown = 0;
        EXPECT_TRUE(decoder.game.InterpretHighscoreScreen(packet, index, &shown));
        EXPECT_EQ(shown, "FA"[index]);
    }
    // The blank third initial is an underline: a short vector of 32 units and a blank move.
    const std::vector<std::uint16_t> words = wordsOf(writer);
    bool underline = false;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        underline = underline || (words[i] == 0xF872 && words[i + 1] == 0xF801);
    }
    EXPECT_TRUE(underline);
}

TEST(HostDisplay, HighscoreTableRows) {
    HostSettings settings;
    HostGame game(settings);
    game.table[0].score = 12340;
    game.table[0].initials[0] = 1;
    game.table[0].initials[1] = 2;
    game.table[0].initials[2] = 3;
    game.table[1].score = 50;
    game.state.frame = 0x20;  // start prompt dark
    ASSERT_TRUE(game.tableShown());
    DisplayListWriter writer;
    buildFrame(game, writer);
    const std::vector<std::uint16_t> words = wordsOf(writer);
    // Heading, then row 1 at (380, 668) and row 2 at (380, 636), then the status block.
    std::vector<std::uint16_t> row1 = {0xA29C, 0x117C, 0x4000, 0x0000, 0xCB2C, 0xCB2E,
                                       0x4000, 0x4000, 0xCB2C, 0xCB2E, 0xCB32, 0xCB3A,
                                       0xCB41, 0xCADD, 0xCB2C, 0xCA78, 0xCA80, 0xCA8D};
    // Jump word, four words for position and settle, 15 words of heading text. Row 1 then takes
    // 18: position and settle 4, rank 2, a vector 2, a blank, five digits, a blank and three
    // letters.
    const std::size_t heading = 1 + 4 + 15;
    ASSERT_GT(words.size(), heading + row1.size());
    EXPECT_EQ(
        std::vector<std::uint16_t>(words.begin() + heading, words.begin() + heading + row1.size()),
        row1);
    const std::size_t row2 = heading + row1.size();
    // 0x27C is 636, so row 2 sits 32 units below row 1 at 668.
    EXPECT_EQ(words[row2], 0xA27C);
    // The blank initials of row 2 are blanks, and no third row follows.
    EXPECT_EQ(words[row2 + 17], 0xCB2C);
    EXPECT_EQ(words[row2 + 18], 0xC852);
}

TEST(HostDisplay, EveryListOfAPlayedGameFitsAndEndsWithHalt) {
    HostSettings settings;
    settings.seed = 5;
    // The limit lies well inside the 12000 steps, so the one game started at frame 300 is over and
    // recorded in history when the loop ends.
    settings.frameLimit = 4000;
    HostGame game(settings);
    std::size_t longest = 0;
    for (int f = 0; f < 12000; ++f) {
        std::uint8_t keys = 0;
        if (f == 300) {
            keys = rules::keys::START;
        } else if (game.phase == Phase::PLAY) {
            // Fire is held for one frame in three, which gives a new press each time; the turn key
            // is down for 15 frames of every 40.
            keys = static_cast<std::uint8_t>((f % 3 == 0 ? rules::keys::FIRE : 0) |
                                             (f % 40 < 15 ? rules::keys::LEFT : 0));
        }
        game.step(keys);
        DisplayListWriter writer(f % 2 == 0 ? JUMP_BUFFER_B : JUMP_BUFFER_A);
        buildFrame(game, writer);
        // Checked first and fatal, so the halt check below only looks at a complete list.
        ASSERT_FALSE(writer.overflowed()) << "frame " << f;
        ASSERT_EQ(writer.words()[writer.size() - 1], HALT_WORD);
        longest = std::max(longest, writer.size());
    }
    EXPECT_EQ(game.history.size(), 1u);
    EXPECT_LT(longest, DISPLAY_LIST_WORDS);

    // A crowded frame: every slot exploding, all shots, the debris and ten ships.
    HostGame crowded = emptyPlay();
    crowded.state.ships = 10;
    for (rules::Asteroid& a : crowded.drawn.asteroids) {
        a.used = true;
        // Objects near the start of their explosion make long lists: at G 11 each takes 2 + 8 + 1
        // = 11 words, against 5 at G 0.
        a.explosion = rules::EXPLOSION_START + 1;
    }
    for (rules::Shot& s : crowded.drawn.shots) {
        s.used = true;
        s.life = 3;
    }
    for (rules::Shot& s : crowded.drawn.saucerShots) {
        s.used = true;
        s.life = 3;
    }
    crowded.drawn.saucer.used = true;
    crowded.drawn.saucer.explosion = rules::EXPLOSION_START + 1;
    crowded.drawn.ship.state = rules::ShipState::EXPLODING;
    // At the very start all six debris pieces are drawn, 36 words instead of the 6 of a single
    // piece.
    crowded.drawn.ship.explosion = rules::EXPLOSION_START;
    DisplayListWriter writer;
    buildFrame(crowded, writer);
    EXPECT_FALSE(writer.overflowed());
}

}  // namespace
