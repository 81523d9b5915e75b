// A picture of a frame as the vector generator would draw it: the display list walked
// into strokes (the game's pictures drawn from simple shapes of our own), optionally the
// decoder's objects over it, written as SVG or PNG, and contact sheets of many frames.
#pragma once

#include <string>
#include <vector>

#include "connection.h"
#include "gamestatus.h"

namespace picture {

// The field drawn: x 0..1023, y 128..895 (y grows upwards on the screen).
const int FIELD_WIDTH = 1024;
const int FIELD_HEIGHT = 768;
const int FIELD_BOTTOM = 128;

// A line in screen units; a zero-length one is a dot.
struct Stroke {
    float x0, y0, x1, y1;
    int brightness;  // 1 to 15
    bool overlay;    // the decoder's view, drawn in another colour
};

// The strokes of the display list from word 1 to the first HALT or JMPL.
std::vector<Stroke> drawFrame(const FramePacket& packet);
// Circles around the decoded asteroids, saucer and ship, crosses on the shots, and each
// tracked object's velocity (ten frames of it) as a line.
void addOverlay(const GameStatus& status, std::vector<Stroke>& strokes);

// A label (letters, digits, blanks) in the top-left corner of the field, in the overlay
// colour and large enough to read on a contact sheet.
void addLabel(const std::string& text, std::vector<Stroke>& strokes);

std::string toSvg(const std::vector<Stroke>& strokes);

// An RGB raster of the field (or of a contact sheet) the strokes are drawn into.
class Raster {
public:
    Raster(int width, int height);
    // Draws the field scaled by `scale` with its top-left corner at (left, top) pixels.
    void draw(const std::vector<Stroke>& strokes, float scale, int left, int top);
    // Writes a PNG; false with a message.
    bool writePng(const std::string& path, std::string& error) const;
    int width() const { return width_; }
    int height() const { return height_; }
    // Red, green, blue of a pixel.
    const unsigned char* pixel(int x, int y) const { return &rgb_[3 * (y * width_ + x)]; }

private:
    void plot(int x, int y, const unsigned char* colour);
    int width_;
    int height_;
    std::vector<unsigned char> rgb_;
};

// True when the program was built with PNG output.
bool pngAvailable();

}  // namespace picture
