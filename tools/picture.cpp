// Draws a display list as the vector generator would: beam moves with the global and the
// vector's own scale, lines where the brightness is above 0, and the game's pictures from
// shapes of our own (polygons, a small stroke font, rings of dots).
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "displaylist.h"

#ifdef FELSDUMP_PNG
#include <png.h>
#endif

namespace picture {

namespace {

const int MAX_SCALE_SUM = 9;  // a scale sum above this does not move the beam
const int SCALE_WRAP = 16;
const int SVEC_EXTRA_SCALE = 2;
const float SVEC_UNIT = 256.0f;
const int MAX_BRIGHTNESS = 15;
const int TOP_Y = FIELD_BOTTOM + FIELD_HEIGHT - 1;  // 895: the top row of the field
const float PI = 3.14159265f;

// Sizes at global scale 0, in screen units.
const float ASTEROID_RADIUS = 40.0f;
const float SAUCER_HALF_WIDTH = 40.0f;
const float EXPLOSION_RADIUS_STEP = 8.0f;
const float ICON_HEIGHT = 40.0f;
const float ICON_ADVANCE = 64.0f;
const float FONT_UNIT = 1.5f;  // one grid step of the font
const float CHARACTER_ADVANCE = 6 * FONT_UNIT;
const float COPYRIGHT_X = 400.0f;
const float COPYRIGHT_Y = 128.0f;
const int GLYPH_BRIGHTNESS = 12;
const float VELOCITY_FRAMES = 10.0f;
const float SHOT_CROSS = 4.0f;
const float LABEL_X = 12.0f;
const float LABEL_Y = 140.0f;  // bottom left, clear of the score and the copyright line
const float LABEL_UNIT = 7.0f;

// The stroke font: polylines on a grid 0..4 wide and 0..6 high, points as two digits,
// polylines separated by '|'.
const char* const LETTER_GLYPHS[26] = {"00 04 26 44 40|03 43",
                                       "00 06 36 45 44 33 03|33 42 41 30 00",
                                       "40 00 06 46",
                                       "00 06 26 44 42 20 00",
                                       "40 00 06 46|03 33",
                                       "00 06 46|03 33",
                                       "46 06 00 40 42 22",
                                       "00 06|40 46|03 43",
                                       "00 40|20 26|06 46",
                                       "02 00 40 46",
                                       "00 06|46 03 40",
                                       "06 00 40",
                                       "00 06 23 46 40",
                                       "00 06 40 46",
                                       "00 06 46 40 00",
                                       "00 06 46 43 03",
                                       "00 06 46 42 20 00|22 40",
                                       "00 06 46 43 03|13 40",
                                       "00 40 43 03 06 46",
                                       "06 46|20 26",
                                       "06 00 40 46",
                                       "06 20 46",
                                       "06 00 23 40 46",
                                       "00 46|06 40",
                                       "06 23 46|23 20",
                                       "06 46 00 40"};
const char* const DIGIT_GLYPHS[10] = {"00 06 46 40 00",    "20 26",          "06 46 43 03 00 40",
                                      "00 40 46 06|03 43", "06 03 43|46 40", "46 06 03 43 40 00",
                                      "06 00 40 43 03",    "06 46 40",       "00 40 46 06 00|03 43",
                                      "40 46 06 03 43"};
// Outlines of the four asteroid shapes: radii (of ASTEROID_RADIUS) at eight even angles.
const float ASTEROID_OUTLINES[4][8] = {{1.0f, 0.7f, 1.0f, 0.9f, 1.0f, 0.6f, 0.9f, 1.0f},
                                       {0.8f, 1.0f, 0.6f, 1.0f, 0.9f, 1.0f, 0.7f, 1.0f},
                                       {1.0f, 0.9f, 1.0f, 0.5f, 1.0f, 0.9f, 1.0f, 0.8f},
                                       {0.7f, 1.0f, 0.9f, 1.0f, 0.6f, 1.0f, 1.0f, 0.8f}};
const int OUTLINE_POINTS = 8;
const int EXPLOSION_DOTS = 8;
const int OVERLAY_CIRCLE_POINTS = 16;

// The factor of a global scale: 0-7 enlarge, 8-15 (as -8 to -1) shrink.
float scaleFactor(int g) {
    return std::ldexp(1.0f, g < SCALE_WRAP / 2 ? g : g - SCALE_WRAP);
}

class Pen {
public:
    explicit Pen(std::vector<Stroke>& out) : out_(out) {}

    void line(float x0, float y0, float x1, float y1, int z, bool overlay = false) {
        out_.push_back(Stroke{x0, y0, x1, y1, z, overlay});
    }
    void glyph(const char* strokes, float x, float y, float unit) {
        float px = 0;
        float py = 0;
        bool first = true;
        for (const char* c = strokes; *c != '\0'; ++c) {
            if (*c == '|') {
                first = true;
            } else if (*c >= '0' && *c <= '9' && c[1] >= '0' && c[1] <= '9') {
                const float qx = x + static_cast<float>(*c - '0') * unit;
                const float qy = y + static_cast<float>(c[1] - '0') * unit;
                if (!first) {
                    line(px, py, qx, qy, GLYPH_BRIGHTNESS);
                }
                px = qx;
                py = qy;
                first = false;
                ++c;
            }
        }
    }
    void polygon(float x, float y, const float* radii, int points, float radius, int z,
                 bool overlay = false) {
        for (int i = 0; i < points; ++i) {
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
};

// Draws the picture of a call at the beam; returns how far the beam moves right.
float drawPicture(Pen& pen, std::uint16_t target, float x, float y, int g) {
    const float f = scaleFactor(g);
    if (target == vrom::COPYRIGHT) {
        const char* text = "C 1979";
        float cx = COPYRIGHT_X;
        pen.polygon(cx + 2 * FONT_UNIT, COPYRIGHT_Y + 3 * FONT_UNIT, nullptr, OUTLINE_POINTS,
                    4 * FONT_UNIT, GLYPH_BRIGHTNESS);
        for (const char* c = text; *c != '\0'; ++c, cx += CHARACTER_ADVANCE) {
            if (*c >= '0' && *c <= '9') {
                pen.glyph(DIGIT_GLYPHS[*c - '0'], cx, COPYRIGHT_Y, FONT_UNIT);
            } else if (*c == 'C') {
                pen.glyph(LETTER_GLYPHS['C' - 'A'], cx + FONT_UNIT, COPYRIGHT_Y + FONT_UNIT,
                          FONT_UNIT / 2);
            }
        }
        return 0;
    }
    const vrom::Picture& p = vrom::pictureAt(target);
    switch (p.kind) {
        case vrom::Picture::ASTEROID:
            pen.polygon(x, y, ASTEROID_OUTLINES[(p.value + 3) % 4], OUTLINE_POINTS,
                        ASTEROID_RADIUS * f, GLYPH_BRIGHTNESS);
            return 0;
        case vrom::Picture::SAUCER: {
            const float w = SAUCER_HALF_WIDTH * f;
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
            const float r = EXPLOSION_RADIUS_STEP * static_cast<float>(p.value + 1) * f;
            for (int i = 0; i < EXPLOSION_DOTS; ++i) {
                const float a = 2 * PI * static_cast<float>(i) / EXPLOSION_DOTS;
                const float dx = r * std::cos(a);
                const float dy = r * std::sin(a);
                pen.line(x + dx, y + dy, x + dx, y + dy, MAX_BRIGHTNESS);
            }
            return 0;
        }
        case vrom::Picture::SHIP_ICON: {
            const float h = ICON_HEIGHT * f;
            pen.line(x, y + h / 2, x - h / 3, y - h / 2, GLYPH_BRIGHTNESS);
            pen.line(x - h / 3, y - h / 2, x + h / 3, y - h / 2, GLYPH_BRIGHTNESS);
            pen.line(x + h / 3, y - h / 2, x, y + h / 2, GLYPH_BRIGHTNESS);
            return ICON_ADVANCE * f;
        }
        case vrom::Picture::LETTER:
            pen.glyph(LETTER_GLYPHS[p.letter - 'A'], x, y, FONT_UNIT * f);
            return CHARACTER_ADVANCE * f;
        case vrom::Picture::DIGIT:
            pen.glyph(DIGIT_GLYPHS[p.value % 10], x, y, FONT_UNIT * f);
            return CHARACTER_ADVANCE * f;
        case vrom::Picture::BLANK:
            return CHARACTER_ADVANCE * f;
        case vrom::Picture::OTHER:
            break;
    }
    return 0;
}

// Screen y to image row of the field.
float rowOf(float y) {
    return static_cast<float>(TOP_Y) - y;
}

}  // namespace

std::vector<Stroke> drawFrame(const FramePacket& packet) {
    std::vector<Stroke> strokes;
    Pen pen(strokes);
    float x = 0;
    float y = 0;
    int g = 0;
    for (int p = vg::FIRST_INSTRUCTION_BYTE; p <= vg::LAST_INSTRUCTION_BYTE;) {
        const std::uint16_t w0 = vg::packetWord(packet, p);
        const int op = vg::opcodeOf(w0);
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
                s = (g + SVEC_EXTRA_SCALE + v.scale) % SCALE_WRAP;
            } else {
                dx = static_cast<float>(vg::longComponent(w1));
                dy = static_cast<float>(vg::longComponent(w0));
                z = vg::highNibble(w1);
                s = (g + op) % SCALE_WRAP;
            }
            const float factor = s <= MAX_SCALE_SUM ? std::ldexp(1.0f, s - MAX_SCALE_SUM) : 0.0f;
            const float nx = x + dx * factor;
            const float ny = y + dy * factor;
            if (z > 0) {
                pen.line(x, y, nx, ny, z);
            }
            x = nx;
            y = ny;
        } else if (op == vg::LABS) {
            x = static_cast<float>(w1 & vg::MAGNITUDE_MASK);
            y = static_cast<float>(w0 & vg::MAGNITUDE_MASK);
            g = vg::highNibble(w1);
        } else if (op == vg::JSRL) {
            x += drawPicture(pen, w0 & vg::ADDRESS_MASK, x, y, g);
        } else if (op == vg::HALT || op == vg::JMPL) {
            break;
        }
    }
    return strokes;
}

void addOverlay(const GameStatus& s, std::vector<Stroke>& strokes) {
    Pen pen(strokes);
    const auto circle = [&pen](const GameObject& o, float radius) {
        pen.polygon(o.sighting.x, o.sighting.y, nullptr, OVERLAY_CIRCLE_POINTS, radius,
                    MAX_BRIGHTNESS, true);
    };
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(s.asteroidCount, MAX_ASTEROIDS); ++i) {
        circle(s.asteroids[i], static_cast<float>(s.asteroids[i].radius));
    }
    if (s.saucer.IsPresent()) {
        circle(s.saucer, static_cast<float>(s.saucer.radius));
    }
    if (s.ship.present) {
        circle(s.ship, static_cast<float>(s.ship.radius));
    }
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(s.shotCount, MAX_SHOTS); ++i) {
        const Vector2& p = s.shots[i].sighting;
        pen.line(p.x - SHOT_CROSS, p.y - SHOT_CROSS, p.x + SHOT_CROSS, p.y + SHOT_CROSS,
                 MAX_BRIGHTNESS, true);
        pen.line(p.x - SHOT_CROSS, p.y + SHOT_CROSS, p.x + SHOT_CROSS, p.y - SHOT_CROSS,
                 MAX_BRIGHTNESS, true);
    }
    for (const ObjectManager* manager : {&s.asteroidManager, &s.shotManager}) {
        for (unsigned int i = 0; i < manager->count(); ++i) {
            const GameObject& o = *(*manager)[i];
            if (std::isfinite(o.velocity.x) && std::isfinite(o.velocity.y)) {
                pen.line(o.position.x, o.position.y, o.position.x + o.velocity.x * VELOCITY_FRAMES,
                         o.position.y + o.velocity.y * VELOCITY_FRAMES, MAX_BRIGHTNESS, true);
            }
        }
    }
}

void addLabel(const std::string& text, std::vector<Stroke>& strokes) {
    const std::size_t first = strokes.size();
    Pen pen(strokes);
    float x = LABEL_X;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            pen.glyph(DIGIT_GLYPHS[c - '0'], x, LABEL_Y, LABEL_UNIT);
        } else if (c >= 'A' && c <= 'Z') {
            pen.glyph(LETTER_GLYPHS[c - 'A'], x, LABEL_Y, LABEL_UNIT);
        }
        x += CHARACTER_ADVANCE / FONT_UNIT * LABEL_UNIT;
    }
    for (std::size_t i = first; i < strokes.size(); ++i) {
        strokes[i].overlay = true;
        strokes[i].brightness = MAX_BRIGHTNESS;
    }
}

std::string toSvg(const std::vector<Stroke>& strokes) {
    std::string out;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                  "viewBox=\"0 0 %d %d\">\n<rect width=\"%d\" height=\"%d\" fill=\"black\"/>\n"
                  "<g stroke-linecap=\"round\" stroke-width=\"1.5\">\n",
                  FIELD_WIDTH, FIELD_HEIGHT, FIELD_WIDTH, FIELD_HEIGHT, FIELD_WIDTH, FIELD_HEIGHT);
    out += buffer;
    for (const Stroke& s : strokes) {
        const char* colour = s.overlay ? "#30ff60" : "white";
        const double opacity = static_cast<double>(s.brightness) / MAX_BRIGHTNESS;
        if (s.x0 == s.x1 && s.y0 == s.y1) {
            std::snprintf(buffer, sizeof buffer,
                          "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"1.5\" fill=\"%s\" "
                          "fill-opacity=\"%.2f\"/>\n",
                          static_cast<double>(s.x0), static_cast<double>(rowOf(s.y0)), colour,
                          opacity);
        } else {
            std::snprintf(buffer, sizeof buffer,
                          "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                          "stroke-opacity=\"%.2f\"/>\n",
                          static_cast<double>(s.x0), static_cast<double>(rowOf(s.y0)),
                          static_cast<double>(s.x1), static_cast<double>(rowOf(s.y1)), colour,
                          opacity);
        }
        out += buffer;
    }
    return out + "</g>\n</svg>\n";
}

Raster::Raster(int width, int height)
    : width_(width), height_(height), rgb_(static_cast<std::size_t>(3 * width * height), 0) {}

void Raster::plot(int x, int y, const unsigned char* colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    unsigned char* p = &rgb_[static_cast<std::size_t>(3 * (y * width_ + x))];
    for (int c = 0; c < 3; ++c) {
        p[c] = std::max(p[c], colour[c]);
    }
}

void Raster::draw(const std::vector<Stroke>& strokes, float scale, int left, int top) {
    const int right = left + static_cast<int>(std::lround(FIELD_WIDTH * scale));
    const int bottom = top + static_cast<int>(std::lround(FIELD_HEIGHT * scale));
    for (const Stroke& s : strokes) {
        const unsigned char level = static_cast<unsigned char>(
            255 * std::min(s.brightness, MAX_BRIGHTNESS) / MAX_BRIGHTNESS);
        const unsigned char white[3] = {level, level, level};
        const unsigned char green[3] = {0x30, level, 0x60};
        const unsigned char* colour = s.overlay ? green : white;
        const float x0 = static_cast<float>(left) + s.x0 * scale;
        const float y0 = static_cast<float>(top) + rowOf(s.y0) * scale;
        const float x1 = static_cast<float>(left) + s.x1 * scale;
        const float y1 = static_cast<float>(top) + rowOf(s.y1) * scale;
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
            continue;
        }
        const float length = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0));
        // Far beyond the field, a line is not worth walking pixel by pixel.
        const int steps = static_cast<int>(std::min(length, 4.0f * FIELD_WIDTH)) + 1;
        for (int i = 0; i <= steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            const int px = static_cast<int>(std::lround(x0 + (x1 - x0) * t));
            const int py = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
            if (px < left || py < top || px >= right || py >= bottom) {
                continue;
            }
            plot(px, py, colour);
            if (length == 0) {  // a dot: a little square, so it shows
                plot(px + 1, py, colour);
                plot(px, py + 1, colour);
                plot(px + 1, py + 1, colour);
            }
        }
    }
}

#ifdef FELSDUMP_PNG
bool pngAvailable() {
    return true;
}

bool Raster::writePng(const std::string& path, std::string& error) const {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width_);
    image.height = static_cast<png_uint_32>(height_);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, rgb_.data(), 0, nullptr) == 0) {
        error = "cannot write " + path + ": " + image.message;
        return false;
    }
    return true;
}
#else
bool pngAvailable() {
    return false;
}

bool Raster::writePng(const std::string& path, std::string& error) const {
    error = "cannot write " + path + ": built without PNG support (libpng)";
    return false;
}
#endif

}  // namespace picture
