// The bot's platform seam served from memory: its socket calls reach the host's exchange in
// the same process, and its clock is virtual, so sleeps and waits cost no real time. The run
// loop, the link and the player run unchanged on top of it.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostexchange.h"
#include "platform/platform.h"

namespace arena {

class RunRecorder;

// Ends a game from inside a platform call: the virtual time ran out, or the bot waits for a
// frame that the host will never send.
struct ArenaStop : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class VirtualLink {
public:
    // limitSeconds: virtual time after which every platform call throws ArenaStop.
    // recorder: null, or the run's recordings, which get every datagram in and out.
    VirtualLink(const host::HostOptions& options, double limitSeconds,
                RunRecorder* recorder = nullptr);
    ~VirtualLink();
    VirtualLink(const VirtualLink&) = delete;
    VirtualLink& operator=(const VirtualLink&) = delete;

    // Routes platform::api() here until uninstall() or destruction; one link at a time.
    void install();
    void uninstall();

    const host::HostExchange& exchange() const { return exchange_; }
    host::HostExchange& exchange() { return exchange_; }
    double now() const { return now_; }
    // The true score at every `frames`-th frame of play, from the start key on, per game of
    // the run (index 0: game 1).
    void traceScore(int frames) { traceEvery_ = frames; }
    const std::vector<std::vector<std::uint64_t>>& scoreTraces() const { return traces_; }
    // The virtual time at which each finished game's record closed, in order.
    const std::vector<double>& gameEnds() const { return gameEnds_; }
    // What the link's faults did in the index-th game's part of the run: up to the end of
    // its record, the last game up to now.
    host::FaultCounters faultCountsOfGame(std::size_t index, bool last) const;
    // Why the game was stopped; empty while it runs.
    const std::string& stopReason() const { return stopReason_; }

    // The seam's calls, on this link.
    long send(const void* data, std::size_t length, std::uint32_t toAddress, std::uint16_t toPort);
    long receive(void* buffer, std::size_t capacity, std::uint32_t* fromAddress,
                 std::uint16_t* fromPort);
    int poll();
    int wait();
    void sleep(std::uint32_t milliseconds);
    std::uint64_t counter() const;
    int error() const { return lastError_; }

private:
    // Steps the host's real-time frames that are due by now.
    void pump();
    void sample();
    void advanceTo(double t);
    [[noreturn]] void stop(const std::string& reason);
    void checkLimit();

    RunRecorder* recorder_;
    host::HostExchange exchange_;
    std::deque<std::vector<std::uint8_t>> inbox_;  // frame datagrams not yet received
    double now_ = 0;
    double limit_;
    std::string stopReason_;
    std::uint32_t hostAddress_;
    bool installed_ = false;
    platform::Api saved_{};
    int lastError_ = 0;
    int traceEvery_ = 0;
    std::vector<std::vector<std::uint64_t>> traces_;
    std::vector<double> gameEnds_;
    std::vector<host::FaultCounters> faultsAtEnds_;  // the faults' counts as each game ended
};

}  // namespace arena
