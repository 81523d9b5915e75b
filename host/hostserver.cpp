// The host's run loop over UDP: waits on the socket, feeds the exchange from the steady
// clock, prints progress lines and the summary.
#include "hostserver.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "hostlink.h"
#include "recording.h"

namespace host {

namespace {

// Runs the simulated game over a UDP socket until a signal or the exchange ends it, then reports.
// Each round of the loop first hands the waiting datagrams to the exchange, then either sleeps
// towards the next due frame or ticks the exchange once. The exchange holds the game and the
// counters, from which the progress lines, the watcher and the summary are fed, and frames leave
// through the callback given to it. The socket and the output files are checked before the loop
// starts, and the recording is closed after it.
const int WAIT_SLICE_MS = 100;      // longest single wait, so signals are seen soon
const double PROGRESS_SECONDS = 5;  // between progress lines

using Clock = std::chrono::steady_clock;

const char* phaseName(Phase phase) {
    switch (phase) {
        case Phase::ATTRACT:
            return "attract";
        case Phase::PLAY:
            return "play";
        case Phase::ENDING:
            return "game over";
        case Phase::ENTRY:
            return "initials";
    }
    // Reached only by a value outside the enumeration. With no default label above, a compiler can
    // warn when a new phase has no name.
    return "?";
}

// One run: the socket, the exchange and the progress line.
class Server {
public:
    // watcher: null or the one who sees every frame made.
    Server(const HostOptions& options, HostLink& link, RecordingWriter* recorder,
           FrameWatcher* watcher)
        : options_(options),
          link_(link),
          watcher_(watcher),
          exchange_(options, recorder,
                    [&link](const FramePacket& packet, std::uint32_t address, std::uint16_t port) {
                        // The packet goes out as its bytes in memory, so the layout of FramePacket
                        // is the wire format.
                        link.send(&packet, sizeof packet, address, port);
                    }) {}

    int run(volatile std::sig_atomic_t& stop);

private:
    double now() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
    void progress(bool force);
    void watch();

    const HostOptions& options_;
    HostLink& link_;
    FrameWatcher* watcher_;
    std::uint64_t watched_ = 0;  // frames stepped when the watcher last saw one
    HostExchange exchange_;
    // Members are built in order of declaration, so the clock starts once exchange_ is complete,
    // and the time its construction takes does not count.
    const Clock::time_point start_ = Clock::now();
    double lastProgress_ = 0;
    std::uint64_t framesAtProgress_ = 0;
};

// Quiet silences forced lines too. The rate covers the time since the last printed line, as a
// skipped call leaves both marks alone: 305 frames in 5 s give 61.0.
void Server::progress(bool force) {
    const double t = now();
    const double elapsed = t - lastProgress_;
    if (options_.quiet || (!force && elapsed < PROGRESS_SECONDS)) {
        return;
    }
    const HostGame& game = exchange_.game();
    const LinkCounters& counters = exchange_.counters();
    const double fps = elapsed > 0 ? (counters.frames - framesAtProgress_) / elapsed : 0;
    std::fprintf(stderr,
                 "felshost: %s, game %d, frame %d, score %" PRIu64 ", ships %d, wave %d; %" PRIu64
                 " key datagrams, %" PRIu64 " ignored, %.1f frames/s\n",
                 phaseName(game.phase), game.record.number, game.record.frames, game.record.score,
                 game.state.ships, game.record.waves, counters.keyDatagrams, counters.ignored, fps);
    lastProgress_ = t;
    framesAtProgress_ = counters.frames;
}

// Called after everything that may step the game; the frame count tells whether it did. If one
// call of the exchange raises the count by three, the watcher is called once, with the last frame.
void Server::watch() {
    const HostGame& game = exchange_.game();
    const LinkCounters& counters = exchange_.counters();
    if (watcher_ == nullptr || counters.frames == watched_) {
        return;
    }
    watched_ = counters.frames;
    // The braces fill HostProgress by position, so their order must follow its members; two
    // swapped ints would compile unnoticed.
    watcher_->frameBuilt(exchange_.lastFrame(),
                         {phaseName(game.phase), game.record.number, game.record.frames,
                          game.record.score, game.state.ships, game.record.waves,
                          counters.keyDatagrams, counters.ignored, counters.frames},
                         game.history);
}

int Server::run(volatile std::sig_atomic_t& stop) {
    Datagram d;
    while (stop == 0 && !exchange_.finished(now())) {
        progress(false);
        // stop is tested here as well, so that a steady stream of datagrams cannot hold up the end
        // of the run.
        while (stop == 0 && link_.receive(d)) {
            exchange_.receive(d, now());
            watch();
        }
        // Real time: frames at the game's rate, whatever the peer does. Lockstep: only a
        // repeat for a peer that waits without sending.
        const double t = now();
        const double due = exchange_.nextFrameAt();
        if (t < due) {
            // Rounded up to whole milliseconds: 16.2 ms left become 17. Rounding down would end in
            // waits of 0 ms that spin until the frame is due. A far-off due time ends up as one
            // slice of 100 ms.
            const double ms = std::ceil(std::min<double>(due - t, 1.0) * 1000);
            link_.wait(static_cast<int>(std::min<double>(ms, WAIT_SLICE_MS)));
            continue;
        }
        // One tick per round, so datagrams that came in meanwhile are taken before the next one
        // even when the loop is behind.
        exchange_.tick(t);
        watch();
    }
    // Must come before the summary is built, so that a game still running is listed as
    // interrupted.
    exchange_.game().interrupt();
    progress(true);

    const std::vector<GameRecord>& history = exchange_.game().history;
    // The link is reported when faults were asked for or when lockstep has a resend time;
    // otherwise the null pointer leaves that part out of both summaries.
    const bool faulty =
        options_.faults.any() || (options_.lockstep && options_.faults.resendSeconds() > 0);
    const FaultCounters* link = faulty ? &exchange_.faults().counters() : nullptr;
    std::fputs(summaryText(options_, history, link).c_str(), stdout);
    std::fflush(stdout);
    if (!options_.json.empty()) {
        std::ofstream file(options_.json);
        file << summaryJson(options_, history, link);
        if (!file) {
            std::fprintf(stderr, "felshost: cannot write %s\n", options_.json.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

// The socket is bound first, so a second host on the same port fails before the JSON check below
// empties the running host's file. link and recorder are declared before the server that uses them
// and so outlive it.
int runHost(const HostOptions& options, volatile std::sig_atomic_t& stop, FrameWatcher* watcher) {
    HostLink link;
    std::string error;
    if (!link.open(options.address, options.port, error)) {
        std::fprintf(stderr, "felshost: %s\n", error.c_str());
        return 1;
    }
    if (!options.quiet) {
        std::fprintf(stderr,
                     "felshost: listening on %s:%u, %s, seed %" PRIu64
                     ", revision %d, display "
                     "delay %d\n",
                     options.address.c_str(), options.port,
                     options.lockstep ? "lockstep" : "real time", options.seed, options.revision,
                     options.displayDelay);
        if (options.faults.any()) {
            std::fprintf(stderr, "felshost: link faults: %s\n", faultText(options.faults).c_str());
        }
    }
    RecordingWriter recorder;
    if (!options.record.empty() && !recorder.open(options.record, error)) {
        std::fprintf(stderr, "felshost: %s\n", error.c_str());
        return 1;
    }
    // A summary file that cannot be written is found now, not after all the games.
    if (!options.json.empty() && !std::ofstream(options.json)) {
        std::fprintf(stderr, "felshost: cannot write %s\n", options.json.c_str());
        return 1;
    }
    Server server(options, link, recorder.isOpen() ? &recorder : nullptr, watcher);
    const int code = server.run(stop);
    // Also after a signal: run() returns normally and the tail is flushed here.
    if (!recorder.close(error)) {
        // A recording that could not be completed turns even a successful run into exit code 1.
        std::fprintf(stderr, "felshost: %s\n", error.c_str());
        return 1;
    }
    return code;
}

}  // namespace host
