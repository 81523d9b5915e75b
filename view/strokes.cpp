// Walks a display list as the vector generator would: beam moves with the global and the
// vector's own scale, lines where the brightness is above 0, and the game's pictures from
// shapes of our own (polygons, rings of dots) and a font's letter outlines.
#include "strokes.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "displaylist.h"

namespace picture {

namespace {

const int MAX_SCALE_SUM = 9;  // a scale sum above this does not move the beam
// Scale sums are taken modulo this, so a global scale of 8 to 15 acts as -8 to -1.
const int SCALE_WRAP = 16;
const int SVEC_EXTRA_SCALE = 2;
// Brings a short vector's small steps to the range of a long vector's, so that both go through the
// same scale factor in drawFrame.
const float SVEC_UNIT = 256.0f;
const float PI = 3.14159265f;

// Sizes at global scale 0, in screen units.
const float ASTEROID_RADIUS = 40.0f;
const float SAUCER_HALF_WIDTH = 40.0f;
const float EXPLOSION_RADIUS_STEP = 8.0f;
const float ICON_HEIGHT = 40.0f;
const float ICON_ADVANCE = 64.0f;
const float GLYPH_HEIGHT = 12.0f;       // a capital letter's height
const float CHARACTER_ADVANCE = 12.0f;  // the beam's move to the next character
const float COPYRIGHT_X = 400.0f;
const float COPYRIGHT_Y = 128.0f;
const char COPYRIGHT_TEXT[] = "\xC2\xA9 1979";  // the copyright sign, a blank, the year
const int GLYPH_BRIGHTNESS = 12;
// A velocity is drawn as the way the object makes in this many frames.
const float VELOCITY_FRAMES = 10.0f;
const float SHOT_CROSS = 4.0f;
const float LABEL_X = 12.0f;
const float LABEL_Y = 140.0f;  // bottom left, clear of the score and the copyright line
const float LABEL_SCALE = 4.0f;

// Outlines of the four asteroid shapes: radii (of ASTEROID_RADIUS) at eight even angles.
const float ASTEROID_OUTLINES[4][8] = {{1.0f, 0.7f, 1.0f, 0.9f, 1.0f, 0.6f, 0.9f, 1.0f},
                                       {0.8f, 1.0f, 0.6f, 1.0f, 0.9f, 1.0f, 0.7f, 1.0f},
                                       {1.0f, 0.9f, 1.0f, 0.5f, 1.0f, 0.9f, 1.0f, 0.8f},
                                       {0.7f, 1.0f, 0.9f, 1.0f, 0.6f, 1.0f, 1.0f, 0.8f}};
// Has to match the second dimension of ASTEROID_OUTLINES, since polygon() reads that many radii.
const int OUTLINE_POINTS = 8;
const int EXPLOSION_DOTS = 8;
const int OVERLAY_CIRCLE_POINTS = 16;

// The font of the letters and digits, and how finely its curves become lines.
const char FONT_FAMILY[] = "monospace";
// Outlines are taken at this large size and then shrunk to GLYPH_HEIGHT, which shrinks the
// flattening error with them: for a capital 72 units high the factor is 12 / 72, so a tolerance of
// 1 becomes about 0.17 units.
const double FONT_REFERENCE_SIZE = 100.0;
const double FONT_TOLERANCE = 1.0;  // at the reference size

// A letter's outline as closed polylines, its origin at the bottom left of the letter,
// y upwards, GLYPH_HEIGHT tall.
struct Point {
    float x, y;
};
using Outline = std::vector<std::vector<Point>>;

// The outline of one text (UTF-8), through cairo's text path, flattened into lines.
Outline outlineOf(cairo_t* cr, const char* text, double unit) {
    // The context is used for one text after another, so the path of the previous one has to be
    // dropped first.
    cairo_new_path(cr);
    cairo_move_to(cr, 0, 0);
    cairo_text_path(cr, text);
    cairo_path_t* path = cairo_copy_path_flat(cr);
    Outline outline;
    // The path is an array of headers, each followed by its points, and header.length counts the
    // header too: 2 for a move or a line, 1 for a close. Where cairo reports an error the loop
    // does not run and the outline stays empty.
    for (int i = 0; path->status == CAIRO_STATUS_SUCCESS && i < path->num_data;
         i += path->data[i].header.length) {
        const cairo_path_data_t& d = path->data[i];
        // The point stands right after its header. Cairo's y grows downwards, so it is negated
        // here. Only elements that carry a point may call this; a close has none.
        const auto point = [&]() {
            return Point{static_cast<float>(path->data[i + 1].point.x * unit),
                         static_cast<float>(-path->data[i + 1].point.y * unit)};
        };
        switch (d.header.type) {
            case CAIRO_PATH_MOVE_TO:
                // Each move begins a new contour, so the holes of a letter are not joined to its
                // edge. A move with nothing after it leaves a contour of one point, which
                // Pen::outline draws no line for.
                outline.push_back({point()});
                break;
            case CAIRO_PATH_LINE_TO:
                if (!outline.empty()) {
                    outline.back().push_back(point());
                }
                break;
            case CAIRO_PATH_CLOSE_PATH:
                if (!outline.empty() && !outline.back().empty()) {
                    // A close element names no point, so the first one is repeated to make the
                    // last edge.
                    outline.back().push_back(outline.back().front());
                }
                break;
            case CAIRO_PATH_CURVE_TO:  // a flat path has none
                break;
        }
    }
    // The copied path belongs to the caller and has to be released also when its status is an
    // error.
    cairo_path_destroy(path);
    return outline;
}

// The letters, digits and the copyright line, made once: cairo and the font are asked
// only the first time a frame needs them.
struct Font {
    // Indexed by character code. Only '0' to 'Z' are filled in; the other entries, among them the
    // blank and the small letters, stay empty and draw nothing.
    std::array<Outline, 128> glyphs;
    Outline copyright;

    Font() {
        // Cairo needs a surface to make a context. Nothing is painted on it, so one pixel is
        // enough.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cairo_t* cr = cairo_create(surface);
        cairo_select_font_face(cr, FONT_FAMILY, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, FONT_REFERENCE_SIZE);
        cairo_set_tolerance(cr, FONT_TOLERANCE);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, "H", &extents);
        // y_bearing runs from the baseline to the top of the letter and is negative for one
        // standing above it. Should the font give no height, the unit becomes 0 instead of
        // dividing by it.
        const double capital = -extents.y_bearing;
        const double unit = capital > 0 ? GLYPH_HEIGHT / capital : 0;
        for (char c = '0'; c <= 'Z'; ++c) {
            const char text[2] = {c, '\0'};
            glyphs[static_cast<unsigned char>(c)] = outlineOf(cr, text, unit);
        }
        copyright = outlineOf(cr, COPYRIGHT_TEXT, unit);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

// The static is built on the first call, and the language makes sure that happens once even if
// several threads call together.
const Font& font() {
    static const Font f;
    return f;
}

// The factor of a global scale: 0-7 enlarge, 8-15 (as -8 to -1) shrink.
float scaleFactor(int g) {
    // Each step is a factor of two: 0 gives 1, 1 gives 2, 7 gives 128, 15 gives 1/2 and 8 gives
    // 1/256.
    return std::ldexp(1.0f, g < SCALE_WRAP / 2 ? g : g - SCALE_WRAP);
}

// Appends lines to a list of strokes that the caller owns and that has to outlive the pen.
// Everything else it draws is broken down into line(), which stamps the current ink on each
// stroke; a new pen starts without a pilot's ink.
class Pen {
public:
    explicit Pen(std::vector<Stroke>& out) : out_(out) {}

    void line(float x0, float y0, float x1, float y1, int z, bool overlay = false) {
        out_.push_back(Stroke{x0, y0, x1, y1, z, overlay, ink_});
    }
    // Every line from here on in the pilot's ink.
    void ink(PilotInk ink) { ink_ = ink; }
    void outline(const Outline& o, float x, float y, float scale, int z, bool overlay = false) {
        for (const std::vector<Point>& contour : o) {
            // Each line joins a point to the one before it, so the contour is closed only if its
            // first point is repeated at the end, as outlineOf does.
            for (std::size_t i = 1; i < contour.size(); ++i) {
                line(x + contour[i - 1].x * scale, y + contour[i - 1].y * scale,
                     x + contour[i].x * scale, y + contour[i].y * scale, z, overlay);
            }
        }
    }
    void character(char c, float x, float y, float scale, int z, bool overlay = false) {
        if (c >= 0) {
            outline(font().glyphs[static_cast<unsigned char>(c)], x, y, scale, z, overlay);
        }
    }
    // Corners lie at even angles around (x, y), the first to the right. `radii` holds one factor
    // of `radius` per corner, and nullptr makes them all 1, for a circle. `every` is the step
    // between the edges drawn: 2 leaves out every other one and gives a dashed line.
    void polygon(float x, float y, const float* radii, int points, float radius, int z,
                 bool overlay = false, int every = 1) {
        for (int i = 0; i < points; i += every) {
            // The last corner joins back to the first: with 8 points, 7 goes to 0.
            const int j = (i + 1) % points;
            const float a = 2 * PI * static_cast<float>(i) / static_cast<float>(points);
            const float b = 2 * PI * static_cast<float>(j) / static_cast<float>(points);
            const float ri = radius * (radii != nullptr ? radii[i] : 1.0f);
            const float rj = radius * (radii != nullptr ? radii[j] : 1.0f);
            line(x + ri * std::cos(a), y + ri * std::sin(a), x + rj * std::cos(b),
                 y + rj * std::sin(b), z, overlay);
        }
    }

private:
    std::vector<Stroke>& out_;
    PilotInk ink_ = PILOT_NONE;
};

// Draws the picture of a call at the beam; returns how far the beam moves right.
float drawPicture(Pen& pen, std::uint16_t target, float x, float y, int g) {
    const float f = scaleFactor(g);
    // Tested before the lookup because this line has its own fixed place and size, whatever the
    // beam and the global scale are.
    if (target == vrom::COPYRIGHT) {
        pen.outline(font().copyright, COPYRIGHT_X, COPYRIGHT_Y, 1.0f, GLYPH_BRIGHTNESS);
        return 0;
    }
    const vrom::Picture& p = vrom::pictureAt(target);
    switch (p.kind) {
        case vrom::Picture::ASTEROID:
            // Turns the values 1 to 4 into the rows 0 to 3; the 3 added, rather than 1 taken off,
            // keeps a value of 0 in range, as row 3.
            pen.polygon(x, y, ASTEROID_OUTLINES[(p.value + 3) % 4], OUTLINE_POINTS,
                        ASTEROID_RADIUS * f, GLYPH_BRIGHTNESS);
            return 0;
        case vrom::Picture::SAUCER: {
            const float w = SAUCER_HALF_WIDTH * f;
            // The hull reaches h above and below the middle line and the dome another h on top. At
            // scale 0 that is 80 units wide, from 10 below to 20 above.
            const float h = w / 4;
            pen.line(x - w, y, x + w, y, GLYPH_BRIGHTNESS);
            pen.line(x - w, y, x - w / 2, y - h, GLYPH_BRIGHTNESS);
            pen.line(x - w / 2, y - h, x + w / 2, y - h, GLYPH_BRIGHTNESS);
            pen.line(x + w / 2, y - h, x + w, y, GLYPH_BRIGHTNESS);
            pen.line(x - w, y, x - w / 2, y + h, GLYPH_BRIGHTNESS);
            pen.line(x - w / 2, y + h, x + w / 2, y + h, GLYPH_BRIGHTNESS);
            pen.line(x + w / 2, y + h, x + w, y, GLYPH_BRIGHTNESS);
            pen.line(x - w / 4, y + h, x - w / 8, y + 2 * h, GLYPH_BRIGHTNESS);
            pen.line(x - w / 8, y + 2 * h, x + w / 8, y + 2 * h, GLYPH_BRIGHTNESS);
            pen.line(x + w / 8, y + 2 * h, x + w / 4, y + h, GLYPH_BRIGHTNESS);
            return 0;
        }
        case vrom::Picture::EXPLOSION: {
            // The 1 added gives value 0 a ring too: at scale 0 its radius is 8, and that of value
            // 3 is 32.
            const float r = EXPLOSION_RADIUS_STEP * static_cast<float>(p.value + 1) * f;
            for (int i = 0; i < EXPLOSION_DOTS; ++i) {
                const float a = 2 * PI * static_cast<float>(i) / EXPLOSION_DOTS;
                const float dx = r * std::cos(a);
                const float dy = r * std::sin(a);
                // Both ends are the same point, which makes the stroke a dot.
                pen.line(x + dx, y + dy, x + dx, y + dy, MAX_BRIGHTNESS);
            }
            return 0;
        }
        case vrom::Picture::SHIP_ICON: {
            const float h = ICON_HEIGHT * f;
            // A triangle pointing up, centred on the beam: at scale 0 it is 40 high and about 27
            // wide, and the 64 returned leaves a gap before the next one.
            pen.line(x, y + h / 2, x - h / 3, y - h / 2, GLYPH_BRIGHTNESS);
            pen.line(x - h / 3, y - h / 2, x + h / 3, y - h / 2, GLYPH_BRIGHTNESS);
            pen.line(x + h / 3, y - h / 2, x, y + h / 2, GLYPH_BRIGHTNESS);
            return ICON_ADVANCE * f;
        }
        case vrom::Picture::LETTER:
            pen.character(p.letter, x, y, f, GLYPH_BRIGHTNESS);
            return CHARACTER_ADVANCE * f;
        case vrom::Picture::DIGIT:
            // The remainder keeps the character within '0' to '9' whatever the value is.
            pen.character(static_cast<char>('0' + p.value % 10), x, y, f, GLYPH_BRIGHTNESS);
            return CHARACTER_ADVANCE * f;
        // Draws nothing, but the beam has to move on or the next character would stand in the
        // blank's place.
        case vrom::Picture::BLANK:
            return CHARACTER_ADVANCE * f;
        case vrom::Picture::OTHER:
            break;
    }
    return 0;
}

}  // namespace

// The beam's position and the global scale g are carried from one instruction to the next, so the
// list has to be walked in order from its start. Each pass reads one instruction and moves p, a
// byte offset, past it before acting on it.
std::vector<Stroke> drawFrame(const FramePacket& packet) {
    std::vector<Stroke> strokes;
    Pen pen(strokes);
    float x = 0;
    float y = 0;
    int g = 0;
    for (int p = vg::FIRST_INSTRUCTION_BYTE; p <= vg::LAST_INSTRUCTION_BYTE;) {
        const std::uint16_t w0 = vg::packetWord(packet, p);
        const int op = vg::opcodeOf(w0);
        // The second word is read only where the instruction has one, so a short instruction at
        // the end of the list does not cause a read past it.
        const std::uint16_t w1 = vg::instructionBytes(op) > 2 ? vg::packetWord(packet, p + 2) : 0;
        p += vg::instructionBytes(op);
        if (op <= vg::MAX_VCTR || op == vg::SVEC) {
            float dx = 0;
            float dy = 0;
            int z = 0;
            int s = 0;
            if (op == vg::SVEC) {
                const vg::ShortVector v = vg::shortVectorOf(w0);
                dx = static_cast<float>(v.dx) * SVEC_UNIT;
                dy = static_cast<float>(v.dy) * SVEC_UNIT;
                z = v.brightness;
                // With g = 0 and a vector scale of 1 the sum is 3, a factor of 1/64; a step of 2
                // then moves the beam 2 * 256 / 64 = 8 units.
                s = (g + SVEC_EXTRA_SCALE + v.scale) % SCALE_WRAP;
            } else {
                dx = static_cast<float>(vg::longComponent(w1));
                dy = static_cast<float>(vg::longComponent(w0));
                z = vg::highNibble(w1);
                // A long vector's opcode is its own scale. Opcode 9 with g = 0 gives factor 1;
                // opcode 7 with g = 15 gives 22, wrapped to 6, a factor of 1/8.
                s = (g + op) % SCALE_WRAP;
            }
            const float factor = s <= MAX_SCALE_SUM ? std::ldexp(1.0f, s - MAX_SCALE_SUM) : 0.0f;
            const float nx = x + dx * factor;
            const float ny = y + dy * factor;
            // Brightness 0 moves the beam unseen. A bright vector whose factor is 0 still makes a
            // stroke, with both ends at the beam: a dot.
            if (z > 0) {
                pen.line(x, y, nx, ny, z);
            }
            x = nx;
            y = ny;
        } else if (op == vg::LABS) {
            // Sets the beam instead of moving it, so earlier vectors no longer matter. The first
            // word holds y, the second x and the global scale for what follows.
            x = static_cast<float>(w1 & vg::MAGNITUDE_MASK);
            y = static_cast<float>(w0 & vg::MAGNITUDE_MASK);
            g = vg::highNibble(w1);
        } else if (op == vg::JSRL) {
            // The call is not followed into the routine; the walk goes on with the next
            // instruction, the beam moved right by the picture's advance.
            x += drawPicture(pen, w0 & vg::ADDRESS_MASK, x, y, g);
        } else if (op == vg::HALT || op == vg::JMPL) {
            break;
        }
    }
    return strokes;
}

// Circles and crosses stand where the objects were sighted in this frame, while the velocity lines
// start from the position held by the managers. The marks are plain numbers and do not refer back
// to the status.
std::vector<OverlayMark> overlayMarks(const GameStatus& s) {
    std::vector<OverlayMark> marks;
    const auto circle = [&marks](const GameObject& o) {
        marks.push_back(
            {OverlayMark::CIRCLE, o.sighting.x, o.sighting.y, static_cast<float>(o.radius), 0});
    };
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(s.asteroidCount, MAX_ASTEROIDS); ++i) {
        circle(s.asteroids[i]);
    }
    if (s.saucer.IsPresent()) {
        circle(s.saucer);
    }
    if (s.ship.present) {
        circle(s.ship);
    }
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(s.shotCount, MAX_SHOTS); ++i) {
        const Vector2& p = s.shots[i].sighting;
        marks.push_back({OverlayMark::CROSS, p.x, p.y, 0, 0});
    }
    for (const ObjectManager* manager : {&s.asteroidManager, &s.shotManager}) {
        for (unsigned int i = 0; i < manager->count(); ++i) {
            const GameObject& o = *(*manager)[i];
            // An infinite or NaN velocity has no end point that could be drawn, so the object goes
            // without a line.
            if (std::isfinite(o.velocity.x) && std::isfinite(o.velocity.y)) {
                marks.push_back({OverlayMark::LINE, o.position.x, o.position.y,
                                 o.position.x + o.velocity.x * VELOCITY_FRAMES,
                                 o.position.y + o.velocity.y * VELOCITY_FRAMES});
            }
        }
    }
    return marks;
}

void addOverlay(const std::vector<OverlayMark>& marks, std::vector<Stroke>& strokes) {
    Pen pen(strokes);
    for (const OverlayMark& m : marks) {
        switch (m.kind) {
            case OverlayMark::CIRCLE:
                // Without radii the polygon is a circle, and m.a holds its radius. The `true`
                // marks the stroke as the decoder's, here and in the cases below.
                pen.polygon(m.x, m.y, nullptr, OVERLAY_CIRCLE_POINTS, m.a, MAX_BRIGHTNESS, true);
                break;
            case OverlayMark::CROSS:
                pen.line(m.x - SHOT_CROSS, m.y - SHOT_CROSS, m.x + SHOT_CROSS, m.y + SHOT_CROSS,
                         MAX_BRIGHTNESS, true);
                pen.line(m.x - SHOT_CROSS, m.y + SHOT_CROSS, m.x + SHOT_CROSS, m.y - SHOT_CROSS,
                         MAX_BRIGHTNESS, true);
                break;
            case OverlayMark::LINE:
                pen.line(m.x, m.y, m.a, m.b, MAX_BRIGHTNESS, true);
                break;
        }
    }
}

void addOverlay(const GameStatus& status, std::vector<Stroke>& strokes) {
    addOverlay(overlayMarks(status), strokes);
}

InkColour pilotInkColour(int ink) {
    // Indexed by PilotInk, so the rows have to stay in the order of the enum. An ink added there
    // without a row here would come out black.
    static const InkColour COLOURS[PILOT_INKS] = {
        {255, 255, 255},  // none
        {64, 200, 255},   // exact: blue
        {170, 120, 255},  // measuring: violet
        {255, 64, 224},   // claim: magenta
        {255, 160, 0},    // plan: orange
        {255, 255, 64},   // wave: yellow
        {255, 32, 32},    // threat: red
        {160, 160, 160},  // goal: grey
    };
    // A number that is no ink gets the white of PILOT_NONE.
    return ink >= 0 && ink < PILOT_INKS ? COLOURS[ink] : COLOURS[PILOT_NONE];
}

void addPilotLine(float x0, float y0, float x1, float y1, PilotInk ink,
                  std::vector<Stroke>& strokes) {
    Pen pen(strokes);
    pen.ink(ink);
    pen.line(x0, y0, x1, y1, MAX_BRIGHTNESS);
}

void addPilotCircle(float x, float y, float radius, PilotInk ink, bool dashed,
                    std::vector<Stroke>& strokes) {
    Pen pen(strokes);
    pen.ink(ink);
    // Twice the points of the decoder's circles, so 32 edges, or 16 with gaps between them when
    // dashed. The overlay flag stays false, since the ink tells whose mark it is.
    pen.polygon(x, y, nullptr, 2 * OVERLAY_CIRCLE_POINTS, radius, MAX_BRIGHTNESS, false,
                dashed ? 2 : 1);
}

void addPilotOutline(float x, float y, float radius, PilotInk ink, std::vector<Stroke>& strokes) {
    Pen pen(strokes);
    pen.ink(ink);
    // Uses the first of the four shapes, whatever shape the asteroid has on the screen. Its
    // factors are at most 1, so the outline stays within the radius.
    pen.polygon(x, y, ASTEROID_OUTLINES[0], OUTLINE_POINTS, radius, MAX_BRIGHTNESS);
}

void addPilotText(const std::string& text, float x, float y, float height, PilotInk ink,
                  std::vector<Stroke>& strokes) {
    Pen pen(strokes);
    pen.ink(ink);
    // The outlines are GLYPH_HEIGHT tall at scale 1: a height of 24 gives scale 2, and each
    // character then takes 24 units.
    const float scale = height / GLYPH_HEIGHT;
    for (const char c : text) {
        pen.character(c, x, y, scale, MAX_BRIGHTNESS);
        x += CHARACTER_ADVANCE * scale;
    }
}

// At scale 4 a character is 48 units tall and takes 48 across, so 21 of them fit between LABEL_X
// and the right edge of the field. Longer texts are not wrapped or cut.
void addLabel(const std::string& text, std::vector<Stroke>& strokes) {
    Pen pen(strokes);
    float x = LABEL_X;
    for (const char c : text) {
        pen.character(c, x, LABEL_Y, LABEL_SCALE, MAX_BRIGHTNESS, true);
        x += CHARACTER_ADVANCE * LABEL_SCALE;
    }
}

}  // namespace picture

// Fontconfig keeps a few hundred bytes of its configuration to the end of the process, and
// the leak checker of a sanitizer build counts them as lost: they are not ours to free.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FELS_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(FELS_LEAK_CHECKED)
// The leak checker finds this function by its exact name, hence the C linkage, and reads one
// suppression per line from the text. This one covers leaks with libfontconfig in their allocation
// stack; others are still reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
