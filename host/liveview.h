// The live view of felshost, the host's side of the browser view: every frame the host builds goes
// into a one-frame slot that a thread of the view's own turns into strokes and hands to the
// viewers. The host never waits: a frame that comes before the last was taken replaces it, and a
// viewer that is slow gets the newest frame when it is ready again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connection.h"
#include "hostserver.h"
#include "viewserver.h"

namespace host {

// In lockstep frames come as fast as the player answers; the viewers get at most this
// many a second. In real time they get every frame.
const double LOCKSTEP_VIEW_FPS = 60.0;
// Finished games the page lists, the newest last.
const std::size_t MAX_GAME_LINES = 20;

class LiveView : public FrameWatcher {
public:
    LiveView(bool lockstep, std::uint64_t seed);
    ~LiveView() override;

    bool start(const std::string& address, std::uint16_t port, std::string& error);
    void stop();

    void frameBuilt(const FramePacket& packet, const HostProgress& progress,
                    const std::vector<GameRecord>& finishedGames) override;

private:
    void publish();
    void stream(const view::Params& params, view::EventSink& sink);

    const bool lockstep_;
    const std::uint64_t seed_;

    // The slot the host writes and the publisher reads.
    std::mutex slotMutex_;
    std::condition_variable slotReady_;
    FramePacket packet_;
    HostProgress progress_;
    std::vector<std::string> gameLines_;
    std::size_t gamesSeen_ = 0;
    std::uint64_t slotSequence_ = 0;
    bool stopping_ = false;

    // The newest event, for every viewer.
    std::mutex eventMutex_;
    std::condition_variable eventReady_;
    std::shared_ptr<const std::string> event_;
    std::uint64_t eventSequence_ = 0;

    std::thread publisher_;
    view::ViewServer server_;
};

}  // namespace host
