// Display-list writer: instruction words against the bit layouts, the settle rule, the
// score drawing, the game's own example frame, overflow and the datagram image.
#include "displaylist.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds display lists with DisplayListWriter and compares them word by word with hand-worked
// 16-bit values. Most tests call one kind of instruction and look at the result through this
// helper, which leaves out word 0, the jump that the constructor writes, so expectations start
// with the instruction under test. The example frame compares the complete list, jump included.
// The last two tests follow the words into a FramePacket, covering byte order, zero fill and what
// happens when the list is full.
std::vector<std::uint16_t> body(const DisplayListWriter& list) {
    return std::vector<std::uint16_t>(list.words() + 1, list.words() + list.size());
}

using Words = std::vector<std::uint16_t>;

TEST(DisplayListWriter, StartsWithTheJumpWord) {
    const DisplayListWriter a;
    const DisplayListWriter b(JUMP_BUFFER_B);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a.words()[0], 0xE001);
    EXPECT_EQ(b.words()[0], 0xE201);
    EXPECT_FALSE(a.overflowed());
}

// Shared by both vector tests: the second field is the opcode of a long vector but the two-bit
// scale of a short one.
struct VectorCase {
    const char* name;
    int opcodeOrScale;
    int dx;
    int dy;
    int brightness;
    Words expected;
};

// The first word holds the opcode in the top four bits and dy, the second the brightness and dx.
// Each delta is ten bits of magnitude with 0x0400 as its sign, so dx -768 at brightness 12 gives
// 0xC000 + 0x0400 + 0x0300 = 0xC700. Values out of range are clamped: opcode 12 to 9, 5000 to
// 1023, brightness 20 to 15.
TEST(DisplayListWriter, LongVectorsAreSignAndMagnitude) {
    const VectorCase cases[] = {
        {"settle", 7, 0, 0, 0, {0x7000, 0x0000}},
        {"shot dot", 7, 0, 0, 15, {0x7000, 0xF000}},
        {"positive", 6, 768, 256, 12, {0x6100, 0xC300}},
        {"negative dx", 6, -768, 256, 12, {0x6100, 0xC700}},
        {"negative dy", 0, 1, -1, 1, {0x0401, 0x1001}},
        {"largest", 9, -1023, -1023, 15, {0x97FF, 0xF7FF}},
        {"clamped", 12, 5000, -5000, 20, {0x97FF, 0xF3FF}},
    };
    for (const VectorCase& c : cases) {
        DisplayListWriter list;
        list.longVector(c.opcodeOrScale, c.dx, c.dy, c.brightness);
        EXPECT_EQ(body(list), c.expected) << c.name;
    }
}

// Everything shares one word, and the scale is split: its low bit is bit 11, its high bit is bit
// 3. Scale 3, dy 2, dx -1, brightness 7 gives 0xF000 + 0x0800 + 0x0008 + 0x0200 + 0x0005 + 0x0070
// = 0xFA7D, where 5 is magnitude 1 plus sign bit 4.
TEST(DisplayListWriter, ShortVectorsPlaceEveryField) {
    const VectorCase cases[] = {
        {"zero", 0, 0, 0, 0, {0xF000}},
        {"ss 1 is bit 11", 1, 0, 0, 0, {0xF800}},
        {"ss 2 is bit 3", 2, 0, 0, 0, {0xF008}},
        {"ss 3, dy 2, dx -1, z 7", 3, -1, 2, 7, {0xFA7D}},
        {"dy -3, dx 3, z 12", 0, 3, -3, 12, {0xF7C3}},
        {"clamped", 9, -7, 7, 99, {0xFBFF}},
    };
    for (const VectorCase& c : cases) {
        DisplayListWriter list;
        list.shortVector(c.opcodeOrScale, c.dx, c.dy, c.brightness);
        EXPECT_EQ(body(list), c.expected) << c.name;
    }
}

TEST(DisplayListWriter, PositionCallReturnJumpHalt) {
    DisplayListWriter list;
    // y goes into the first word and x into the second, below the scale: 876 is 0x36C, giving
    // 0xA36C, and scale 1 with x 100 gives 0x1064.
    list.position(100, 876, 1);
    list.position(-5, 2000, 20);  // clamped to the screen and to G 15
    list.call(0x8F3);
    list.call(0xF8F3);  // only the 12 address bits
    list.ret();
    list.jump(0x201);
    list.halt();
    const Words expected = {0xA36C, 0x1064, 0xA3FF, 0xF000, 0xC8F3, 0xC8F3, 0xD000, 0xE201, 0xB0B0};
    EXPECT_EQ(body(list), expected);
}

// G counts as a signed four-bit number, so 15 is -1 and needs opcode 8, and 14 is -2 and needs 9,
// the largest there is. 13 would need 10 and gets two vectors of opcode 9; 11 would need 12 and
// gets four.
TEST(DisplayListWriter, SettleVectorsMakeTheScaleSevenInTotal) {
    const struct {
        int g;
        Words expected;
    } cases[] = {
        {0, {0x7000, 0x0000}},
        {1, {0x6000, 0x0000}},
        {15, {0x8000, 0x0000}},
        {14, {0x9000, 0x0000}},
        {13, {0x9000, 0x0000, 0x9000, 0x0000}},
        {11, {0x9000, 0x0000, 0x9000, 0x0000, 0x9000, 0x0000, 0x9000, 0x0000}},
    };
    for (const auto& c : cases) {
        DisplayListWriter list;
        list.settle(c.g);
        EXPECT_EQ(body(list), c.expected) << "G " << c.g;
    }
}

TEST(DisplayListWriter, CharacterTargets) {
    EXPECT_EQ(vrom::characterTarget('A'), 0xA78);
    EXPECT_EQ(vrom::characterTarget('a'), 0xA78);
    EXPECT_EQ(vrom::characterTarget('z'), 0xB26);
    EXPECT_EQ(vrom::characterTarget('O'), 0xADD);
    // Zero has no picture of its own and shares the target of the letter O.
    EXPECT_EQ(vrom::characterTarget('0'), 0xADD);
    EXPECT_EQ(vrom::characterTarget('1'), 0xB2E);
    EXPECT_EQ(vrom::characterTarget('9'), 0xB63);
    EXPECT_EQ(vrom::characterTarget(' '), 0xB2C);
    EXPECT_EQ(vrom::characterTarget('?'), 0xB2C);
    // This character is negative where char is signed, so the lookup must not use it as an index;
    // it falls back to the blank.
    EXPECT_EQ(vrom::characterTarget('\xC4'), 0xB2C);
}

TEST(DisplayListWriter, ScoresHaveFiveCharactersWithLeadingBlanks) {
    // A call word is 0xC000 plus the character's target: 0xB2C is the blank, 0xADD the zero.
    const std::uint16_t B = 0xCB2C;
    const std::uint16_t O = 0xCADD;
    // The first four characters are the digits from ten thousands to tens, and the last is a fixed
    // zero. Blanks stop at the first digit that is not zero, or at the tens digit at the latest,
    // so score 0 shows two zeros. 100010 loses its leading digit and is drawn like 10.
    const struct {
        std::uint32_t score;
        Words expected;
    } cases[] = {
        {0, {B, B, B, O, O}},
        {30, {B, B, B, 0xCB3A, O}},
        {1230, {B, 0xCB2E, 0xCB32, 0xCB3A, O}},
        {10050, {0xCB2E, O, O, 0xCB48, O}},
        {99990, {0xCB63, 0xCB63, 0xCB63, 0xCB63, O}},
        {100010, {B, B, B, 0xCB2E, O}},          // wrapped
        {1237, {B, 0xCB2E, 0xCB32, 0xCB3A, O}},  // units are never drawn
    };
    for (const auto& c : cases) {
        DisplayListWriter list;
        list.scoreDigits(c.score);
        EXPECT_EQ(body(list), c.expected) << c.score;
    }
}

TEST(DisplayListWriter, MessageIsPositionSettleAndOneCallPerCharacter) {
    DisplayListWriter list;
    list.message(400, 728, "Ab 1");
    // The vector after the position has opcode 7 although the position sets G 1, for which
    // settle() would write 0x6000.
    const Words expected = {0xA2D8, 0x1190, 0x7000, 0x0000, 0xCA78, 0xCA80, 0xCB2C, 0xCB2E};
    EXPECT_EQ(body(list), expected);
}

// The game's own one-player example frame: score 1230, high score 5000, three reserve
// ships, one large asteroid of shape 0 and the ship's first words.
TEST(DisplayListWriter, ReproducesTheGamesExampleFrame) {
    DisplayListWriter list(JUMP_BUFFER_A);
    list.position(524, 524, 14);
    list.settle(14);
    list.position(125, 378, 0);
    list.settle(0);
    list.call(vrom::ASTEROID[0]);
    list.call(vrom::COPYRIGHT);
    list.position(100, 876, 1);
    // Written as an explicit vector, not through settle(), because the frame has opcode 7 after G
    // 1 here; the score positions further down likewise use opcode 5.
    list.longVector(7, 0, 0, 0);
    list.scoreDigits(1230);
    list.position(160, 852, 14);
    for (int i = 0; i < 3; ++i) {
        list.call(vrom::SHIP_ICON);
    }
    list.position(480, 876, 0);
    list.longVector(5, 0, 0, 0);
    list.scoreDigits(5000);
    list.position(768, 876, 1);
    list.longVector(5, 0, 0, 0);
    list.position(508, 508, 1);
    list.halt();
    const Words expected = {0xE001, 0xA20C, 0xE20C, 0x9000, 0x0000, 0xA17A, 0x007D, 0x7000, 0x0000,
                            0xC8F3, 0xC852, 0xA36C, 0x1064, 0x7000, 0x0000, 0xCB2C, 0xCB2E, 0xCB32,
                            0xCB3A, 0xCADD, 0xA354, 0xE0A0, 0xCA6D, 0xCA6D, 0xCA6D, 0xA36C, 0x01E0,
                            0x5000, 0x0000, 0xCB2C, 0xCB48, 0xCADD, 0xCADD, 0xCADD, 0xA36C, 0x1300,
                            0x5000, 0x0000, 0xA1FC, 0x11FC, 0xB0B0};
    // The comparison starts at word 0, so the jump to buffer A is covered too.
    EXPECT_EQ(Words(list.words(), list.words() + list.size()), expected);
}

TEST(DisplayListWriter, CopyToWritesLowByteFirstAndZeroFills) {
    DisplayListWriter list(JUMP_BUFFER_B);
    list.call(0x8F3);
    FramePacket packet;
    for (std::uint8_t& b : packet.vectorRam) {
        // A pattern that is not zero makes the fill visible; on a fresh packet a missing fill
        // could go unnoticed.
        b = 0x55;
    }
    packet.frameNumber = 7;
    packet.ping = 9;
    list.copyTo(packet);
    EXPECT_EQ(packet.vectorRam[0], 0x01);
    EXPECT_EQ(packet.vectorRam[1], 0xE2);
    EXPECT_EQ(packet.vectorRam[2], 0xF3);
    EXPECT_EQ(packet.vectorRam[3], 0xC8);
    for (int i = 4; i < VECTOR_RAM_SIZE; ++i) {
        ASSERT_EQ(packet.vectorRam[i], 0) << i;
    }
    // copyTo() must leave the two trailer bytes alone, as the caller sets them separately.
    EXPECT_EQ(packet.frameNumber, 7);
    EXPECT_EQ(packet.ping, 9);
}

TEST(DisplayListWriter, DropsWordsBeyondTheDatagram) {
    DisplayListWriter list;
    // Starts at 1 because the jump word already takes one place, so the loop fills the list
    // exactly to its end.
    for (std::size_t i = 1; i < DISPLAY_LIST_WORDS; ++i) {
        list.call(0x929);
    }
    EXPECT_EQ(list.size(), DISPLAY_LIST_WORDS);
    // A list that is exactly full has lost nothing; the flag is raised by the first instruction
    // that does not fit.
    EXPECT_FALSE(list.overflowed());
    list.position(1, 2, 3);  // a two-word instruction that does not fit at all
    list.halt();
    EXPECT_EQ(list.size(), DISPLAY_LIST_WORDS);
    EXPECT_TRUE(list.overflowed());
    FramePacket packet;
    list.copyTo(packet);
    // The last two bytes are still the call 0xC929, low byte first, so the dropped instructions
    // did not overwrite the end of the list.
    EXPECT_EQ(packet.vectorRam[VECTOR_RAM_SIZE - 2], 0x29);
    EXPECT_EQ(packet.vectorRam[VECTOR_RAM_SIZE - 1], 0xC9);
}

}  // namespace
