// Writes vector-generator display lists word by word, in the instruction forms the game
// uses. Tests build frames with it and the simulated host builds its screens with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "connection.h"

// Subroutine addresses of the game's pictures, as call targets.
namespace vrom {
const std::uint16_t EXPLOSION[4] = {0x8D0, 0x8B5, 0x896, 0x880};  // pattern 0 to 3
const std::uint16_t ASTEROID[4] = {0x8F3, 0x8FF, 0x90D, 0x91A};   // shape 1 to 4
const std::uint16_t SAUCER = 0x929;
const std::uint16_t SHIP_ICON = 0xA6D;
const std::uint16_t COPYRIGHT = 0x852;
const std::uint16_t BLANK = 0xB2C;
const std::uint16_t LETTER[26] = {0xA78, 0xA80, 0xA8D, 0xA93, 0xA9B, 0xAA3, 0xAAA, 0xAB3, 0xABA,
                                  0xAC1, 0xAC7, 0xACD, 0xAD2, 0xAD8, 0xADD, 0xAE3, 0xAEA, 0xAF3,
                                  0xAFB, 0xB02, 0xB08, 0xB0E, 0xB13, 0xB1A, 0xB1F, 0xB26};
// Digits 0 to 9; 0 shares the letter O's picture.
const std::uint16_t DIGIT[10] = {0xADD, 0xB2E, 0xB32, 0xB3A, 0xB41,
                                 0xB48, 0xB4F, 0xB56, 0xB5B, 0xB63};
// The call target of a character: letters (either case), digits, and the blank for
// anything else.
std::uint16_t characterTarget(char c);

// What a call draws, found by its 12-bit target.
struct Picture {
    enum Kind : std::uint8_t {
        OTHER,
        EXPLOSION,
        ASTEROID,
        SAUCER,
        SHIP_ICON,
        LETTER,
        BLANK,
        DIGIT
    };
    Kind kind;
    std::uint8_t value;  // explosion pattern 0-3, asteroid shape 1-4, digit 1-9
    char letter;         // LETTER: 'A' to 'Z' (O is also the digit 0)
};
// A table lookup: the readers run it for every call of every frame.
const Picture& pictureAt(std::uint16_t target);
}  // namespace vrom

// The instruction format as the readers of a frame see it.
namespace vg {
const int OPCODE_SHIFT = 12;
const int MAX_VCTR = 0x9;  // opcodes 0 to 9: long vectors, the opcode being their scale
const int LABS = 0xA;
const int HALT = 0xB;
const int JSRL = 0xC;
const int RTSL = 0xD;
const int JMPL = 0xE;
const int SVEC = 0xF;
const std::uint16_t ADDRESS_MASK = 0x0FFF;
const int FIRST_INSTRUCTION_BYTE = 2;  // after the jump word
const int LAST_INSTRUCTION_BYTE = VECTOR_RAM_SIZE - 1;

inline int opcodeOf(std::uint16_t w) {
    return w >> OPCODE_SHIFT;
}
// Long vectors and positionings take two words, everything else one.
inline int instructionBytes(int opcode) {
    return opcode <= LABS ? 4 : 2;
}
// Fields of the instructions, as the vector generator reads them: components are sign
// and magnitude, not two's complement.
const std::uint16_t MAGNITUDE_MASK = 0x03FF;  // coordinates, long vector magnitudes
const std::uint16_t SIGN_BIT = 0x0400;
// A long vector's dy (first word) or dx (second word).
inline int longComponent(std::uint16_t w) {
    const int magnitude = w & MAGNITUDE_MASK;
    return (w & SIGN_BIT) != 0 ? -magnitude : magnitude;
}
// The top four bits: a long vector's brightness or a positioning's global scale (second
// word).
inline int highNibble(std::uint16_t w) {
    return w >> OPCODE_SHIFT;
}
const std::uint16_t SVEC_SCALE_LOW = 0x0800;   // bit 11: ss bit 0
const std::uint16_t SVEC_SCALE_HIGH = 0x0008;  // bit 3: ss bit 1
const std::uint16_t SVEC_DX_SIGN = 0x0004;     // the dy sign is SIGN_BIT, as in a long vector
const std::uint16_t SVEC_MAGNITUDE = 0x3;
const int SVEC_DY_SHIFT = 8;
const int SVEC_BRIGHTNESS_SHIFT = 4;
const std::uint16_t NIBBLE = 0xF;

struct ShortVector {
    int scale;  // ss, 0 to 3
    int dx;     // -3 to 3
    int dy;     // -3 to 3
    int brightness;
};
inline ShortVector shortVectorOf(std::uint16_t w) {
    const int dx = w & SVEC_MAGNITUDE;
    const int dy = (w >> SVEC_DY_SHIFT) & SVEC_MAGNITUDE;
    return {((w & SVEC_SCALE_LOW) != 0 ? 1 : 0) | ((w & SVEC_SCALE_HIGH) != 0 ? 2 : 0),
            (w & SVEC_DX_SIGN) != 0 ? -dx : dx, (w & SIGN_BIT) != 0 ? -dy : dy,
            (w >> SVEC_BRIGHTNESS_SHIFT) & NIBBLE};
}

// The little-endian word at byte position p of the datagram. An instruction that starts
// at byte 1022 reads on into the frame number and ping, as the vector generator reads on
// into the next memory; beyond the datagram the words are 0.
std::uint16_t packetWord(const FramePacket& packet, int p);
// Word 0 is one of the two jump words that every frame of the game starts with.
bool isDisplayList(const FramePacket& packet);
}  // namespace vg

const std::uint16_t JUMP_BUFFER_A = 0xE001;
const std::uint16_t JUMP_BUFFER_B = 0xE201;
const std::uint16_t HALT_WORD = 0xB0B0;
const std::size_t DISPLAY_LIST_WORDS = 512;  // words in a frame datagram's vector RAM

// Arguments outside the ranges below are clamped to them (coordinates to 0..1023), so
// every instruction written is well-formed; word() writes anything.
class DisplayListWriter {
public:
    // Starts a list whose word 0 is the given jump word; writing begins at word 1.
    explicit DisplayListWriter(std::uint16_t jumpWord = JUMP_BUFFER_A);

    // Raw word, for hand-made and deliberately malformed lists.
    void word(std::uint16_t w);
    // LABS: beam to (x, y) with global scale 0 to 15.
    void position(int x, int y, int scale);
    // VCTR with the given opcode (0 to 9) as scale; dx, dy signed, magnitudes 0 to 1023.
    void longVector(int opcode, int dx, int dy, int brightness);
    // SVEC: ss 0 to 3, dx, dy signed with magnitudes 0 to 3.
    void shortVector(int ss, int dx, int dy, int brightness);
    void call(std::uint16_t target);
    void ret();
    void halt();
    void jump(std::uint16_t target);

    // The game's zero-length settle vector(s) after a LABS with global scale g.
    void settle(int g);
    // One call per character (letters, digits, blank for anything else).
    void text(const char* characters);
    // A message: LABS at (x, y) with G 1, the settle vector 0x7000,0x0000, the text.
    void message(int x, int y, const char* characters);
    // A score as the game draws it: four BCD digits of tens, then a constant 0; leading
    // zeros among the first three digits are blanks. Values above 99990 wrap.
    void scoreDigits(std::uint32_t score);

    std::size_t size() const { return count_; }  // words written, word 0 included
    // True once more words were written than the datagram holds; the surplus is dropped.
    bool overflowed() const { return overflowed_; }
    const std::uint16_t* words() const { return words_; }
    // The list as the datagram's 1024 bytes of vector RAM; unused words are 0.
    void copyTo(FramePacket& packet) const;

private:
    std::uint16_t words_[DISPLAY_LIST_WORDS];
    std::size_t count_;
    bool overflowed_;
};
