// High-score entry: types the player's token into the game's letter-selection screen,
// reading back after every key stroke which letter the screen shows.
#include <cctype>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "displaylist.h"
#include "game.h"

namespace {

const std::uint16_t SVEC_BRIGHTNESS_MASK = 0x00F0;

const std::size_t TEXT_CAPACITY = 75;  // letters and blanks; surplus ones are dropped
const char WORD_HIGHSCORE[] = "BUCHSTABENWAHL";
// The initials follow the last word of the instructions, "...HYPERSPACE DRUECKEN",
// without a blank; the line before ends in "DRUECKEN" that runs into "WENN".
const char WORD_INITIALS[] = "DRUECKEN";
const std::size_t INITIALS_OFFSET = sizeof(WORD_INITIALS) - 1;
const char WORD_NOT_INITIALS[] = "DRUECKENWENN";
const char UNKNOWN_LETTER = '?';

const int INITIALS = 3;
const std::uint32_t KEY_PAUSE_MS = 100;

// The ring of letters: the blank, then A to Z; the blank counts as the code below A.
const int RING_SIZE = 27;
const char RING_BLANK = 'A' - 1;

// The character to type for one of the token's: its upper-case letter, else a blank.
char wantedCharacter(char c) {
    const int upper = std::toupper(static_cast<unsigned char>(c));
    return upper >= 'A' && upper <= 'Z' ? static_cast<char>(upper) : ' ';
}

}  // namespace

int chardistance(char target, char current) {
    const int t = target == ' ' ? RING_BLANK : target;
    const int c = current == ' ' ? RING_BLANK : current;
    const int d = c - t;
    if (c >= t) {
        return d < RING_SIZE - d ? d : d - RING_SIZE;
    }
    return -d >= RING_SIZE + d ? d + RING_SIZE : d;
}

bool Game::InterpretHighscoreScreen(const FramePacket& packet, int letterIndex, char* shown) {
    if (!vg::isDisplayList(packet)) {
        return false;
    }
    char text[TEXT_CAPACITY + 1] = {};
    std::size_t length = 0;
    bool selectionShown = false;
    const std::size_t wanted =
        INITIALS_OFFSET + static_cast<std::size_t>(letterIndex < 0 ? 0 : letterIndex);

    int p = vg::FIRST_INSTRUCTION_BYTE;
    while (p <= vg::LAST_INSTRUCTION_BYTE) {
        const std::uint16_t w = vg::packetWord(packet, p);
        const int opcode = vg::opcodeOf(w);
        if (opcode == vg::HALT || opcode == vg::RTSL || opcode == vg::JMPL) {
            break;
        }
        p += vg::instructionBytes(opcode);
        if (opcode == vg::SVEC && (w & SVEC_BRIGHTNESS_MASK) != 0 && length >= INITIALS_OFFSET &&
            length < TEXT_CAPACITY && std::strncmp(text, WORD_INITIALS, INITIALS_OFFSET) == 0) {
            // A blank initial is drawn as a lit underline, not as a call: without this
            // its place would be taken by whatever letter comes next on the screen (the
            // score's final O from 10000 points on).
            text[length++] = ' ';
            continue;
        }
        if (opcode != vg::JSRL) {
            continue;
        }
        const vrom::Picture& picture = vrom::pictureAt(w);
        if (picture.kind == vrom::Picture::LETTER) {
            if (length < TEXT_CAPACITY) {
                text[length++] = picture.letter;
            }
            continue;
        }
        if (picture.kind != vrom::Picture::BLANK || length == 0) {
            continue;
        }
        text[length] = '\0';
        if (std::strcmp(text, WORD_HIGHSCORE) == 0) {
            selectionShown = true;
        }
        if (std::strncmp(text, WORD_INITIALS, INITIALS_OFFSET) == 0 &&
            std::strcmp(text, WORD_NOT_INITIALS) != 0) {
            if (length < TEXT_CAPACITY) {
                text[length++] = ' ';
            }
            if (length >= wanted) {
                break;
            }
        } else {
            length = 0;
        }
    }

    if (shown != nullptr) {
        *shown = length > wanted ? text[wanted] : UNKNOWN_LETTER;
    }
    return selectionShown;
}

void Game::WriteHighscore(const char* token) {
    if (token == nullptr) {
        return;
    }
    FramePacket frame;
    KeysPacket keys;
    keys.clear();

    // One key stroke: the key down for one datagram, then released for one. The tag is
    // one less than the one last received.
    auto send = [&](void (*press)(KeysPacket&)) {
        keys.clear();
        press(keys);
        keys.ping = static_cast<std::uint8_t>(frame.ping - 1);
        connection.SendPacket(keys);
        connection.ReceivePacket(frame);
        Sleep(KEY_PAUSE_MS);
    };
    auto stroke = [&](void (*press)(KeysPacket&)) {
        send(press);
        send([](KeysPacket&) {});
    };

    for (int i = 0; i < INITIALS && token[i] != '\0'; ++i) {
        const char wanted = wantedCharacter(token[i]);
        char shown = 'A';
        connection.ReceivePacket(frame);
        for (;;) {
            if (!InterpretHighscoreScreen(frame, i, &shown)) {
                return;
            }
            if (shown == wanted) {
                stroke([](KeysPacket& k) { k.hyperspace(true); });
                break;
            }
            if (chardistance(wanted, shown) < 0) {
                stroke([](KeysPacket& k) { k.left(true); });
            } else {
                stroke([](KeysPacket& k) { k.right(true); });
            }
        }
    }
}
