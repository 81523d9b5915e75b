// The live view: the host's frames through a one-frame slot to a publishing thread, and
// from there to each viewer's stream.
#include "liveview.h"

#include "strokes.h"
#include "viewmessage.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// Also bounds how long a stream without new frames takes to notice that the server is stopping.
const auto LOOK_INTERVAL = std::chrono::milliseconds(100);  // how often a stream looks up
const auto KEEP_ALIVE_INTERVAL = std::chrono::seconds(2);
// The frame rate is averaged over at least this long, then the window starts again.
const double FPS_WINDOW_SECONDS = 1.0;
// How long a once=1 request waits for a frame before it ends without one.
const auto FIRST_FRAME_WAIT = std::chrono::seconds(2);

}  // namespace

// The server's handler captures this and uses the event members, which are declared before server_
// and so exist by the time it is built.
LiveView::LiveView(bool lockstep, std::uint64_t seed)
    : lockstep_(lockstep),
      seed_(seed),
      server_([this](const view::Params& params, view::EventSink& sink) { stream(params, sink); }) {
}

LiveView::~LiveView() {
    // publisher_ must be joined before it is destroyed: destroying a joinable std::thread ends the
    // program.
    stop();
}

bool LiveView::start(const std::string& address, std::uint16_t port, std::string& error) {
    if (!server_.start(address, port, error)) {
        return false;
    }
    // Started only once the server is up, so a failed start leaves no thread behind.
    publisher_ = std::thread([this] { publish(); });
    return true;
}

// Ends the publisher before the server. The flag is set under the lock, so the publisher cannot
// test it, miss the change and then sleep through the notification. Nothing sets it back, so a
// publisher started later would return at once. joinable() covers a stop without a start and the
// second call from the destructor.
void LiveView::stop() {
    {
        const std::lock_guard<std::mutex> lock(slotMutex_);
        stopping_ = true;
    }
    slotReady_.notify_all();
    if (publisher_.joinable()) {
        publisher_.join();
    }
    server_.stop();
}

// Runs on the caller's thread, so it only copies under the lock and leaves the drawing to
// publish(). gamesSeen_ counts the games already turned into lines, so finishedGames must only
// grow at its end.
void LiveView::frameBuilt(const FramePacket& packet, const HostProgress& progress,
                          const std::vector<GameRecord>& finishedGames) {
    {
        const std::lock_guard<std::mutex> lock(slotMutex_);
        packet_ = packet;
        progress_ = progress;
        // A game ends a few times an hour at most: its line is made here, once.
        for (; gamesSeen_ < finishedGames.size(); ++gamesSeen_) {
            gameLines_.push_back(summaryLine(seed_, finishedGames[gamesSeen_]));
            // With the 21st game the oldest line goes. gamesSeen_ still counts all 21, so trimming
            // does not bring old games back.
            if (gameLines_.size() > MAX_GAME_LINES) {
                gameLines_.erase(gameLines_.begin());
            }
        }
        ++slotSequence_;
    }
    slotReady_.notify_one();
}

void LiveView::publish() {
    // In lockstep 1/60 s, about 16.7 ms, between two events; in real time no gap.
    const Clock::duration minimumGap =
        lockstep_ ? std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(1.0 / LOCKSTEP_VIEW_FPS))
                  : Clock::duration::zero();
    std::uint64_t taken = 0;
    Clock::time_point fpsStart = Clock::now();
    std::uint64_t fpsFrames = 0;
    double fps = 0;
    bool fpsStarted = false;
    FramePacket packet;
    HostProgress progress;
    std::vector<std::string> lines;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(slotMutex_);
            // The publisher compares sequence numbers rather than counting wakeups: if the slot
            // went from 5 to 8 while it was drawing, it takes 8 and never sees 6 and 7.
            slotReady_.wait(lock, [&] { return stopping_ || slotSequence_ != taken; });
            if (stopping_) {
                return;
            }
            taken = slotSequence_;
            // Copied so that drawing and JSON run with the lock released; frameBuilt waits for
            // these copies at most.
            packet = packet_;
            progress = progress_;
            lines = gameLines_;
        }
        const Clock::time_point now = Clock::now();
        if (!fpsStarted) {
            fpsStarted = true;
            fpsStart = now;
            fpsFrames = progress.framesStepped;
        } else if (std::chrono::duration<double>(now - fpsStart).count() >= FPS_WINDOW_SECONDS) {
            fps = static_cast<double>(progress.framesStepped - fpsFrames) /
                  std::chrono::duration<double>(now - fpsStart).count();
            fpsStart = now;
            fpsFrames = progress.framesStepped;
        }
        // Rounds the rate to one decimal: 59.96 becomes 600 tenths, shown as 60.
        const view::Json fields = {
            {"frame", progress.framesStepped},
            {"figures",
             view::Json::array({view::Json::array({"phase", progress.phase}),
                                view::Json::array({"game", progress.game}),
                                view::Json::array({"frame", progress.frame}),
                                view::Json::array({"score", progress.score}),
                                view::Json::array({"ships", progress.ships}),
                                view::Json::array({"wave", progress.wave}),
                                view::Json::array({"frames/s", std::lround(fps * 10) / 10.0}),
                                view::Json::array({"key datagrams", progress.keyDatagrams}),
                                view::Json::array({"ignored", progress.ignored})})},
            {"games", lines}};
        // A shared constant string: a viewer still writing it keeps it alive after event_ has
        // moved on, and all viewers share one copy.
        auto event = std::make_shared<const std::string>(
            view::frameEvent(picture::drawFrame(packet), fields));
        {
            const std::lock_guard<std::mutex> lock(eventMutex_);
            event_ = std::move(event);
            ++eventSequence_;
        }
        eventReady_.notify_all();
        if (minimumGap != Clock::duration::zero()) {
            // Frames that come meanwhile replace each other in the slot.
            std::unique_lock<std::mutex> lock(slotMutex_);
            // The gap runs from when the frame was taken, so drawing time is part of it. The
            // condition ignores new frames, so frameBuilt's notification does not cut the wait
            // short, but stop() does.
            slotReady_.wait_until(lock, now + minimumGap, [&] { return stopping_; });
            if (stopping_) {
                return;
            }
        }
    }
}

void LiveView::stream(const view::Params& params, view::EventSink& sink) {
    if (!sink.send(view::helloEvent({{"mode", "live"}, {"lockstep", lockstep_}}))) {
        return;
    }
    // once=1: the newest frame only (the page draws it before it has loaded).
    const auto once = params.find("once");
    const bool single = once != params.end() && once->second == "1";
    const Clock::time_point giveUp = Clock::now() + FIRST_FRAME_WAIT;
    // Each viewer has its own position. Event numbers start at 1, so a viewer that joins late gets
    // the newest event at once.
    std::uint64_t sent = 0;
    Clock::time_point lastWrite = Clock::now();
    while (!sink.stopping()) {
        std::shared_ptr<const std::string> event;
        {
            std::unique_lock<std::mutex> lock(eventMutex_);
            // The wait has a limit so that the loop gets back to sink.stopping(), the giving up
            // and the keep-alive even when no frame comes.
            eventReady_.wait_for(lock, LOOK_INTERVAL, [&] { return eventSequence_ != sent; });
            if (eventSequence_ != sent) {
                sent = eventSequence_;
                event = event_;
            }
        }
        // The write happens outside the lock: a slow viewer holds up no one else.
        if (event != nullptr) {
            if (!sink.send(*event) || single) {
                return;
            }
            lastWrite = Clock::now();
        } else if (single && Clock::now() >= giveUp) {
            return;
        } else if (Clock::now() - lastWrite >= KEEP_ALIVE_INTERVAL) {
            // Without frames this is the only write, so its failure is how the loop learns that
            // the stream is over.
            if (!sink.keepAlive()) {
                return;
            }
            lastWrite = Clock::now();
        }
    }
}

}  // namespace host
