// Builds the stream's events with the JSON library.
#include "viewmessage.h"

#include <cmath>

namespace view {

namespace {

// Far beyond the field a stroke cannot be seen; it is not sent.
const float NEAR_FIELD = 4.0f * picture::FIELD_WIDTH;

// A NaN or infinite coordinate fails here, so tenths() gets finite numbers. The brightness test
// drops pilot strokes too, although theirs is never sent.
bool sendable(const picture::Stroke& s) {
    for (const float v : {s.x0, s.y0, s.x1, s.y1}) {
        if (!std::isfinite(v) || std::fabs(v) > NEAR_FIELD) {
            return false;
        }
    }
    return s.brightness > 0;
}

// Halves round away from zero: 12.34 becomes 123, and -0.26 becomes -3.
long tenths(float v) {
    return std::lround(v * UNITS_PER_SCREEN_UNIT);
}

}  // namespace

std::string frameEvent(const std::vector<picture::Stroke>& strokes, const Json& fields) {
    Json display = Json::array();
    Json overlay = Json::array();
    Json pilot = Json::array();
    for (const picture::Stroke& s : strokes) {
        if (!sendable(s)) {
            continue;
        }
        // A pilot ink wins over the overlay flag, so a stroke lands in exactly one list.
        Json& list = s.pilot != picture::PILOT_NONE ? pilot : s.overlay ? overlay : display;
        for (const float v : {s.x0, s.y0, s.x1, s.y1}) {
            list.push_back(tenths(v));
        }
        // The page's drawList() has paths for levels 0 to 15 and indexes them unchecked, so the
        // cap matters there; drawPilot() skips an ink it does not know.
        list.push_back(s.pilot != picture::PILOT_NONE
                           ? static_cast<int>(s.pilot)
                           : std::min(s.brightness, picture::MAX_BRIGHTNESS));
    }
    Json event = {{"type", "frame"}};
    event.update(fields);
    event["v"] = std::move(display);
    event["o"] = std::move(overlay);
    if (!pilot.empty()) {
        event["p"] = std::move(pilot);
    }
    // Without indent the event stays on one line, as send() needs behind its single "data: ";
    // invalid UTF-8 is replaced instead of throwing.
    return event.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string helloEvent(const Json& fields) {
    Json event = {{"type", "hello"}};
    event.update(fields);
    return event.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace view
