// The simulated host's run over UDP: the socket, the steady clock driving the exchange,
// progress lines and the summary of the games played.
#pragma once

#include <csignal>
#include <cstdint>
#include <vector>

#include "hostexchange.h"
#include "hostoptions.h"
#include "hostsummary.h"

namespace host {

// The figures of the progress line, handed to a frame watcher with each frame.
struct HostProgress {
    const char* phase = "";
    int game = 0;
    int frame = 0;  // frames of the game so far
    std::uint64_t score = 0;
    int ships = 0;
    int wave = 0;
    std::uint64_t keyDatagrams = 0;
    std::uint64_t ignored = 0;
    std::uint64_t framesStepped = 0;  // by the host since its start
};

// Sees every frame datagram the host makes, sent to a peer or not (the browser view).
// Called on the host's own thread, so it must return at once and never wait.
class FrameWatcher {
public:
    virtual ~FrameWatcher() = default;
    virtual void frameBuilt(const FramePacket& packet, const HostProgress& progress,
                            const std::vector<GameRecord>& finishedGames) = 0;
};

// Runs the host until the game limit is reached and the peer has gone quiet, or until
// `stop` becomes non-zero (set from a signal handler). Returns the process exit code.
int runHost(const HostOptions& options, volatile std::sig_atomic_t& stop,
            FrameWatcher* watcher = nullptr);

}  // namespace host
