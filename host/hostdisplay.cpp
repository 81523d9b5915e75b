// The display list of one frame: the game's texts, its objects in slot order, the ship
// copied inline from its stored pictures, and the status block with scores and ships.
#include "hostdisplay.h"

#include <cstdlib>

namespace host {

namespace {

// Builds the display list of a HostGame, with buildFrame choosing the parts from the game's phase
// and object states. The write functions read the game without changing it and append to one
// DisplayListWriter, so the order of calls is the order of the words in the list. Vectors move the
// beam from where the last one ended, so a position has to come before the vectors that depend on
// it. The ship's route is the longest: shipView picks a stored picture and its mirroring, encode
// makes the words, and copyMirrored toggles their sign bits.
const int MESSAGE_SCALE = 1;
const int SMALL_SCALE = 14;   // small asteroid and saucer, ship, shots with an odd life
const int MEDIUM_SCALE = 15;  // medium asteroid and large saucer
const int LARGE_SCALE = 0;
const int DEBRIS_SCALE = 0;
const int ENTRY_SCALE = 2;
const int TEXT_SETTLE_OPCODE = 7;    // messages and the player's score
const int STATUS_SETTLE_OPCODE = 5;  // high score and player 2
const int TABLE_SETTLE_OPCODE = 4;
const int TABLE_DOT_BRIGHTNESS = 4;
const int LINE_BRIGHTNESS = 12;
const int DOT_BRIGHTNESS = 15;
const int TEXT_BRIGHTNESS = 7;
const int DOT_OPCODE = 7;
// The start message shows while this bit of the frame counter is clear: at counts 0 to 31, not at
// 32 to 63, and so on.
const int START_BLINK_BIT = 0x20;
// The flame shows while this bit is set: at counts 4 to 7 of each eight.
const int FLAME_BIT = 0x04;

const std::uint16_t SIGN = 0x400;        // sign bit of a vector's dy or dx field
const std::uint16_t SVEC_DX_SIGN = 0x4;  // the short vector's dx sign

// Messages and their positions.
struct Message {
    int x, y;
    const char* text;
};
const Message HIGHSCORE_HEADING = {400, 728, "HOECHSTERGEBNIS"};
const Message PLAYER_ONE = {400, 728, "SPIELER 1"};
const Message ENTRY_LINES[4] = {{48, 680, "IHR ERGEBNIS IST EINES DER ZEHN BESTEN"},
                                {48, 648, "BITTE GEBEN SIE IHRE INITIALEN EIN"},
                                {48, 616, "ZUR BUCHSTABENWAHL ROTATE DRUECKEN"},
                                {48, 584, "WENN BUCHSTABE OK HYPERSPACE DRUECKEN"}};
const Message PUSH_START = {400, 792, "STARTKNOEPFE DRUECKEN"};
const Message GAME_OVER = {400, 628, "SPIELENDE"};

const int INITIALS_X = 400;
const int INITIALS_Y = 228;
const int TABLE_X = 380;
const int TABLE_TOP_Y = 668;
const int TABLE_ROW_HEIGHT = 32;
const int SCORE_X = 100;
const int SCORE_Y = 876;
const int SHIPS_X = 160;
const int SHIPS_Y = 852;
const int HIGHSCORE_X = 480;
const int PLAYER_TWO_X = 768;
const int PARK_XY = 508;

// One stored vector of a ship picture: a short vector (ss 0..3) or a long one (opcode).
struct StoredVector {
    bool isShort;
    int scale;  // ss of a short vector, opcode of a long one
    int dx, dy;
    int brightness;
};

// Sign and size are separate fields, not two's complement: -5 becomes 0x405. Sizes above 1023 lose
// their high bits, so callers must scale the value first.
std::uint16_t signMagnitude(int value) {
    return static_cast<std::uint16_t>((value < 0 ? SIGN : 0) | (std::abs(value) & 0x3FF));
}

// The ROM words of a stored vector, so mirroring can toggle sign bits as the game does
// (a zero keeps its toggled sign).
int encode(const StoredVector& v, std::uint16_t* words) {
    if (v.isShort) {
        std::uint16_t w = 0xF000;
        // The two bits of ss lie apart, the low one in bit 11 and the high one in bit 3. S(2, -3,
        // -2, 0) therefore becomes 0xF60F: 0x008 for ss, 0x600 for dy and 0x007 for dx.
        w |= static_cast<std::uint16_t>((v.scale & 1) << 11 | (v.scale >> 1) << 3);
        w |= static_cast<std::uint16_t>((v.dy < 0 ? SIGN : 0) | (std::abs(v.dy) & 3) << 8);
        w |= static_cast<std::uint16_t>((v.brightness & 0xF) << 4);
        w |= static_cast<std::uint16_t>((v.dx < 0 ? SVEC_DX_SIGN : 0) | (std::abs(v.dx) & 3));
        words[0] = w;
        return 1;
    }
    // The opcode shares the first word with dy, the brightness the second with dx. V(6, 768, -256,
    // 12) gives 0x6500 and 0xC300.
    words[0] = static_cast<std::uint16_t>(v.scale << 12 | signMagnitude(v.dy));
    words[1] = static_cast<std::uint16_t>((v.brightness & 0xF) << 12 | signMagnitude(v.dx));
    return 2;
}

void copyMirrored(const StoredVector& v, const ShipView& view, DisplayListWriter& out) {
    std::uint16_t words[2];
    const int n = encode(v, words);
    // The dy sign is bit 10 of the first word in both formats, so one toggle serves short and long
    // vectors. The dx sign differs: bit 2 of a short vector's only word, bit 10 of a long one's
    // second word.
    if (view.mirrorUpDown) {
        words[0] ^= SIGN;
    }
    if (view.mirrorLeftRight) {
        if (n == 1) {
            words[0] ^= SVEC_DX_SIGN;
        } else {
            words[1] ^= SIGN;
        }
    }
    for (int i = 0; i < n; ++i) {
        out.word(words[i]);
    }
}

// S and V fill StoredVector in its field order, for short and long vectors, and are undefined
// after the table so the short names do not reach later code.
#define S(ss, dx, dy, z) \
    { true, ss, dx, dy, z }
#define V(op, dx, dy, z) \
    { false, op, dx, dy, z }
const int Z = LINE_BRIGHTNESS;
const int PICTURE_VECTORS = 6;
const int FLAME_VECTORS = 2;
// One picture for every 4 direction units from 0 to 64, both ends included: 64 / 4 + 1. shipView
// mirrors these for the other three quarters of the circle.
const int PICTURES = 17;
// The stored pictures: the ship's six vectors (a blank move to the first corner and five
// lines), then the two flame lines.
const StoredVector SHIP_PICTURES[PICTURES][PICTURE_VECTORS + FLAME_VECTORS] = {
    {S(2, -3, -2, 0), S(3, 0, 2, Z), S(3, -1, 1, 11), V(6, 768, -256, Z), V(6, -768, -256, Z),
     S(3, 1, 1, 11), S(3, -2, 1, Z), S(3, 2, 1, Z)},
    {V(4, -704, -576, 0), V(5, -48, 512, Z), V(4, -544, 448, Z), V(6, 792, -176, Z),
     V(6, -736, -328, Z), V(4, 448, 544, Z), V(5, -528, 208, Z), V(4, 960, 608, Z)},
    {V(4, -640, -640, 0), V(4, -192, 992, Z), V(4, -608, 416, Z), V(6, 800, -104, Z),
     V(6, -704, -400, Z), V(4, 416, 608, Z), V(5, -560, 144, Z), V(4, 896, 704, Z)},
    {V(4, -576, -704, 0), V(4, -288, 992, Z), V(4, -640, 352, Z), V(6, 808, -24, Z),
     V(6, -664, -464, Z), V(4, 352, 640, Z), V(5, -560, 96, Z), V(4, 832, 800, Z)},
    {S(2, -2, -3, 0), V(4, -384, 960, Z), V(4, -672, 288, Z), V(6, 808, 56, Z), V(6, -608, -528, Z),
     V(4, 288, 672, Z), V(5, -576, 48, Z), V(4, 736, 864, Z)},
    {V(4, -448, -800, 0), V(4, -480, 896, Z), V(4, -704, 224, Z), V(6, 800, 136, Z),
     V(6, -560, -584, Z), V(4, 224, 704, Z), V(5, -576, -16, Z), V(4, 672, 928, Z)},
    {V(4, -352, -864, 0), V(4, -576, 864, Z), V(4, -704, 128, Z), V(6, 784, 216, Z),
     V(6, -496, -640, Z), V(4, 128, 704, Z), V(5, -560, -64, Z), V(4, 576, 992, Z)},
    {V(4, -256, -896, 0), V(4, -640, 800, Z), V(4, -736, 64, Z), V(6, 760, 288, Z),
     V(6, -432, -688, Z), V(4, 64, 736, Z), V(5, -560, -128, Z), V(5, 240, 528, Z)},
    {V(4, -192, -896, 0), V(4, -736, 736, Z), V(4, -736, 0, Z), V(6, 728, 360, Z),
     V(6, -360, -728, Z), V(4, 0, 736, Z), V(5, -544, -176, Z), V(5, 176, 544, Z)},
    {V(4, -96, -928, 0), V(4, -800, 640, Z), V(4, -736, -64, Z), V(6, 688, 432, Z),
     V(6, -288, -760, Z), V(4, -64, 736, Z), V(5, -528, -240, Z), V(5, 128, 560, Z)},
    {V(4, 0, -928, 0), V(4, -864, 576, Z), V(4, -704, -128, Z), V(6, 640, 496, Z),
     V(6, -216, -784, Z), V(4, -128, 704, Z), V(4, -992, -576, Z), V(5, 64, 560, Z)},
    {V(4, 96, -928, 0), V(4, -896, 480, Z), V(4, -704, -224, Z), V(6, 584, 560, Z),
     V(6, -136, -800, Z), V(4, -224, 704, Z), V(4, -928, -672, Z), V(5, 16, 576, Z)},
    {V(4, 192, -896, 0), V(4, -960, 384, Z), V(4, -672, -288, Z), V(6, 528, 608, Z),
     V(6, -56, -808, Z), V(4, -288, 672, Z), V(4, -864, -736, Z), V(5, -48, 576, Z)},
    {V(4, 256, -896, 0), V(4, -992, 288, Z), V(4, -640, -352, Z), V(6, 464, 664, Z),
     V(6, 24, -808, Z), V(4, -352, 640, Z), V(4, -800, -832, Z), V(5, -96, 560, Z)},
    {V(4, 352, -864, 0), V(4, -992, 192, Z), V(4, -608, -416, Z), V(6, 400, 704, Z),
     V(6, 104, -800, Z), V(4, -416, 608, Z), V(4, -704, -896, Z), V(5, -144, 560, Z)},
    {V(4, 448, -800, 0), V(5, -512, 48, Z), V(4, -544, -448, Z), V(6, 328, 736, Z),
     V(6, 176, -792, Z), V(4, -448, 544, Z), V(4, -608, -960, Z), V(5, -208, 528, Z)},
    {S(2, 2, -3, 0), S(3, -2, 0, Z), S(3, -1, -1, Z), V(6, 256, 768, Z), V(6, 256, -768, Z),
     S(3, -1, 1, Z), S(3, -1, -2, Z), S(3, -1, 2, Z)},
};
#undef S
#undef V

// The debris of the exploding ship: six short lines at G 0 and their velocities in 1/256
// screen unit per frame.
struct DebrisPiece {
    int ss, dx, dy;
    int vx, vy;
};
const int DEBRIS_PIECES = 6;
const DebrisPiece DEBRIS[DEBRIS_PIECES] = {{1, -2, -3, -40, 30}, {1, 1, -2, 50, -20},
                                           {0, 3, 1, 0, -60},    {2, -1, 1, 60, 20},
                                           {0, -3, 1, 10, 70},   {1, 1, -1, -40, -40}};
const int DEBRIS_START_FRAMES = 16;  // pieces start velocity/16 units from the centre
const int DEBRIS_DROP_STEPS = 16;    // one piece fewer every 16 counter steps
const int MAX_MAGNITUDE = 1023;      // a long vector's 10-bit field
const int MAX_OPCODE = 9;

void writeMessage(const Message& m, DisplayListWriter& out) {
    out.message(m.x, m.y, m.text);
}

// The scale depends on the two low bits of life: 7 and 5 give 14, 6 gives 15, and 4 gives 0.
int shotScale(int life) {
    if ((life & 1) != 0) {
        return SMALL_SCALE;
    }
    return (life & 2) != 0 ? MEDIUM_SCALE : LARGE_SCALE;
}

// Shared by asteroids and the saucer; the counter alone sets both the size and the pattern of the
// explosion.
void writeExplosion(int x, int y, int counter, DisplayListWriter& out) {
    const int g = explosionScale(counter);
    out.position(screenX(x), screenY(y), g);
    out.settle(g);
    out.call(explosionPattern(counter));
}

// Codes count from 1, so code 1 takes LETTER[0]. Zero or less is an empty place, drawn as a blank
// in the table and as an underline on the entry screen.
void writeInitial(int code, bool underlineBlank, DisplayListWriter& out) {
    if (code > 0) {
        out.call(vrom::LETTER[code - 1]);
    } else if (underlineBlank) {
        out.shortVector(1, 2, 0, TEXT_BRIGHTNESS);
        // A dark move that leaves a gap before the next initial.
        out.shortVector(1, 1, 0, 0);
    } else {
        out.call(vrom::BLANK);
    }
}

}  // namespace

// Folds 256 directions onto the 17 pictures, first over the horizontal axis, then over the
// vertical one. Direction 160 is mirrored up-down and becomes 96, is mirrored left-right and
// becomes 32, and uses picture 8. Direction 128 takes both mirrorings and picture 0. The mask also
// accepts negative directions: -1 counts as 255.
ShipView shipView(int direction) {
    ShipView view;
    int a = direction & 0xFF;
    if (a >= 128) {
        view.mirrorUpDown = true;
        a = (256 - a) & 0xFF;
    }
    if (a >= 64) {
        view.mirrorLeftRight = true;
        a = 128 - a;
    }
    // The division drops the remainder, so four neighbouring directions share a picture. Step 16
    // is reached only when the folded angle is exactly 64.
    view.step = a / 4;
    return view;
}

// The high four bits plus one, wrapped to four bits: counter 0xA4 gives 11, and 0xF0 to 0xFF give
// 0.
int explosionScale(int counter) {
    return (((counter & 0xF0) + 0x10) >> 4) & 0xF;
}

// Bits 2 and 3 choose among four patterns, so the pattern changes every four counter steps and
// repeats after 16. Counter 0xA4 gives pattern 1.
std::uint16_t explosionPattern(int counter) {
    return vrom::EXPLOSION[(counter >> 2) & 3];
}

void writeShip(const rules::Ship& ship, int frame, DisplayListWriter& out) {
    const ShipView view = shipView(ship.direction);
    out.position(screenX(ship.x), screenY(ship.y), SMALL_SCALE);
    out.settle(SMALL_SCALE);
    const StoredVector* picture = SHIP_PICTURES[view.step];
    for (int i = 0; i < PICTURE_VECTORS; ++i) {
        copyMirrored(picture[i], view, out);
    }
    // The flame has no position of its own. Its lines start where the ship's last line ended, so
    // they must follow the outline directly.
    if (ship.thrust && (frame & FLAME_BIT) != 0) {
        for (int i = PICTURE_VECTORS; i < PICTURE_VECTORS + FLAME_VECTORS; ++i) {
            copyMirrored(picture[i], view, out);
        }
    }
}

// Each piece is drawn at an offset from the ship's position that grows with explosionFrames, while
// the explosion counter decides how many pieces are left.
void writeShipDebris(const rules::Ship& ship, DisplayListWriter& out) {
    out.position(screenX(ship.x), screenY(ship.y), DEBRIS_SCALE);
    out.settle(DEBRIS_SCALE);
    // Six pieces at EXPLOSION_START, five from 16 steps later, none from 96 steps on. The next
    // line keeps the count usable as a table bound for counters outside that range.
    int pieces = DEBRIS_PIECES - (ship.explosion - rules::EXPLOSION_START) / DEBRIS_DROP_STEPS;
    pieces = pieces < 0 ? 0 : (pieces > DEBRIS_PIECES ? DEBRIS_PIECES : pieces);
    // The count limits the index from above, so the last entries of DEBRIS vanish first and piece
    // 0 stays longest.
    for (int i = pieces - 1; i >= 0; --i) {
        const DebrisPiece& p = DEBRIS[i];
        const int frames = DEBRIS_START_FRAMES + ship.explosionFrames;
        // Offset in 1/256 screen unit; at G 0 a long vector of opcode o moves |d|/2^(9-o)
        // units, so the field is 2*offset/2^o. Take the smallest opcode that fits 10 bits.
        const int ox = p.vx * frames;
        const int oy = p.vy * frames;
        int opcode = 0;
        // For piece 0 at explosionFrames 0, ox is -40 * 16 = -640 and oy is 480. The fields -1280
        // and 960 do not fit at opcode 0, so opcode 1 is taken with -640 and 480, which moves the
        // beam -2.5 units across.
        int mx = 2 * ox;
        int my = 2 * oy;
        while ((std::abs(mx) > MAX_MAGNITUDE || std::abs(my) > MAX_MAGNITUDE) &&
               opcode < MAX_OPCODE) {
            ++opcode;
            // Divides the full offset anew at each opcode, so rounding does not add up over the
            // steps. One opcode serves both axes, since a vector has only one.
            mx = 2 * ox / (1 << opcode);
            my = 2 * oy / (1 << opcode);
        }
        out.longVector(opcode, mx, my, 0);
        out.shortVector(p.ss, p.dx, p.dy, LINE_BRIGHTNESS);
        // Retraces the line and then the offset with the beam dark. This brings the beam back to
        // the centre, from which the next piece's offset is measured.
        out.shortVector(p.ss, -p.dx, -p.dy, 0);
        out.longVector(opcode, -mx, -my, 0);
    }
}

void writeAsteroid(const rules::Asteroid& asteroid, DisplayListWriter& out) {
    // A nonzero explosion counter replaces the outline, whatever the asteroid's size.
    if (asteroid.explosion != 0) {
        writeExplosion(asteroid.x, asteroid.y, asteroid.explosion, out);
        return;
    }
    const int g = asteroid.size == rules::SIZE_LARGE    ? LARGE_SCALE
                  : asteroid.size == rules::SIZE_MEDIUM ? MEDIUM_SCALE
                                                        : SMALL_SCALE;
    out.position(screenX(asteroid.x), screenY(asteroid.y), g);
    out.settle(g);
    // The mask keeps the index within four outlines, for any shape value.
    out.call(vrom::ASTEROID[asteroid.shape & 3]);
}

void writeSaucer(const rules::Saucer& saucer, DisplayListWriter& out) {
    if (saucer.explosion != 0) {
        writeExplosion(saucer.x, saucer.y, saucer.explosion, out);
        return;
    }
    const int g = saucer.small ? SMALL_SCALE : MEDIUM_SCALE;
    out.position(screenX(saucer.x), screenY(saucer.y), g);
    out.settle(g);
    out.call(vrom::SAUCER);
}

void writeShot(const rules::Shot& shot, DisplayListWriter& out) {
    const int g = shotScale(shot.life);
    out.position(screenX(shot.x), screenY(shot.y), g);
    out.settle(g);
    // A vector of length zero with the beam on is a dot, so the scale from shotScale cannot move
    // or stretch it.
    out.longVector(DOT_OPCODE, 0, 0, DOT_BRIGHTNESS);
}

void writeHighscoreTable(const HostGame& game, DisplayListWriter& out) {
    writeMessage(HIGHSCORE_HEADING, out);
    // The first zero score ends the list, so filled rows must stand at the top without gaps.
    for (int i = 0; i < HIGHSCORE_ENTRIES && game.table[i].score != 0; ++i) {
        const HighscoreEntry& entry = game.table[i];
        out.position(TABLE_X, TABLE_TOP_Y - TABLE_ROW_HEIGHT * i, MESSAGE_SCALE);
        out.longVector(TABLE_SETTLE_OPCODE, 0, 0, 0);
        const int rank = i + 1;
        // Ranks take two places so the columns line up: rank 3 is a blank and 3, rank 10 is 1 and
        // 0.
        out.call(rank >= 10 ? vrom::DIGIT[rank / 10] : vrom::BLANK);
        out.call(vrom::DIGIT[rank % 10]);
        // A lit vector of length zero draws the dot after the rank.
        out.longVector(TABLE_SETTLE_OPCODE, 0, 0, TABLE_DOT_BRIGHTNESS);
        out.call(vrom::BLANK);
        out.scoreDigits(static_cast<std::uint32_t>(entry.score));
        out.call(vrom::BLANK);
        for (int c = 0; c < INITIALS; ++c) {
            writeInitial(entry.initials[c], false, out);
        }
    }
}

void writeEntryScreen(const HostGame& game, DisplayListWriter& out) {
    for (const Message& m : ENTRY_LINES) {
        writeMessage(m, out);
    }
    out.position(INITIALS_X, INITIALS_Y, ENTRY_SCALE);
    out.longVector(TEXT_SETTLE_OPCODE, 0, 0, 0);
    // Uses entryRow without a check; buildFrame calls this only when it is not negative.
    const HighscoreEntry& entry = game.table[game.entryRow];
    for (int c = 0; c < INITIALS; ++c) {
        writeInitial(entry.initials[c], true, out);
    }
}

void writeStatusBlock(const HostGame& game, DisplayListWriter& out) {
    out.call(vrom::COPYRIGHT);
    out.position(SCORE_X, SCORE_Y, MESSAGE_SCALE);
    out.longVector(TEXT_SETTLE_OPCODE, 0, 0, 0);
    out.scoreDigits(static_cast<std::uint32_t>(game.displayScore()));
    // With no ships left the position is skipped too. Otherwise it is set once, and each further
    // icon starts where the one before left the beam.
    if (game.state.ships > 0) {
        out.position(SHIPS_X, SHIPS_Y, SMALL_SCALE);
        for (int i = 0; i < game.state.ships; ++i) {
            out.call(vrom::SHIP_ICON);
        }
    }
    out.position(HIGHSCORE_X, SCORE_Y, LARGE_SCALE);
    out.longVector(STATUS_SETTLE_OPCODE, 0, 0, 0);
    out.scoreDigits(static_cast<std::uint32_t>(game.topScore()));
    // Position and settling vector are sent in each phase, though the digits are not, so the list
    // ends at the same scale with or without them.
    out.position(PLAYER_TWO_X, SCORE_Y, MESSAGE_SCALE);
    out.longVector(STATUS_SETTLE_OPCODE, 0, 0, 0);
    if (game.phase == Phase::ATTRACT || game.phase == Phase::ENTRY) {
        out.scoreDigits(0);  // the second player's score, 0 in one-player games
    }
}

// Texts come first, then the objects, then the status block, and halt must be last because it ends
// the list. Tests on the phase and the shown flags are independent, so several texts can be in one
// frame.
void buildFrame(const HostGame& game, DisplayListWriter& out) {
    const bool inGame = game.phase == Phase::PLAY || game.phase == Phase::ENDING;
    if (game.phase == Phase::ATTRACT && (game.state.frame & START_BLINK_BIT) == 0) {
        writeMessage(PUSH_START, out);
    }
    if (inGame && game.state.prepareFrames > 0) {
        writeMessage(PLAYER_ONE, out);
    }
    if (game.gameOverShown()) {
        writeMessage(GAME_OVER, out);
    }
    if (game.phase == Phase::ENTRY && game.entryRow >= 0) {
        writeEntryScreen(game, out);
    }
    if (game.tableShown()) {
        writeHighscoreTable(game, out);
    }

    if (game.objectsDrawn) {
        // Objects come from the game's drawn set, while the flame in writeShip blinks with the
        // frame counter in game.state.
        const rules::Objects& o = game.drawn;
        // Slots run from the highest to the lowest here and in the loops below, and unused ones
        // leave no words. A reader of the list therefore sees objects by slot order, not by age or
        // place.
        for (int i = rules::SHOT_SLOTS - 1; i >= 0; --i) {
            if (o.shots[i].used) {
                writeShot(o.shots[i], out);
            }
        }
        for (int i = rules::SAUCER_SHOT_SLOTS - 1; i >= 0; --i) {
            if (o.saucerShots[i].used) {
                writeShot(o.saucerShots[i], out);
            }
        }
        if (o.saucer.used) {
            writeSaucer(o.saucer, out);
        }
        // In any other state the ship adds nothing to the list.
        if (o.ship.state == rules::ShipState::ALIVE) {
            writeShip(o.ship, game.state.frame, out);
        } else if (o.ship.state == rules::ShipState::EXPLODING) {
            writeShipDebris(o.ship, out);
        }
        for (int i = rules::ASTEROID_SLOTS - 1; i >= 0; --i) {
            if (o.asteroids[i].used) {
                writeAsteroid(o.asteroids[i], out);
            }
        }
    }

    writeStatusBlock(game, out);
    // Parks the beam; its scale is the last one set, player 2's.
    out.position(PARK_XY, PARK_XY, MESSAGE_SCALE);
    out.halt();
}

}  // namespace host
