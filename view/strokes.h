// A frame as the vector generator would draw it: the display list walked into line
// segments with position, scale and brightness (the game's pictures drawn from simple
// shapes of our own, letters and digits from a font's outlines), and the decoder's objects
// as marks over it. The pictures of felsdump and the browser view both draw these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection.h"
#include "gamestatus.h"

namespace picture {

// The field drawn: x 0..1023, y 128..927 (y grows upwards on the screen). The objects move
// in y 128..895; the scores stand on y 876 and their scale-1 digits reach 900, so the field
// runs 32 units above the objects' top row to show them whole.
const int FIELD_WIDTH = 1024;
const int FIELD_HEIGHT = 800;
const int FIELD_BOTTOM = 128;
const int FIELD_TOP = FIELD_BOTTOM + FIELD_HEIGHT - 1;  // 927: the top row of the field
const int MAX_BRIGHTNESS = 15;

// The inks of the pilot's view, one for each kind of mark it draws over the field.
enum PilotInk : std::uint8_t {
    PILOT_NONE = 0,   // not the pilot's: the display's or the decoder's
    PILOT_EXACT,      // asteroids whose motion it knows exactly
    PILOT_MEASURING,  // asteroids still being measured
    PILOT_CLAIM,      // shots in flight and the targets they have claimed
    PILOT_PLAN,       // the shot it plans next
    PILOT_WAVE,       // the next wave's asteroids where they will enter
    PILOT_THREAT,     // what is on course for the ship
    PILOT_GOAL,       // where the ship makes its way to
    PILOT_INKS
};
struct InkColour {
    int red = 0, green = 0, blue = 0;  // 0 to 255
};
InkColour pilotInkColour(int ink);

// A line in screen units; a zero-length one is a dot.
struct Stroke {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int brightness = 0;               // 1 to 15
    bool overlay = false;             // the decoder's view, drawn in another colour
    std::uint8_t pilot = PILOT_NONE;  // the pilot's view, in this ink
};

// The strokes of the display list from word 1 to the first HALT or JMPL.
std::vector<Stroke> drawFrame(const FramePacket& packet);

// What the overlay draws of a decoded frame, kept small so a whole recording's worth fits
// in memory: circles around the decoded asteroids, saucer and ship, crosses on the shots,
// and each tracked object's velocity (ten frames of it) as a line.
struct OverlayMark {
    enum Kind : std::uint8_t { CIRCLE, CROSS, LINE };
    Kind kind = CIRCLE;
    float x = 0, y = 0;  // centre, or a line's start
    float a = 0, b = 0;  // CIRCLE: radius in a; LINE: the end
};
std::vector<OverlayMark> overlayMarks(const GameStatus& status);
void addOverlay(const std::vector<OverlayMark>& marks, std::vector<Stroke>& strokes);
// Both in one.
void addOverlay(const GameStatus& status, std::vector<Stroke>& strokes);

// A label (letters, digits, blanks) in the bottom-left corner of the field, in the overlay
// colour and large enough to read on a contact sheet.
void addLabel(const std::string& text, std::vector<Stroke>& strokes);

// Marks of the pilot's view in one of its inks, in screen units.
void addPilotLine(float x0, float y0, float x1, float y1, PilotInk ink,
                  std::vector<Stroke>& strokes);
// Every other of its segments left out where `dashed`.
void addPilotCircle(float x, float y, float radius, PilotInk ink, bool dashed,
                    std::vector<Stroke>& strokes);
// An asteroid's outline of the given radius.
void addPilotOutline(float x, float y, float radius, PilotInk ink, std::vector<Stroke>& strokes);
// Letters and digits `height` units tall, from (x, y) at the bottom left.
void addPilotText(const std::string& text, float x, float y, float height, PilotInk ink,
                  std::vector<Stroke>& strokes);

}  // namespace picture
