// The replay: frames decoded once in order (so tags and velocities are those of the whole
// run), streamed to each viewer at the speed it asks.
#include "replay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "framedump.h"
#include "pilotdraw.h"
#include "viewmessage.h"

namespace dump {

namespace {

using Clock = std::chrono::steady_clock;

// Longest sleep of a stream, so that a paused or slow one still looks at sink.stopping() about ten
// times a second.
const auto LOOK_INTERVAL = std::chrono::milliseconds(100);
const auto KEEP_ALIVE_INTERVAL = std::chrono::seconds(2);

// The whole value has to be a number: "12" gives 12, while "12x" and an empty text give the
// fallback. A number too large for a long comes back as the nearest limit, which stream() then
// clamps to the frames there are.
long longParam(const view::Params& params, const char* name, long fallback) {
    const auto p = params.find(name);
    if (p == params.end()) {
        return fallback;
    }
    char* end = nullptr;
    const long v = std::strtol(p->second.c_str(), &end, 10);
    return end != p->second.c_str() && *end == '\0' ? v : fallback;
}

double speedParam(const view::Params& params) {
    const auto p = params.find("speed");
    if (p == params.end()) {
        return 1;
    }
    char* end = nullptr;
    const double v = std::strtod(p->second.c_str(), &end);
    // strtod also accepts "inf" and "nan". A NaN would pass through the min and max below
    // unchanged and spoil the period, so both count as no speed given.
    if (end == p->second.c_str() || *end != '\0' || !std::isfinite(v)) {
        return 1;
    }
    // The lower bound keeps the rate above 0, as stream() divides by it.
    return std::min(std::max(v, MIN_SPEED), MAX_SPEED);
}

// The pilot's figures beside the field, as the page lists them.
view::Json pilotFigures(const PilotFrame& f) {
    view::Json list = view::Json::array();
    for (const auto& [name, value] : PilotFigures(f)) {
        list.push_back(view::Json::array({name, value}));
    }
    return list;
}

}  // namespace

void Replay::setPilot(PilotRun run) {
    pilot_ = true;
    // The verdict is taken while the run is still whole, before its frames are moved out.
    pilotVerdict_ = run.verdict();
    pilotFrames_ = std::move(run.frames);
}

Replay::Replay(const std::vector<host::Record>& records, const std::string& file) : file_(file) {
    Decoder decoder;
    for (const host::Record& record : records) {
        // Only frames get an entry, so an index into frames_ counts the recording's frames and
        // matches the pilot's.
        if (record.type != host::Record::FRAME) {
            continue;
        }
        Frame f;
        std::memcpy(&f.packet, record.bytes.data(), sizeof f.packet);
        f.hostFrame = record.hostFrame;
        decoder.decode(f.packet);
        const GameStatus& s = decoder.status();
        f.marks = picture::overlayMarks(s);
        f.state = ToString(s.state);
        f.score = s.score;
        f.lives = s.lives;
        f.waves = s.waveCount;
        // The count comes from the decoder as it is, so it is capped at the size of the asteroid
        // table, as the overlay does.
        f.objects = static_cast<int>(std::min<std::uint32_t>(s.asteroidCount, MAX_ASTEROIDS)) +
                    (s.saucer.IsPresent() ? 1 : 0) + (s.ship.present ? 1 : 0);
        frames_.push_back(std::move(f));
    }
}

// An index outside the recording throws std::out_of_range from at(); stream() clamps its own
// before it calls.
std::string Replay::frameEvent(long index) const {
    const Frame& f = frames_.at(static_cast<std::size_t>(index));
    std::vector<picture::Stroke> strokes = picture::drawFrame(f.packet);
    picture::addOverlay(f.marks, strokes);
    // The pilot's run may have ended before the recording does; the frames after it go out without
    // its view and figures.
    const bool pilotFrame = pilot_ && index < static_cast<long>(pilotFrames_.size());
    if (pilotFrame && pilotFrames_[static_cast<std::size_t>(index)].taken) {
        picture::addPilotView(pilotFrames_[static_cast<std::size_t>(index)].view, strokes);
    }
    view::Json fields = {
        {"frame", index},
        {"figures",
         view::Json::array(
             {view::Json::array({"frame", index}), view::Json::array({"host frame", f.hostFrame}),
              view::Json::array({"state", f.state}), view::Json::array({"score", f.score}),
              view::Json::array({"ships", f.lives}), view::Json::array({"waves", f.waves}),
              view::Json::array({"objects", f.objects})})}};
    if (pilotFrame) {
        fields["pilot"] = pilotFigures(pilotFrames_[static_cast<std::size_t>(index)]);
    }
    return view::frameEvent(strokes, fields);
}

void Replay::stream(const view::Params& params, view::EventSink& sink) const {
    view::Json hello = {{"mode", "replay"}, {"file", file_}, {"frames", frames()}};
    if (pilot_) {
        hello["pilot"] = pilotVerdict_;
    }
    if (!sink.send(view::helloEvent(hello))) {
        return;
    }
    // The viewer still gets its hello with 0 frames. Past this point frames() - 1 is at least 0,
    // which the clamp of the index needs.
    if (frames_.empty()) {
        return;
    }
    long index = std::min(std::max(longParam(params, "frame", 0), 0L), frames() - 1);
    const bool play = longParam(params, "play", 0) == 1;
    const bool once = longParam(params, "once", 0) == 1;  // that frame, and the stream ends
    const double rate = REPLAY_FPS * speedParam(params);
    // Above the display's rate frames are skipped, so the picture moves at the speed asked.
    const long stride = std::max(1L, static_cast<long>(std::ceil(rate / MAX_REPLAY_FPS)));
    // A step of `stride` frames lasts as long as those frames do at the rate asked. Speed 4 gives
    // 246 frames a second, 246 / 60 rounded up is a stride of 5, and 5 / 246 s is a period of
    // about 20 ms.
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(stride) / rate));
    Clock::time_point next = Clock::now();
    Clock::time_point lastWrite = Clock::now();
    bool shown = false;
    while (!sink.stopping()) {
        const Clock::time_point now = Clock::now();
        // The first frame goes out at once, also when paused. After it frames follow only while
        // playing, when due, and until the last one is shown.
        if (!shown || (play && index < frames() - 1 && now >= next)) {
            if (shown) {
                // The last frame is shown even where the stride would jump over it: with 100
                // frames and a stride of 5, 97 is followed by 99.
                index = std::min(index + stride, frames() - 1);
            }
            if (!sink.send(frameEvent(index)) || once) {
                return;
            }
            shown = true;
            lastWrite = Clock::now();
            // Counted from the time the frame was due, not from now, so the time spent sending
            // does not slow the replay.
            next += period;
            if (next < lastWrite - period) {
                next = lastWrite;  // a viewer that fell behind does not catch up in a burst
            }
            continue;
        }
        // Paused, or at the end of the recording, the stream stays open and has nothing else to
        // write.
        if (now - lastWrite >= KEEP_ALIVE_INTERVAL) {
            if (!sink.keepAlive()) {
                return;
            }
            lastWrite = now;
        }
        const Clock::time_point wake = play && index < frames() - 1
                                           ? std::min(next, now + LOOK_INTERVAL)
                                           : now + LOOK_INTERVAL;
        std::this_thread::sleep_until(wake);
    }
}

}  // namespace dump
