// The host's exchange of key and frame datagrams, its two clocks' stepping rules and the
// game's display delay.
#include "hostexchange.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "displaylist.h"
#include "hostdisplay.h"
#include "recording.h"

namespace host {

namespace {

const char SIGNATURE[] = "plovix";
const int SIGNATURE_LENGTH = 6;
const int KEYS_OFFSET = 6;
const int PING_OFFSET = 7;
const std::uint8_t KEY_MASK = 0x3F;  // bit 6 is always set, bit 7 always clear
const std::uint8_t ENTRY_KEYS = rules::keys::LEFT | rules::keys::RIGHT | rules::keys::HYPERSPACE;

const double QUIET_PEER_SECONDS = 0.5;  // after the last game: done once the peer is quiet,
const double MAX_LINGER_SECONDS = 5;    // or at the latest after this long
const double MAX_LAG_FRAMES = 10;       // real time: drop the backlog beyond this
const int BYTE_BITS = 8;
const unsigned BYTE_MASK = 0xFF;

HostSettings settingsOf(const HostOptions& o) {
    HostSettings s;
    s.seed = 0;  // the exchange plays the seed's passes itself, to show their lists
    s.startShips = o.ships;
    s.frameLimit = o.frames;
    s.maxGames = o.games;
    s.revision = o.revision;
    return s;
}

// The list the display shows before the game has completed one: a jump to a HALT.
FramePacket emptyList() {
    DisplayListWriter writer(JUMP_BUFFER_A);
    writer.halt();
    FramePacket packet;
    writer.copyTo(packet);
    return packet;
}

}  // namespace

bool isKeyDatagram(const std::uint8_t* bytes, long length) {
    return length == KEYS_PACKET_SIZE && std::memcmp(bytes, SIGNATURE, SIGNATURE_LENGTH) == 0;
}

HostExchange::HostExchange(const HostOptions& options, RecordingWriter* recorder, Send send)
    : options_(options),
      recorder_(recorder),
      send_(std::move(send)),
      game_(settingsOf(options)),
      faults_(options.faults),
      resend_(options.lockstep ? options.faults.resendSeconds() : 0),
      period_(1.0 / options.fps),
      completed_(static_cast<std::size_t>(options.displayDelay), emptyList()),
      packet_(emptyList()) {
    // The machine has run for the seed's passes since its reset, as fast as it goes: only
    // the lists the display still holds are written.
    const long passes = seedPasses(options.seed);
    const long listed = static_cast<long>(options.displayDelay) + 1;
    for (long pass = 1; pass <= passes; ++pass) {
        if (pass > passes - listed) {
            step(0, false);
        } else {
            game_.step(0);
        }
    }
    hostFrame_ = 0;
    counters_ = LinkCounters();
}

void HostExchange::receive(const Datagram& d, double now) {
    clock_ = now;
    if (!isKeyDatagram(d.bytes, d.length)) {
        ++counters_.ignored;
        return;
    }
    if (faults_.active() && faults_.loseKey(peerKnown_)) {
        noteLoss(now);
        return;
    }
    ++counters_.keyDatagrams;
    if (recorder_ != nullptr) {
        recorder_->write(Record::KEYS, hostFrame_, d.bytes, KEYS_PACKET_SIZE);
    }
    peerKnown_ = true;
    peerAddress_ = d.fromAddress;
    peerPort_ = d.fromPort;
    ping_ = d.bytes[PING_OFFSET];
    newestKeys_ = d.bytes[KEYS_OFFSET] & KEY_MASK;
    lastDatagram_ = now;
    answered_ = false;
    if (!options_.lockstep) {
        return;
    }
    lastSent_ = now;
    lossPending_ = false;
    if (game_.keysMatter()) {
        // One frame per key datagram, as fast as the peer answers.
        step(newestKeys_);
        return;
    }
    // Outside play no wall clock decides how far the game gets: each datagram moves it by
    // the same passes, and play that starts on the way takes the datagrams from there.
    // The peer holds a key for one datagram: each one steps or accepts a letter once.
    game_.entryPress(newestKeys_);
    for (int pass = 1; pass <= OUTSIDE_PLAY_PASSES; ++pass) {
        std::uint8_t keys = newestKeys_;
        if (game_.phase == Phase::ENTRY) {
            keys &= static_cast<std::uint8_t>(~ENTRY_KEYS);
        }
        step(keys, false);
        if (game_.keysMatter()) {
            break;
        }
    }
    sendNewest();
}

bool HostExchange::tick(double now) {
    clock_ = now;
    bool acted = false;
    if (faults_.nextDue() <= now) {
        faults_.release(
            now, [this](const Outgoing& o) { deliver(o.packet, o.frame, o.address, o.port); });
        acted = true;
    }
    if (now < (options_.lockstep ? repeatAt() : next_)) {
        return acted;
    }
    if (options_.lockstep) {
        // A peer that waits for a frame without sending gets the newest one again; the
        // game stands still, so what the peer sees does not depend on when it asks.
        if (resend_ > 0) {
            faults_.countResend();
        }
        lastSent_ = now;
        lossPending_ = false;
        sendNewest();
        return true;
    }
    // As on the real host, the newest datagram's keys hold for every frame until the next
    // datagram arrives; a press the peer sent and replaced between two frames is not seen.
    step(newestKeys_);
    next_ += period_;
    if (now - next_ > MAX_LAG_FRAMES * period_) {
        next_ = now + period_;
    }
    return true;
}

double HostExchange::nextFrameAt() const {
    return std::min(options_.lockstep ? repeatAt() : next_, faults_.nextDue());
}

double HostExchange::repeatAt() const {
    if (!peerKnown_) {
        return std::numeric_limits<double>::infinity();
    }
    // A lost datagram would leave both sides waiting. A loss that the link's faults made is
    // known at once: the newest frame goes out again after the resend interval, while the
    // peer is sure to be waiting. Any other (a network's own) shows only as a silence, and a
    // silence is also a player that is slow or between its 50 ms waits outside play: a
    // resend then waits at least as long as the entry's repeat, so that it never crosses an
    // answer on its way and the games stay the same from run to run.
    if (resend_ > 0) {
        return lossPending_ ? lossAt_ + resend_ : lastSent_ + std::max(resend_, REPEAT_SECONDS);
    }
    // The letter entry is the one screen on which a player waits for a frame without
    // sending: it reads the screen again before each letter.
    if (game_.phase != Phase::ENTRY) {
        return std::numeric_limits<double>::infinity();
    }
    return lastSent_ + REPEAT_SECONDS;
}

bool HostExchange::finished(double now) {
    if (options_.games == 0 || static_cast<int>(game_.history.size()) < options_.games ||
        game_.phase != Phase::ATTRACT) {
        return false;
    }
    // Serve the peer a little longer: it may still be waiting for the screens to change.
    if (!lingering_) {
        lingering_ = true;
        lingerStart_ = now;
    }
    // Not while the peer's newest datagram has had no frame yet (the link lost it): the peer
    // waits for the host, and would wait for ever once the host is gone.
    return answered_ &&
           (now - lastDatagram_ >= QUIET_PEER_SECONDS || now - lingerStart_ >= MAX_LINGER_SECONDS);
}

void HostExchange::buildList(FramePacket& packet) const {
    DisplayListWriter writer(JUMP_BUFFER_A);
    buildFrame(game_, writer);
    writer.copyTo(packet);
}

void HostExchange::step(std::uint8_t keys, bool send) {
    game_.step(keys);
    ++counters_.frames;
    // The game draws into one buffer while the display shows the list completed before:
    // a datagram carries the list of `displayDelay` steps ago. A pass that writes no list
    // leaves the buffers as they are, so the display shows the older list once more.
    if (game_.listWritten) {
        if (completed_.empty()) {
            buildList(packet_);
        } else {
            packet_ = completed_.front();
            completed_.pop_front();
            completed_.emplace_back();
            buildList(completed_.back());
        }
    }
    // Word 0 alternates frame by frame, whichever list follows it.
    const std::uint16_t jump = (hostFrame_ & 1) != 0 ? JUMP_BUFFER_A : JUMP_BUFFER_B;
    packet_.vectorRam[0] = static_cast<std::uint8_t>(jump & BYTE_MASK);
    packet_.vectorRam[1] = static_cast<std::uint8_t>(jump >> BYTE_BITS);
    packet_.frameNumber = static_cast<std::uint8_t>(hostFrame_ & BYTE_MASK);
    packet_.ping = ping_;
    ++hostFrame_;
    // The stall begins once in each game, at its frame; the game goes on meanwhile.
    const FaultOptions& f = options_.faults;
    if (faults_.active() && f.stallSeconds > 0 && game_.recordOpen &&
        game_.record.frames == f.stallFrame && stalledGame_ != game_.record.number) {
        stalledGame_ = game_.record.number;
        faults_.stall(clock_);
    }
    if (send) {
        sendNewest();
    }
}

void HostExchange::sendNewest() {
    if (!peerKnown_) {
        return;
    }
    if (!faults_.active()) {
        deliver(packet_, hostFrame_ - 1, peerAddress_, peerPort_);
        return;
    }
    if (!faults_.send(packet_, hostFrame_ - 1, peerAddress_, peerPort_, clock_)) {
        noteLoss(clock_);
    }
    faults_.release(clock_,
                    [this](const Outgoing& o) { deliver(o.packet, o.frame, o.address, o.port); });
}

void HostExchange::noteLoss(double now) {
    if (!lossPending_) {
        lossPending_ = true;
        lossAt_ = now;
    }
}

void HostExchange::deliver(const FramePacket& packet, std::uint64_t frame, std::uint32_t address,
                           std::uint16_t port) {
    send_(packet, address, port);
    ++counters_.sent;
    answered_ = true;
    if (recorder_ != nullptr) {
        recorder_->write(Record::FRAME, frame, &packet, sizeof packet);
    }
}

}  // namespace host
