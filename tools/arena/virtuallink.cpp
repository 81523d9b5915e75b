// The in-memory link and virtual clock behind the bot's platform seam.
#include "virtuallink.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "arenarecord.h"

namespace arena {

namespace {

// Swaps the platform's function table for entries that forward to one VirtualLink, so a bot's
// socket and clock calls run against a host exchange in the same process. Datagrams the bot sends
// go straight into the exchange, and frames the exchange emits queue in an inbox until the bot
// receives them. Virtual time moves only when the bot sleeps or waits; each such step first checks
// the time limit and then lets the exchange work off the frames due by then. Exceeding the limit,
// or waiting for a frame that cannot come, throws ArenaStop through the bot's own code.
const std::uint64_t COUNTER_FREQUENCY = 1000000;  // the virtual counter counts microseconds
// The entries below ignore the handle they are given, so one fixed value serves for each socket
// opened.
const platform::SocketHandle ARENA_SOCKET = 3;
const std::uint32_t BOT_ADDRESS = 0x0100007F;  // 127.0.0.1 in network byte order
// Stamped on each datagram as its sender, because bindAny ignores the port that the bot asks for.
const std::uint16_t BOT_PORT = 50000;
// A socket's receive buffer holds this many frame datagrams; newer ones are dropped, as the
// kernel drops them.
const std::size_t INBOX_LIMIT = 200;
// Seconds in a millisecond; now_ and the limit are kept in seconds.
const double MS = 0.001;

// The link the seam's entries talk to; the entries are plain function pointers.
VirtualLink* active = nullptr;

int startup() {
    return 0;
}
void cleanup() {}
platform::SocketHandle openSocket() {
    return ARENA_SOCKET;
}
int succeed(platform::SocketHandle) {
    return 0;
}
int bindAny(platform::SocketHandle, std::uint32_t, std::uint16_t) {
    return 0;
}
void closeSocket(platform::SocketHandle) {}
// This entry and those after it that use active need an installed link: they follow the pointer
// without a test.
int waitReadable(platform::SocketHandle) {
    return active->wait();
}
int pollReadable(platform::SocketHandle) {
    return active->poll();
}
long receiveFrom(platform::SocketHandle, void* buffer, std::size_t capacity,
                 std::uint32_t* fromAddress, std::uint16_t* fromPort) {
    return active->receive(buffer, capacity, fromAddress, fromPort);
}
long sendTo(platform::SocketHandle, const void* data, std::size_t length, std::uint32_t toAddress,
            std::uint16_t toPort) {
    return active->send(data, length, toAddress, toPort);
}
int lastError() {
    return active->error();
}
std::uint64_t virtualCounter() {
    return active->counter();
}
std::uint64_t frequency() {
    return COUNTER_FREQUENCY;
}
void virtualSleep(std::uint32_t milliseconds) {
    active->sleep(milliseconds);
}

}  // namespace

// The exchange's callback copies each frame into inbox_, which is constructed after exchange_, so
// it must not be called before construction is complete. The host address is parsed through the
// native table, so the result does not depend on whether a link is installed.
VirtualLink::VirtualLink(const host::HostOptions& options, double limitSeconds,
                         RunRecorder* recorder)
    : recorder_(recorder),
      exchange_(options, recorder != nullptr ? recorder->writer() : nullptr,
                [this](const FramePacket& packet, std::uint32_t, std::uint16_t) {
                    if (inbox_.size() < INBOX_LIMIT) {
                        const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&packet);
                        inbox_.emplace_back(bytes, bytes + sizeof packet);
                    }
                }),
      limit_(limitSeconds),
      hostAddress_(platform::nativeApi().parseAddress(options.address.c_str())) {}

// Restores the platform table even when an ArenaStop unwinds past the owner of the link.
VirtualLink::~VirtualLink() {
    uninstall();
}

void VirtualLink::install() {
    // The copy must be taken before the entries are overwritten, since uninstall() writes it back
    // whole. A second install() without an uninstall() between would save this link's entries
    // instead.
    saved_ = platform::api();
    platform::Api& api = platform::api();
    api.socketStartup = startup;
    api.socketCleanup = cleanup;
    api.udpSocket = openSocket;
    api.setNonBlocking = succeed;
    api.bindSocket = bindAny;
    api.closeSocket = closeSocket;
    api.waitReadable = waitReadable;
    api.pollReadable = pollReadable;
    api.receiveFrom = receiveFrom;
    api.sendTo = sendTo;
    api.lastError = lastError;
    api.performanceCounter = virtualCounter;
    api.performanceFrequency = frequency;
    api.sleepMs = virtualSleep;
    active = this;
    installed_ = true;
}

void VirtualLink::uninstall() {
    // The flag makes repeated calls harmless, such as an explicit uninstall() followed by the
    // destructor.
    if (installed_) {
        platform::api() = saved_;
        active = nullptr;
        installed_ = false;
    }
}

void VirtualLink::stop(const std::string& reason) {
    // Kept before the throw so that the reason can still be read from the link once the exception
    // has been caught.
    stopReason_ = reason;
    throw ArenaStop(reason);
}

void VirtualLink::checkLimit() {
    // A time equal to the limit still passes. Once beyond it, now_ never goes back, so a bot that
    // swallows the exception is stopped again at its next send, sleep or wait that advances.
    if (now_ > limit_) {
        stop("the game did not end within its virtual time limit");
    }
}

void VirtualLink::pump() {
    // Several frames can fall due in one long sleep, so it ticks until the exchange reports
    // nothing more to do. The recorder sees the game before each tick, and sample() sees it after,
    // so no game end or score between two ticks is skipped.
    for (;;) {
        if (recorder_ != nullptr) {
            recorder_->follow(exchange_.game());
        }
        if (!exchange_.tick(now_)) {
            return;
        }
        sample();
    }
}

void VirtualLink::sample() {
    const host::HostGame& game = exchange_.game();
    // A longer history means that a game's record has closed since the last look. The time and the
    // fault counts are stored together, so both lists keep the same length and index.
    if (game.history.size() > gameEnds_.size()) {
        gameEnds_.resize(game.history.size(), now_);
        faultsAtEnds_.resize(game.history.size(), exchange_.faults().counters());
    }
    if (traceEvery_ <= 0 || !game.recordOpen || game.record.number < 1) {
        return;
    }
    // Records count from 1 and traces from 0: record 1 fills traces_[0].
    const std::size_t index = static_cast<std::size_t>(game.record.number - 1);
    if (traces_.size() <= index) {
        traces_.resize(index + 1);
    }
    std::vector<std::uint64_t>& trace = traces_[index];
    // The trace's length tells which frame is due next. With traceEvery_ 10, an empty trace takes
    // a score at frame 0, one entry waits for frame 10, and two wait for frame 20.
    if (game.record.frames >= static_cast<int>(trace.size()) * traceEvery_) {
        trace.push_back(game.record.score);
    }
}

// The counters run on through the whole run, so one game's share is a difference. With two
// finished games, index 1 gives the second end minus the first, and index 2 with last set gives
// the current counts minus the second end.
host::FaultCounters VirtualLink::faultCountsOfGame(std::size_t index, bool last) const {
    const host::FaultCounters end = !last && index < faultsAtEnds_.size()
                                        ? faultsAtEnds_[index]
                                        : exchange_.faults().counters();
    if (index == 0 || faultsAtEnds_.empty()) {
        return end;
    }
    // The clamp keeps an index beyond the finished games on the last stored end.
    const std::size_t before = std::min(index, faultsAtEnds_.size()) - 1;
    return end - faultsAtEnds_[before];
}

void VirtualLink::advanceTo(double t) {
    // A frame time already past must not turn the clock back. The limit is checked before the
    // pump, so frames due beyond it are not played.
    now_ = std::max(now_, t);
    checkLimit();
    pump();
}

long VirtualLink::send(const void* data, std::size_t length, std::uint32_t toAddress,
                       std::uint16_t toPort) {
    checkLimit();
    if (toAddress != hostAddress_ || toPort != GAME_HOST_PORT) {
        // Reports the full length as sent, since UDP gives a sender no word on whether the
        // datagram arrived.
        return static_cast<long>(length);  // nobody listens there
    }
    host::Datagram d;
    std::memcpy(d.bytes, data, std::min(length, sizeof d.bytes));
    d.length = static_cast<long>(length);
    d.fromAddress = BOT_ADDRESS;
    d.fromPort = BOT_PORT;
    if (recorder_ != nullptr) {
        recorder_->follow(exchange_.game());
    }
    exchange_.receive(d, now_);
    // The datagram itself may move the game on, so the state is sampled here as well as after
    // ticks.
    sample();
    return static_cast<long>(length);
}

// Never blocks and never moves the clock: an empty inbox gives -1 with the would-block error,
// which the bot reads back through lastError().
long VirtualLink::receive(void* buffer, std::size_t capacity, std::uint32_t* fromAddress,
                          std::uint16_t* fromPort) {
    if (inbox_.empty()) {
        lastError_ = platform::ERROR_WOULD_BLOCK;
        return -1;
    }
    const std::vector<std::uint8_t>& datagram = inbox_.front();
    std::memcpy(buffer, datagram.data(), std::min(capacity, datagram.size()));
    // The length is taken before pop_front(), which destroys the vector that datagram refers to.
    const long length = static_cast<long>(datagram.size());
    inbox_.pop_front();
    if (fromAddress != nullptr) {
        *fromAddress = hostAddress_;
    }
    if (fromPort != nullptr) {
        *fromPort = GAME_HOST_PORT;
    }
    lastError_ = 0;
    return length;
}

// Leaves the virtual time as it is, so a loop that only polls sees no later frames until something
// sleeps or waits.
int VirtualLink::poll() {
    pump();
    return inbox_.empty() ? 0 : 1;
}

// Jumps from one frame time to the next until a datagram is in the inbox. A step may bring none,
// hence the loop; an infinite next time means that no step ever would.
int VirtualLink::wait() {
    pump();
    while (inbox_.empty()) {
        const double next = exchange_.nextFrameAt();
        if (std::isinf(next)) {
            stop("the player waits for a frame, but the host waits for its keys");
        }
        advanceTo(next);
    }
    return 1;
}

void VirtualLink::sleep(std::uint32_t milliseconds) {
    // A sleep of 15 adds 0.015 seconds; a sleep of 0 keeps the time but still pumps.
    advanceTo(now_ + milliseconds * MS);
}

std::uint64_t VirtualLink::counter() const {
    // Rounds to the nearest microsecond, so that a sum of steps that falls just short of a whole
    // one does not read one count low: 1.5 seconds gives 1500000.
    return static_cast<std::uint64_t>(std::llround(now_ * COUNTER_FREQUENCY));
}

}  // namespace arena
