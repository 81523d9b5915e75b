// A scripted game host for tests: binds 127.0.0.x:1979 on a thread of its own, replays a
// script of frames to whoever sends it key datagrams, and records every datagram it gets.
// It uses the native platform table, so tests may fake the clock, sleep or sockets of
// platform::api() for the bot while the host keeps real sockets and real time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connection.h"
#include "displaylist.h"
#include "platform/platform.h"

namespace testhost {

const int AUTO = -1;  // frame number or ping chosen by the host

// One entry of the script: a frame, sent `repeat` times (or until `respond` says done).
struct Step {
    Step();  // an all-zero display list

    FramePacket packet;             // vectorRam as sent; frameNumber and ping as set below
    int frameNumber = AUTO;         // 0..255: this number, and the counter goes on from it
    int ping = AUTO;                // 0..255: this ping; AUTO: the newest key datagram's ping
    int repeat = 1;                 // frames of this step when there is no `respond`
    std::vector<std::uint8_t> raw;  // not empty: these bytes go out instead of the packet
    bool sendRaw = false;           // true: `raw` goes out even when empty (0 bytes)
    // Called with every valid key datagram that arrives while this step is current, before
    // the reply; it may rewrite `packet` (later frames of the step keep the change). The
    // step ends with the frame sent after it first returns true; `repeat` is then ignored.
    // It runs on the host's thread with the host locked: it must not call the host.
    std::function<bool(const KeysPacket& keys, FramePacket& packet)> respond;
    // Per-key pace only: the step's frame is sent again whenever no key datagram came for
    // this many ms (0: never), for bot code that receives without sending first.
    int idleMs = 0;
    // With AUTO numbering: each frame's number is the previous frame's plus this (modulo
    // 256): 1 counts on, 0 repeats the number, a negative value goes back, more skips.
    int numberStep = 1;
    // Per-key pace only: key datagrams are taken in but not answered; release() then sends
    // the step's `repeat` frames back to back, a burst, and the script moves on. A held step
    // must not be the last one of a script that repeats its last step.
    bool held = false;
};

// A step showing the list written so far.
Step frame(const DisplayListWriter& list, int repeat = 1);
// A step that repeats its frame until a key datagram holds every bit of `keyMask`.
Step frameUntilKeys(const DisplayListWriter& list, std::uint8_t keyMask);

enum class Pace {
    RealTime,  // one frame every frameIntervalMs once a key datagram has named the peer
    PerKey,    // one frame in answer to every valid key datagram
};

struct Options {
    Pace pace = Pace::PerKey;
    int frameIntervalMs = 16;
    int firstFrameNumber = 0;
    bool repeatLast = true;  // after the script, keep sending its last step; else go silent
    // An address still held by another run of the same test (another build directory) is
    // waited for this long before the host gives up.
    int bindWaitMs = 60000;
    // Not 0: the peer known from the start (network-order address, host-order port), as a
    // host that restarts and still knows its player; frames of a step with idleMs then go
    // out before any key datagram arrived.
    std::uint32_t peerAddress = 0;
    std::uint16_t peerPort = 0;
};

// A datagram the host received. Only 8-byte datagrams are taken in as key datagrams
// (they name the peer, give the ping to echo and reach `respond`).
struct Received {
    std::vector<std::uint8_t> bytes;
    KeysPacket keys;   // the image of the first 8 bytes (cleared when shorter)
    std::size_t step;  // script index current on arrival
    bool valid() const { return bytes.size() == KEYS_PACKET_SIZE; }
};

struct Sent {
    std::size_t step;
    std::size_t length;  // bytes sent
    std::uint8_t frameNumber;
    std::uint8_t ping;
};

class ScriptedHost {
public:
    // Binds address:1979 and starts the thread; throws std::runtime_error on failure.
    ScriptedHost(const std::string& address, std::vector<Step> script, Options options = {});
    ~ScriptedHost();
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    // Ends the thread and closes the socket; idempotent.
    void stop();
    // Sends the peer a 1-byte datagram, which ends a bot's receive with an error: a test's
    // way out when the bot waits for a frame that will not come.
    void interrupt();
    // Sends the frames of the current held step as one burst; false when no held step is
    // current.
    bool release();
    // The peer's network-order address and host-order port; false while none is known.
    bool peer(std::uint32_t& address, std::uint16_t& port) const;

    std::vector<Received> received() const;
    // The valid key datagrams only, in arrival order.
    std::vector<KeysPacket> keys() const;
    std::vector<Sent> sent() const;
    // Index of the current step; equals the script size once a non-repeating script ended.
    std::size_t step() const;
    // Waits until that many datagrams were received, or the timeout passed.
    bool waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const;
    // Waits until the script reached step `index` (or passed it), or the timeout passed.
    bool waitForStep(std::size_t index, std::chrono::milliseconds timeout) const;
    // Waits until a valid key datagram arrived while step `index` was current.
    bool waitForKeysInStep(std::size_t index, std::chrono::milliseconds timeout) const;

    const std::string& address() const { return address_; }

private:
    void loop();
    void takeDatagram(const std::uint8_t* bytes, std::size_t length, std::uint32_t from,
                      std::uint16_t port);
    void sendCurrent();  // the current step's next frame; mutex held
    void advance();      // mutex held

    const platform::Api& net_;
    std::string address_;
    std::vector<Step> script_;
    Options options_;
    platform::SocketHandle sock_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::size_t index_ = 0;
    int sentOfStep_ = 0;
    bool stepDone_ = false;  // respond returned true; the step ends with the next frame
    std::uint8_t frameCounter_;
    std::uint8_t lastPing_ = 0;
    bool peerKnown_ = false;
    std::uint32_t peerAddress_ = 0;
    std::uint16_t peerPort_ = 0;
    std::chrono::steady_clock::time_point lastKeys_;
    std::chrono::steady_clock::time_point nextTick_;
    std::vector<Received> received_;
    std::vector<Sent> sent_;
    std::thread thread_;
};

// Screens as the game draws them, each with its status block (score, reserve ships) and a
// halt, in the forms the bot's readers recognise.
namespace screens {

// A ship pointing right (+x) at (x, y), in the game's picture for heading step 0.
void ship(DisplayListWriter& list, int x, int y);
// The player's score, reserve ships and the parking positioning; then the halt.
void statusBlock(DisplayListWriter& list, std::uint32_t score, int lives);

DisplayListWriter standby(std::uint16_t jumpWord = JUMP_BUFFER_A);
DisplayListWriter prepare(std::uint16_t jumpWord = JUMP_BUFFER_A);
struct Asteroid {
    int x;
    int y;
    int scale;  // 0 large, 15 medium, 14 small
};
DisplayListWriter playing(int shipX, int shipY, const std::vector<Asteroid>& asteroids,
                          std::uint32_t score, int lives, std::uint16_t jumpWord = JUMP_BUFFER_A);
DisplayListWriter gameOver(std::uint32_t score);
// The letter-selection screen; `initials` holds the letters shown so far, a blank for a
// position not reached yet (drawn as an underline, as the game does).
DisplayListWriter letterEntry(const std::string& initials, std::uint32_t score);
// The high-score table with one entry.
DisplayListWriter table(std::uint32_t score, const std::string& initials);

}  // namespace screens

// The game's initials entry for the per-key host: rotate left steps the current letter
// forward through the ring (blank, A to Z), rotate right backward, hyperspace accepts it
// and the next position starts at A. One step per key datagram holding the key.
class LetterEntry {
public:
    explicit LetterEntry(std::uint32_t score) : score_(score) {}

    // A step showing the entry; it ends with the frame after the third acceptance.
    Step step(int idleMs = 30);
    // The initials accepted so far (shared with the step's copies).
    std::string accepted() const;

private:
    struct State {
        std::string initials = "A  ";
        int position = 0;
        std::mutex mutex;
    };
    std::uint32_t score_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testhost
