// Pictures of frames drawn through cairo: antialiased lines in the display's brightness
// levels on black, written as PNG or SVG, and contact sheets of many frames.
#pragma once

#include <string>
#include <vector>

#include "strokes.h"

namespace picture {

// A picture of the field (1024 x 800). False with a message when it cannot be written.
bool writePng(const std::string& path, const std::vector<Stroke>& strokes, std::string& error);
bool writeSvg(const std::string& path, const std::vector<Stroke>& strokes, std::string& error);

// A PNG of the frames side by side, `columns` to a row at `scale` of the field's size with
// `gap` pixels between them.
bool writeSheet(const std::string& path, const std::vector<std::vector<Stroke>>& tiles, int columns,
                double scale, int gap, std::string& error);

}  // namespace picture
