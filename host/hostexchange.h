// The host's side of the link without sockets or clocks: which datagrams are key datagrams,
// when a frame is stepped in each clock, the frame datagrams with the game's display delay,
// and when a run is finished. felshost drives it from a UDP socket and the steady clock;
// the arena drives it from memory and a virtual clock, so both play the same games.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "connection.h"
#include "hostgame.h"
#include "hostlink.h"
#include "hostoptions.h"
#include "linkfaults.h"

namespace host {

class RecordingWriter;

// Counters of the link, for the progress line.
struct LinkCounters {
    std::uint64_t keyDatagrams = 0;
    std::uint64_t ignored = 0;  // wrong size or signature
    std::uint64_t frames = 0;   // frames stepped
    std::uint64_t sent = 0;     // frame datagrams sent
};

// True when the datagram is a key datagram: 8 bytes starting with the signature.
bool isKeyDatagram(const std::uint8_t* bytes, long length);

class HostExchange {
public:
    // Receives each frame datagram and the peer it goes to.
    using Send = std::function<void(const FramePacket&, std::uint32_t address, std::uint16_t port)>;

    // recorder: null or an open writer that receives every datagram in and out.
    HostExchange(const HostOptions& options, RecordingWriter* recorder, Send send);

    // A datagram that arrived at `now` (seconds on the driving clock). In lockstep a key
    // datagram moves the game at once: one pass in play, OUTSIDE_PLAY_PASSES outside it,
    // answered by one frame datagram. In real time its keys hold until the next one.
    void receive(const Datagram& datagram, double now);
    // Sends the frame datagrams the link's faults held back until `now`. Real time: steps one
    // frame if one is due at `now`. Lockstep, during the initials entry: repeats the newest
    // frame datagram to a peer that has waited REPEAT_SECONDS without sending, with the game
    // standing still; with a resend interval, the same in any phase, and already that
    // interval after the link's faults lost a datagram. False when nothing was due.
    bool tick(double now);
    // When tick() next has something to do; infinity while lockstep play waits for keys.
    double nextFrameAt() const;
    // In lockstep the game moves only when a key datagram arrives.
    bool waitsForKeys() const { return options_.lockstep; }
    // The game limit is reached, the attract screen is back and the peer has gone quiet
    // (or has had long enough).
    bool finished(double now);

    const HostGame& game() const { return game_; }
    HostGame& game() { return game_; }
    const LinkCounters& counters() const { return counters_; }
    const LinkFaults& faults() const { return faults_; }
    // The frame datagram of the newest step, whether or not it went to a peer.
    const FramePacket& lastFrame() const { return packet_; }

    // Lockstep outside play: the passes of a player's 50 ms wait at the game's rate.
    static const int OUTSIDE_PLAY_PASSES = 3;
    // Far longer than a player's pause between two datagrams, so a repeat never overtakes the
    // answer to a datagram on its way.
    static constexpr double REPEAT_SECONDS = 0.5;

private:
    void step(std::uint8_t keys, bool send = true);
    void sendNewest();
    void noteLoss(double now);
    void deliver(const FramePacket& packet, std::uint64_t frame, std::uint32_t address,
                 std::uint16_t port);
    void buildList(FramePacket& packet) const;
    // When the newest frame goes out again in lockstep; infinity: not before a key datagram.
    double repeatAt() const;

    const HostOptions& options_;
    RecordingWriter* recorder_;
    Send send_;
    HostGame game_;
    LinkCounters counters_;
    LinkFaults faults_;
    double resend_;  // lockstep: seconds from a loss of the faults to a resend; 0: no resend
    // Lockstep: the link's faults lost the newest frame datagram or the key datagram that
    // answered it, at lossAt_, so the peer waits for a frame that will not come.
    bool lossPending_ = false;
    double lossAt_ = 0;
    double clock_ = 0;     // the driving clock's newest time
    int stalledGame_ = 0;  // the game whose stall has begun
    double period_;
    double next_ = 0;
    bool peerKnown_ = false;
    std::uint32_t peerAddress_ = 0;
    std::uint16_t peerPort_ = 0;
    std::uint8_t ping_ = 0;
    std::uint8_t newestKeys_ = 0;
    std::uint64_t hostFrame_ = 0;
    double lastDatagram_ = 0;
    bool answered_ = true;  // a frame datagram has left since the newest key datagram
    double lastSent_ = 0;
    bool lingering_ = false;
    double lingerStart_ = 0;
    // Lists completed in earlier steps that the display has not shown yet, oldest first.
    std::deque<FramePacket> completed_;
    FramePacket packet_;
};

}  // namespace host
