// The replay of a recording in the browser view: every frame decoded once when it is
// loaded (the decoder's marks and figures kept, the frames themselves as recorded), then
// each viewer's stream plays, pauses or shows single frames from where it asks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection.h"
#include "pilotreplay.h"
#include "recording.h"
#include "strokes.h"
#include "viewserver.h"

namespace dump {

// The game's frame rate, at which a replay plays at speed 1.
const double REPLAY_FPS = 61.5;
const double MAX_REPLAY_FPS = 60.0;  // faster speeds skip frames
const double MIN_SPEED = 0.05;
const double MAX_SPEED = 64.0;

class Replay {
public:
    // Decodes the frames of the records. `file` names the recording on the page.
    Replay(const std::vector<host::Record>& records, const std::string& file);
    long frames() const { return static_cast<long>(frames_.size()); }
    // The pilot's run over the same records: its view is drawn over each frame it took in
    // (a switch of its own on the page), its figures shown beside, its verdict on the keys
    // said at the start.
    void setPilot(PilotRun run);

    // The stream of one viewer. Parameters: frame (where to begin, default 0), play (1:
    // play on from there, else show that frame only), speed (default 1), once (1: end the
    // stream after the first frame).
    void stream(const view::Params& params, view::EventSink& sink) const;
    // The event of one frame, as the stream sends it.
    std::string frameEvent(long index) const;

private:
    struct Frame {
        FramePacket packet;
        std::uint64_t hostFrame = 0;
        std::vector<picture::OverlayMark> marks;
        const char* state = "";
        std::uint32_t score = 0;
        std::uint32_t lives = 0;
        std::uint32_t waves = 0;
        int objects = 0;  // asteroids, saucer and ship decoded
    };
    std::vector<Frame> frames_;
    std::string file_;
    bool pilot_ = false;
    std::vector<PilotFrame> pilotFrames_;
    std::string pilotVerdict_;
};

}  // namespace dump
