// The pixels of a PNG file (through cairo), for tests that look at pictures and screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testpng {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, row by row

    // The brightest of red, green and blue at (x, y); 0 outside the picture.
    int light(int x, int y) const;
    int green(int x, int y) const;
    int red(int x, int y) const;
    int blue(int x, int y) const;
    // The pixel is at least `least` bright and of the colour (red, green, blue), whatever its
    // brightness.
    bool inks(int x, int y, int red, int green, int blue, int least) const;
};

// Empty (width 0) with the reason in `error` when the file cannot be read.
Image readPng(const std::string& path, std::string& error);

}  // namespace testpng
