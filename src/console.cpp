// Console primitives on the platform seam: clear, cursor, text and a table of 16 colours.
#include "console.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

ConsoleScreenSize screensize;

namespace {

// Text attributes by colour index: foreground blue 0x01, green 0x02, red 0x04,
// intensity 0x08; background the same shifted by four bits.
const std::uint16_t COLOUR_TABLE[] = {
    0x0F, 0x0C, 0x0A, 0x0E, 0x09, 0x0D, 0x0B, 0x80, 0xF8, 0xFC, 0xFA, 0xFE, 0xF9, 0xFD, 0xFB, 0xFF,
};
const int COLOUR_COUNT = sizeof COLOUR_TABLE / sizeof COLOUR_TABLE[0];
const std::uint16_t FALLBACK_ATTRIBUTE = 0x0F;  // bright white on black

}  // namespace

void clrscr() {
    platform::Api& api = platform::api();
    int width = 0;
    int height = 0;
    std::uint16_t attribute = 0;
    // No console (a file or a pipe): nothing to clear, and the last known size stays.
    if (!api.consoleBufferInfo(&width, &height, &attribute)) {
        return;
    }
    const long long area = static_cast<long long>(width) * height;
    const int cells = area > INT_MAX ? INT_MAX : static_cast<int>(area);
    screensize.width = width;
    screensize.height = height;
    // The blanks take the attribute current at this moment, so the whole buffer shows
    // the current colour.
    if (api.consoleBufferInfo(&width, &height, &attribute)) {
        api.consoleFill(cells, attribute);
    }
    api.consoleSetCursor(0, 0);
}

void locate(int line, int column) {
    if (column < 0 || column > screensize.width || line < 0 || line > screensize.height) {
        return;
    }
    platform::api().consoleSetCursor(column, line);
}

void consoleWrite(int line, int column, const char* text) {
    locate(line, column);
    consoleWrite(text);
}

void consoleWrite(const char* text) {
    if (text == nullptr) {
        return;
    }
    platform::api().consoleWriteText(text, std::strlen(text));
}

void setrgb(int colour) {
    const bool known = colour >= 0 && colour < COLOUR_COUNT;
    platform::api().consoleSetAttribute(known ? COLOUR_TABLE[colour] : FALLBACK_ATTRIBUTE);
}
