// Display-list writer: packs the game's vector-generator instructions into 16-bit words
// (sign and magnitude fields, not two's complement) and copies them into a frame datagram.
#include "displaylist.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>

namespace {

// First words of the instructions with their opcode in place.
const std::uint16_t OPCODE_LABS = vg::LABS << vg::OPCODE_SHIFT;
const std::uint16_t OPCODE_JSRL = vg::JSRL << vg::OPCODE_SHIFT;
const std::uint16_t OPCODE_RTSL = vg::RTSL << vg::OPCODE_SHIFT;
const std::uint16_t OPCODE_JMPL = vg::JMPL << vg::OPCODE_SHIFT;
const std::uint16_t OPCODE_SVEC = vg::SVEC << vg::OPCODE_SHIFT;
const int OPCODE_SHIFT = vg::OPCODE_SHIFT;
const std::uint16_t ADDRESS_MASK = vg::ADDRESS_MASK;
// One entry for each value that can remain after masking with ADDRESS_MASK, so a masked target
// needs no bounds check.
const std::size_t ADDRESS_SPACE = 0x1000;  // 12-bit call targets

const int MAX_VECTOR_OPCODE = vg::MAX_VCTR;
const int MAX_LONG_MAGNITUDE = 1023;
const std::uint16_t LONG_SIGN = 0x0400;  // bit 10 of either VCTR word
const int MAX_COORDINATE = 1023;         // the game never positions outside 0..1023
const int MAX_NIBBLE = 15;               // brightness and global scale

const int MAX_SHORT_MAGNITUDE = 3;
const int MAX_SHORT_SCALE = 3;
const std::uint16_t SVEC_SCALE_LOW = 0x0800;   // bit 11: ss bit 0
const std::uint16_t SVEC_SCALE_HIGH = 0x0008;  // bit 3: ss bit 1
const std::uint16_t SVEC_DY_SIGN = 0x0400;
const int SVEC_DY_SHIFT = 8;
const int SVEC_BRIGHTNESS_SHIFT = 4;
const std::uint16_t SVEC_DX_SIGN = 0x0004;

// The settle rule: the game starts from A = 0x70 - 16 G (mod 256) and writes opcode-9
// vectors while A is at least 0xA0, then one vector of opcode A >> 4.
const int SETTLE_START = 0x70;
const int SETTLE_STEP = 0x10;
const int SETTLE_LIMIT = 0xA0;
const int SETTLE_BYTE = 0xFF;
const int SETTLE_SHIFT = 4;

const int MESSAGE_SCALE = 1;
const int MESSAGE_SETTLE_OPCODE = 7;

const std::uint32_t SCORE_WRAP_TENS = 10000;  // four BCD digits of tens
const int SCORE_DIGITS = 4;
const int SCORE_BLANKABLE_DIGITS = 3;  // the last digit of tens is always drawn
const int DECIMAL = 10;

const unsigned BYTE_MASK = 0xFF;
const int BYTE_BITS = 8;

int clampTo(int value, int low, int high) {
    return std::min(std::max(value, low), high);
}

// Clamps before shifting, so a value that is too large cannot spill into neighbouring bits: 20 at
// shift 12 gives 0xF000.
std::uint16_t nibble(int value, int shift) {
    return static_cast<std::uint16_t>(clampTo(value, 0, MAX_NIBBLE) << shift);
}

// Sign and magnitude of a VCTR component: bit 10 the sign, bits 9-0 the magnitude.
std::uint16_t longComponent(int value) {
    // Clamping comes before abs, so even the most negative int has a valid magnitude. The sign is
    // taken from the original value, which clamping cannot flip: -5 gives 0x0405 and -2000 gives
    // 0x07FF.
    const int magnitude = std::abs(clampTo(value, -MAX_LONG_MAGNITUDE, MAX_LONG_MAGNITUDE));
    return static_cast<std::uint16_t>((value < 0 ? LONG_SIGN : 0) | magnitude);
}

}  // namespace

namespace vrom {

std::uint16_t characterTarget(char c) {
    if (c >= 'A' && c <= 'Z') {
        return LETTER[c - 'A'];
    }
    if (c >= 'a' && c <= 'z') {
        return LETTER[c - 'a'];
    }
    if (c >= '0' && c <= '9') {
        return DIGIT[c - '0'];
    }
    return BLANK;
}

namespace {

std::array<Picture, ADDRESS_SPACE> buildPictures() {
    std::array<Picture, ADDRESS_SPACE> table{};
    for (Picture& p : table) {
        p = {Picture::OTHER, 0, 0};
    }
    for (std::size_t i = 0; i < std::size(EXPLOSION); ++i) {
        table[EXPLOSION[i]] = {Picture::EXPLOSION, static_cast<std::uint8_t>(i), 0};
    }
    for (std::size_t i = 0; i < std::size(ASTEROID); ++i) {
        table[ASTEROID[i]] = {Picture::ASTEROID, static_cast<std::uint8_t>(i + 1), 0};
    }
    table[SAUCER] = {Picture::SAUCER, 0, 0};
    table[SHIP_ICON] = {Picture::SHIP_ICON, 0, 0};
    table[BLANK] = {Picture::BLANK, 0, 0};
    for (std::size_t i = 0; i < std::size(LETTER); ++i) {
        table[LETTER[i]] = {Picture::LETTER, 0, static_cast<char>('A' + i)};
    }
    // Digit 0 is the letter O.
    for (std::size_t i = 1; i < std::size(DIGIT); ++i) {
        table[DIGIT[i]] = {Picture::DIGIT, static_cast<std::uint8_t>(i), 0};
    }
    return table;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Opcode bits are masked off, so a whole call word works too: 0xCA78 finds the letter
// A.
const Picture& pictureAt(std::uint16_t target) {
    static const std::array<Picture, ADDRESS_SPACE> pictures = buildPictures();
    return pictures[target & vg::ADDRESS_MASK];
}

}  // namespace vrom

namespace vg {

// Each byte is looked up on its own, so a word may straddle a boundary: at p = 1023 the low byte
// is the last of vector RAM and the high byte is the frame number.
std::uint16_t packetWord(const FramePacket& packet, int p) {
    const auto byteAt = [&packet](int i) -> unsigned {
        if (i >= 0 && i < VECTOR_RAM_SIZE) {
            return packet.vectorRam[i];
        }
        if (i == VECTOR_RAM_SIZE) {
            return packet.frameNumber;
        }
        if (i == VECTOR_RAM_SIZE + 1) {
            return packet.ping;
        }
        return 0;
    };
    return static_cast<std::uint16_t>(byteAt(p) | (byteAt(p + 1) << BYTE_BITS));
}

bool isDisplayList(const FramePacket& packet) {
    const std::uint16_t first = packetWord(packet, 0);
    return first == JUMP_BUFFER_A || first == JUMP_BUFFER_B;
}

}  // namespace vg

DisplayListWriter::DisplayListWriter(std::uint16_t jumpWord)
    : words_(), count_(0), overflowed_(false) {
    // Goes through word(), so count_ must already be 0; the jump word then lands in slot 0.
    word(jumpWord);
}

// All instruction methods store through here, so this is the one bounds check on words_. A
// two-word instruction that starts in slot 511 keeps its first word and loses its second. Once
// set, overflowed_ is not cleared.
void DisplayListWriter::word(std::uint16_t w) {
    if (count_ >= DISPLAY_LIST_WORDS) {
        overflowed_ = true;
        return;
    }
    words_[count_++] = w;
}

// y goes into the first word, x into the second below the scale: position(512, 100, 1) writes
// 0xA064, 0x1200.
void DisplayListWriter::position(int x, int y, int scale) {
    word(static_cast<std::uint16_t>(OPCODE_LABS | clampTo(y, 0, MAX_COORDINATE)));
    word(static_cast<std::uint16_t>(nibble(scale, OPCODE_SHIFT) | clampTo(x, 0, MAX_COORDINATE)));
}

// An opcode above 9 would turn the vector into another instruction, hence the clamp. longVector(7,
// -5, 20, 12) writes 0x7014, 0xC405: dy first, then brightness with dx.
void DisplayListWriter::longVector(int opcode, int dx, int dy, int brightness) {
    word(static_cast<std::uint16_t>(nibble(clampTo(opcode, 0, MAX_VECTOR_OPCODE), OPCODE_SHIFT) |
                                    longComponent(dy)));
    word(static_cast<std::uint16_t>(nibble(brightness, OPCODE_SHIFT) | longComponent(dx)));
}

// The two scale bits are not adjacent: bit 0 goes to bit 11 and bit 1 to bit 3. shortVector(3, -2,
// 1, 7) gives 0xF97E.
void DisplayListWriter::shortVector(int ss, int dx, int dy, int brightness) {
    const int scale = clampTo(ss, 0, MAX_SHORT_SCALE);
    const int mx = std::abs(clampTo(dx, -MAX_SHORT_MAGNITUDE, MAX_SHORT_MAGNITUDE));
    const int my = std::abs(clampTo(dy, -MAX_SHORT_MAGNITUDE, MAX_SHORT_MAGNITUDE));
    std::uint16_t w = OPCODE_SVEC;
    w |= (scale & 1) != 0 ? SVEC_SCALE_LOW : 0;
    w |= (scale & 2) != 0 ? SVEC_SCALE_HIGH : 0;
    w |= dy < 0 ? SVEC_DY_SIGN : 0;
    w |= static_cast<std::uint16_t>(my << SVEC_DY_SHIFT);
    w |= nibble(brightness, SVEC_BRIGHTNESS_SHIFT);
    w |= dx < 0 ? SVEC_DX_SIGN : 0;
    w |= static_cast<std::uint16_t>(mx);
    word(w);
}

// The mask keeps a target wider than 12 bits from altering the opcode.
void DisplayListWriter::call(std::uint16_t target) {
    word(static_cast<std::uint16_t>(OPCODE_JSRL | (target & ADDRESS_MASK)));
}

void DisplayListWriter::ret() {
    word(OPCODE_RTSL);
}

// Needed explicitly at the end of a list: the zero padding from copyTo has opcode 0, a long
// vector, and does not stop anything.
void DisplayListWriter::halt() {
    word(HALT_WORD);
}

void DisplayListWriter::jump(std::uint16_t target) {
    word(static_cast<std::uint16_t>(OPCODE_JMPL | (target & ADDRESS_MASK)));
}

void DisplayListWriter::settle(int g) {
    // The mask wraps a negative result to a byte. For g = 8, 0x70 - 0x80 becomes 0xF0: six
    // opcode-9 vectors bring it down to 0x90, and the last vector has opcode 9 too. For g = 0
    // there is just one, with opcode 7.
    int a = (SETTLE_START - SETTLE_STEP * clampTo(g, 0, MAX_NIBBLE)) & SETTLE_BYTE;
    while (a >= SETTLE_LIMIT) {
        longVector(MAX_VECTOR_OPCODE, 0, 0, 0);
        a -= SETTLE_STEP;
    }
    longVector(a >> SETTLE_SHIFT, 0, 0, 0);
}

// The string must be non-null and zero-terminated; an empty one writes nothing.
void DisplayListWriter::text(const char* characters) {
    for (const char* c = characters; *c != '\0'; ++c) {
        call(vrom::characterTarget(*c));
    }
}

void DisplayListWriter::message(int x, int y, const char* characters) {
    position(x, y, MESSAGE_SCALE);
    // Written directly because settle(1) would give opcode 6, from 0x70 - 0x10.
    longVector(MESSAGE_SETTLE_OPCODE, 0, 0, 0);
    text(characters);
}

void DisplayListWriter::scoreDigits(std::uint32_t score) {
    std::uint32_t tens = (score / DECIMAL) % SCORE_WRAP_TENS;
    int digits[SCORE_DIGITS];
    // Filled from the back, so digits[0] is the most significant.
    for (int i = SCORE_DIGITS - 1; i >= 0; --i) {
        digits[i] = static_cast<int>(tens % DECIMAL);
        tens /= DECIMAL;
    }
    bool leading = true;
    for (int i = 0; i < SCORE_DIGITS; ++i) {
        // Once false, leading stays false, so inner zeros are drawn: 1050 has tens 0105 and shows
        // a blank, 1, 0, 5 and the final 0. A score of 0 shows three blanks and 00.
        leading = leading && i < SCORE_BLANKABLE_DIGITS && digits[i] == 0;
        call(leading ? vrom::BLANK : vrom::DIGIT[digits[i]]);
    }
    call(vrom::DIGIT[0]);  // the units are always 0
}

void DisplayListWriter::copyTo(FramePacket& packet) const {
    // Covers the full vector RAM whatever count_ is, so nothing from an earlier frame remains in a
    // reused packet. Frame number and ping are left as they were.
    for (std::size_t i = 0; i < DISPLAY_LIST_WORDS; ++i) {
        const std::uint16_t w = i < count_ ? words_[i] : 0;
        packet.vectorRam[2 * i] = static_cast<std::uint8_t>(w & BYTE_MASK);  // low byte first
        packet.vectorRam[2 * i + 1] = static_cast<std::uint8_t>(w >> BYTE_BITS);
    }
}
