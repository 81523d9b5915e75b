// Reads a PNG with cairo into plain pixels.
#include "png_pixels.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace testpng {

namespace {

// Loads a PNG into a flat array of 32-bit pixels and answers questions about single pixels.
// readPng() fills an Image; the colour readings go through at(), where a coordinate outside the
// picture reads as 0, so callers can probe past an edge without checking bounds. inks() builds on
// the channel readings to recognise a colour at reduced brightness.
std::uint32_t at(const Image& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
        return 0;
    }
    return image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                        static_cast<std::size_t>(x)];
}

}  // namespace

int Image::light(int x, int y) const {
    const std::uint32_t p = at(*this, x, y);
    return static_cast<int>(std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}));
}

int Image::green(int x, int y) const {
    return static_cast<int>((at(*this, x, y) >> 8) & 0xFF);
}

int Image::red(int x, int y) const {
    return static_cast<int>((at(*this, x, y) >> 16) & 0xFF);
}

int Image::blue(int x, int y) const {
    return static_cast<int>(at(*this, x, y) & 0xFF);
}

bool Image::inks(int x, int y, int red, int green, int blue, int least) const {
    const int r = this->red(x, y), g = this->green(x, y), b = this->blue(x, y);
    const int top = std::max({r, g, b});
    const int full = std::max({red, green, blue});
    if (top < least || full == 0) {
        return false;
    }
    // Each channel in proportion to the ink's, dimmed alike by the antialiasing.
    const int slack = full / 4;
    // Cross-multiplying avoids the rounding of a division. For ink (255, 128, 0) and pixel (128,
    // 64, 0), full is 255, top 128 and slack 63; green gives 64 * 255 - 128 * 128 = -64, within 63
    // * 128 = 8064.
    for (const auto& [have, want] : {std::pair<int, int>{r, red}, {g, green}, {b, blue}}) {
        if (std::abs(have * full - want * top) > slack * top) {
            return false;
        }
    }
    return true;
}

Image readPng(const std::string& path, std::string& error) {
    Image image;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // Cairo returns a surface object even on failure, with the reason in its status, so the
    // destroy below serves both branches.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        error = path + ": " + cairo_status_to_string(cairo_surface_status(surface));
    } else {
        cairo_surface_flush(surface);
        image.width = cairo_image_surface_get_width(surface);
        image.height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        for (int y = 0; y < image.height; ++y) {
            // Rows lie stride bytes apart, which can be more than width * 4, so padding is dropped
            // row by row.
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
            image.pixels.insert(image.pixels.end(), row, row + image.width);
        }
    }
    cairo_surface_destroy(surface);
    return image;
}

}  // namespace testpng
