// Faults of the link, made on purpose: frame datagrams lost, doubled, held back or late, key
// datagrams lost, bursts of losses and stalls of the host. felshost's UDP run and the arena's
// virtual link both go through the host's exchange, which asks this model, so the same
// options and fault seed do the same things to both. Every decision is a hash of the fault
// seed and the datagram's place in its stream, never a draw of the game's generator: the
// game's randomness is the same with faults and without.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "connection.h"

namespace host {

class OptionReader;

const double DEFAULT_RESEND_MS = 50;  // lockstep, with faults: a frame again after this long

struct FaultOptions {
    std::uint64_t seed = 1;
    double drop = 0;       // percent of frame datagrams not sent
    double dropKeys = 0;   // percent of key datagrams taken as lost
    double duplicate = 0;  // percent of frame datagrams sent twice
    double reorder = 0;    // percent of frame datagrams held back behind the next one
    double delayMs = 0;    // every frame datagram this late,
    double jitterMs = 0;   // and a uniform 0 to this many ms later still
    int burstLength = 0;   // of every burstPeriod frame datagrams, the last burstLength lost
    int burstPeriod = 0;
    double stallSeconds = 0;  // the host sends nothing for this long,
    int stallFrame = 0;       // from this frame of each game on (from the start key)
    // Lockstep: the newest frame again this many ms after a loss of these faults, and after a
    // silence of the player this long but at least half a second; negative: DEFAULT_RESEND_MS
    // when a fault is asked for, else never (a link without faults loses nothing on loopback,
    // and a repeat could cross a slow player's answer).
    double resendMs = -1;

    bool any() const;
    // The resend interval in seconds; 0: none.
    double resendSeconds() const;
};

// What the model did to the link.
struct FaultCounters {
    std::uint64_t frames = 0;        // frame datagrams the host sent or would have sent
    std::uint64_t dropped = 0;       // of those, lost at random (--drop)
    std::uint64_t burstDropped = 0;  // lost in bursts
    std::uint64_t stallDropped = 0;  // not sent during a stall
    std::uint64_t duplicated = 0;
    std::uint64_t reordered = 0;
    std::uint64_t delayed = 0;  // sent later than made
    std::uint64_t keys = 0;     // key datagrams that arrived
    std::uint64_t keysDropped = 0;
    std::uint64_t stalls = 0;
    std::uint64_t resent = 0;  // lockstep: frames sent again for want of a key datagram

    FaultCounters operator-(const FaultCounters& earlier) const;
};

// Takes the option at the reader if it is one of the fault options: true when it was
// (`error` set when its value is bad), false when it is some other option.
bool readFaultOption(OptionReader& reader, FaultOptions& options, std::string& error);
// The fault options' lines of a usage text.
std::string faultUsage();
// "drop 5 %, burst 30/600, fault seed 1" and so on; empty without faults.
std::string faultText(const FaultOptions& options);
std::string countersText(const FaultCounters& counters);
nlohmann::ordered_json faultJson(const FaultOptions& options);
nlohmann::ordered_json countersJson(const FaultCounters& counters);

// A frame datagram on its way, and where it goes.
struct Outgoing {
    FramePacket packet;
    std::uint64_t frame = 0;  // the host's frame number of the step that made it
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    double due = 0;  // when it leaves
};

class LinkFaults {
public:
    explicit LinkFaults(const FaultOptions& options);

    bool active() const { return active_; }
    // A key datagram arrived: true when it is to be taken as lost. The first one is never
    // lost: it tells the host where to send, and without it there is no link to fault.
    bool loseKey(bool peerKnown);
    // A frame datagram leaves at `now`: dropped, or queued with its delay, copy or hold.
    // False when it is lost or held back: the peer waits for a frame that does not come.
    bool send(const FramePacket& packet, std::uint64_t frame, std::uint32_t address,
              std::uint16_t port, double now);
    // The host stops sending from `now` for the stall's seconds.
    void stall(double now);
    bool stalled(double now) const { return now < stallEnd_; }
    void countResend() { ++counters_.resent; }
    // When the next queued datagram leaves; infinity when none waits.
    double nextDue() const;
    // Hands every datagram due by `now` to `deliver`, in the order they leave.
    void release(double now, const std::function<void(const Outgoing&)>& deliver);

    const FaultOptions& options() const { return options_; }
    const FaultCounters& counters() const { return counters_; }

private:
    // A uniform number in [0, 1) for the index-th datagram of a stream.
    double uniform(std::uint64_t stream, std::uint64_t index) const;
    bool happens(double percent, std::uint64_t stream, std::uint64_t index) const;
    void queue(const Outgoing& out);

    FaultOptions options_;
    bool active_;
    FaultCounters counters_;
    double stallEnd_ = -std::numeric_limits<double>::infinity();
    std::deque<Outgoing> queue_;  // in the order they leave
    bool holding_ = false;
    Outgoing held_;  // held back until the next datagram has left
};

}  // namespace host
