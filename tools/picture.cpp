// Draws strokes through cairo: each brightness level (and the overlay's colour) as one
// path of antialiased lines with round ends, so a zero-length line shows as a dot.
#include "picture.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace picture {

namespace {

const double LINE_WIDTH = 1.6;  // screen units, at any scale at least one pixel
const double DOT_WIDTH = 3.0;   // a dot's diameter
const double OVERLAY_RED = 0.19;
const double OVERLAY_GREEN = 1.0;
const double OVERLAY_BLUE = 0.38;
// Compared with the absolute value of x and y alike. With a field 1024 wide the limit is 4096.
const double NEAR_FIELD = 4.0 * FIELD_WIDTH;  // farther out, a line is not drawn

// The layers in the order they are drawn: the display, the decoder's overlay, then the pilot's
// view ink by ink.
const int DISPLAY_LAYER = 0;
const int OVERLAY_LAYER = 1;
// One past the last layer the loop in drawField visits, so the highest ink drawn is PILOT_INKS -
// 1.
const int LAYERS = OVERLAY_LAYER + PILOT_INKS;

// A pilot ink takes precedence over the overlay flag, so a stroke carrying both lands in its ink's
// layer.
int layerOf(const Stroke& s) {
    return s.pilot != PILOT_NONE ? OVERLAY_LAYER + s.pilot
           : s.overlay           ? OVERLAY_LAYER
                                 : DISPLAY_LAYER;
}

const double CHANNEL_MAX = 255.0;

// One bad coordinate rejects the whole stroke; it is not shortened to fit. NaN and infinity are
// tested first, as a NaN would pass the comparison with NEAR_FIELD.
bool drawable(const Stroke& s) {
    for (const float v : {s.x0, s.y0, s.x1, s.y1}) {
        if (!std::isfinite(v) || std::fabs(v) > NEAR_FIELD) {
            return false;
        }
    }
    return s.brightness > 0;
}

// Draws the field at `scale` with its top-left corner at (left, top) pixels.
void drawField(cairo_t* cr, const std::vector<Stroke>& strokes, double scale, double left,
               double top) {
    // Clip and transform last until the restore below; without the pair they would carry over into
    // the next tile of a sheet.
    cairo_save(cr);
    cairo_rectangle(cr, left, top, FIELD_WIDTH * scale, FIELD_HEIGHT * scale);
    // Keeps strokes that leave the field out of neighbouring tiles, and limits the black paint to
    // this field.
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // Screen units, y upwards, to the pixels of this field.
    cairo_translate(cr, left, top + (FIELD_TOP + 1) * scale);
    // The negative factor turns y around: at scale 1 and top 0, y = FIELD_TOP + 1 falls on pixel
    // row 0 and smaller y further down.
    cairo_scale(cr, scale, -scale);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    const double minimum = 1.0 / scale;  // one pixel
    for (int layer = DISPLAY_LAYER; layer < LAYERS; ++layer) {
        // Dim levels go first, so brighter strokes of the same layer cover them.
        for (int z = 1; z <= MAX_BRIGHTNESS; ++z) {
            for (const bool dots : {false, true}) {
                bool any = false;
                for (const Stroke& s : strokes) {
                    const bool dot = s.x0 == s.x1 && s.y0 == s.y1;
                    // Brightness above the maximum counts as the maximum; otherwise no pass would
                    // pick the stroke up.
                    if (layerOf(s) != layer || std::min(s.brightness, MAX_BRIGHTNESS) != z ||
                        dot != dots || !drawable(s)) {
                        continue;
                    }
                    // Each stroke starts its own subpath, so separate strokes are not joined. All
                    // go into one path, so lines crossing within a pass do not add up their alpha.
                    cairo_move_to(cr, s.x0, s.y0);
                    cairo_line_to(cr, s.x1, s.y1);
                    any = true;
                }
                if (!any) {
                    continue;
                }
                const double level = static_cast<double>(z) / MAX_BRIGHTNESS;
                if (layer == OVERLAY_LAYER) {
                    cairo_set_source_rgba(cr, OVERLAY_RED, OVERLAY_GREEN, OVERLAY_BLUE, level);
                } else if (layer == DISPLAY_LAYER) {
                    cairo_set_source_rgba(cr, 1, 1, 1, level);
                } else {
                    const InkColour c = pilotInkColour(layer - OVERLAY_LAYER);
                    cairo_set_source_rgba(cr, c.red / CHANNEL_MAX, c.green / CHANNEL_MAX,
                                          c.blue / CHANNEL_MAX, level);
                }
                // Widths are in scaled units: at scale 0.25 the minimum is 4 units, which beats
                // both widths and gives one pixel.
                cairo_set_line_width(cr, std::max(dots ? DOT_WIDTH : LINE_WIDTH, minimum));
                cairo_stroke(cr);
            }
        }
    }
    cairo_restore(cr);
}

// Takes over both the surface and the context and destroys them on success and failure alike. A
// drawing error is read from the context before it goes.
bool finish(cairo_surface_t* surface, cairo_t* cr, const std::string& path, std::string& error) {
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    // Only an image surface needs this; an SVG surface was bound to its path when created.
    if (status == CAIRO_STATUS_SUCCESS &&
        cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) {
        status = cairo_surface_write_to_png(surface, path.c_str());
    }
    // Finishing flushes an SVG's remaining output, so the status is read after it to catch late
    // write errors.
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) {
        status = cairo_surface_status(surface);
    }
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

}  // namespace

bool writePng(const std::string& path, const std::vector<Stroke>& strokes, std::string& error) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, FIELD_WIDTH, FIELD_HEIGHT);
    cairo_t* cr = cairo_create(surface);
    drawField(cr, strokes, 1.0, 0, 0);
    return finish(surface, cr, path, error);
}

bool writeSvg(const std::string& path, const std::vector<Stroke>& strokes, std::string& error) {
    cairo_surface_t* surface = cairo_svg_surface_create(path.c_str(), FIELD_WIDTH, FIELD_HEIGHT);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        error =
            "cannot write " + path + ": " + cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    drawField(cr, strokes, 1.0, 0, 0);
    return finish(surface, cr, path, error);
}

bool writeSheet(const std::string& path, const std::vector<std::vector<Stroke>>& tiles, int columns,
                double scale, int gap, std::string& error) {
    const int tileWidth = static_cast<int>(FIELD_WIDTH * scale);
    const int tileHeight = static_cast<int>(FIELD_HEIGHT * scale);
    const int count = static_cast<int>(tiles.size());
    // At least one column, even with no tiles or columns of 0. Ten tiles at 4 columns give 4
    // across and (10 + 3) / 4 = 3 rows.
    const int across = std::max(1, std::min(count, columns));
    const int rows = std::max(1, (count + across - 1) / across);
    // The last column and row have no gap after them: 4 tiles of 256 with gap 8 make 4 * 264 - 8 =
    // 1048 pixels.
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, across * (tileWidth + gap) - gap, rows * (tileHeight + gap) - gap);
    cairo_t* cr = cairo_create(surface);
    for (int i = 0; i < count; ++i) {
        // Fills row by row: with 4 across, tile 5 goes to column 1, row 1.
        drawField(cr, tiles[static_cast<std::size_t>(i)], scale, (i % across) * (tileWidth + gap),
                  (i / across) * (tileHeight + gap));
    }
    return finish(surface, cr, path, error);
}

}  // namespace picture
