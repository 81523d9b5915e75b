// The events of the view's stream, as the page reads them: one line of JSON each.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "strokes.h"

namespace view {

using Json = nlohmann::ordered_json;

// Coordinates in the stream are tenths of screen units, so they travel as integers.
const int UNITS_PER_SCREEN_UNIT = 10;

// A frame: the strokes as flat lists [x0, y0, x1, y1, brightness, ...], the display's in
// "v" and the overlay's in "o", the pilot's view (where there is one) in "p" with its ink in
// place of the brightness, and `fields` (such as "figures", a list of [name, value] pairs
// the page shows beside the picture) merged in.
std::string frameEvent(const std::vector<picture::Stroke>& strokes, const Json& fields);

// The first event of every stream: what kind of view this is, and its fixed facts.
std::string helloEvent(const Json& fields);

}  // namespace view
