// The scripted test host's thread, its script bookkeeping and the screens it shows.
#include "scripted_host.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace testhost {

namespace {

using Clock = std::chrono::steady_clock;

// Plays a script of frames over UDP from a background thread and builds the screens that such
// scripts show. loop() takes in queued datagrams first; takeDatagram() records each one, learns
// the peer from a valid one and lets the current step react. Frames leave through sendCurrent(),
// in answer to a key datagram, on a timer or from release(), and advance() moves the script on.
// One mutex guards the script position, the peer and both records, and changed_ wakes the waiting
// test. The screen builders and LetterEntry supply the steps' display lists.
const auto IDLE_POLL = std::chrono::microseconds(200);  // the host thread's poll period
const std::size_t RECEIVE_CAPACITY = 2048;              // room for oversized datagrams
const auto BIND_RETRY = std::chrono::milliseconds(50);
const int ADDRESS_IN_USE = static_cast<int>(std::errc::address_in_use);

}  // namespace

// The frame number and ping need no value here: sendCurrent() writes both into its copy of the
// packet before each send.
Step::Step() {
    std::memset(packet.vectorRam, 0, sizeof packet.vectorRam);
}

Step frame(const DisplayListWriter& list, int repeat) {
    Step step;
    list.copyTo(step.packet);
    step.repeat = repeat;
    return step;
}

Step frameUntilKeys(const DisplayListWriter& list, std::uint8_t keyMask) {
    Step step = frame(list);
    // All the mask's bits must be down in the same datagram: with mask 0x06, keys 0x02 keep the
    // step going and 0x07 end it. The packet stays untouched, so the same picture repeats. The
    // mask is captured by value because the step outlives this call.
    step.respond = [keyMask](const KeysPacket& keys, FramePacket&) {
        return (keys.keys & keyMask) == keyMask;
    };
    return step;
}

ScriptedHost::ScriptedHost(const std::string& address, std::vector<Step> script, Options options)
    : net_(platform::nativeApi()),
      address_(address),
      script_(std::move(script)),
      options_(options),
      sock_(platform::INVALID_SOCKET_HANDLE),
      frameCounter_(static_cast<std::uint8_t>(options.firstFrameNumber)) {
    const std::uint32_t bindAddress = net_.parseAddress(address.c_str());
    // The address is tested first, so a bad one throws before the socket layer is started and
    // there is nothing to clean up.
    if (bindAddress == platform::ADDRESS_NONE || net_.socketStartup() != 0) {
        throw std::runtime_error("scripted host: bad address " + address);
    }
    sock_ = net_.udpSocket();
    bool ready = sock_ != platform::INVALID_SOCKET_HANDLE && net_.setNonBlocking(sock_) == 0;
    int error = ready ? 0 : net_.lastError();
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(options.bindWaitMs);
    // Only an address in use is worth waiting for; another error, or reaching giveUp, ends the
    // loop at once. The error is kept in a local because the message is built after the cleanup
    // calls.
    while (ready && net_.bindSocket(sock_, bindAddress, GAME_HOST_PORT) != 0) {
        error = net_.lastError();
        if (error != ADDRESS_IN_USE || Clock::now() >= giveUp) {
            ready = false;
        } else {
            std::this_thread::sleep_for(BIND_RETRY);
        }
    }
    if (!ready) {
        // The destructor does not run when a constructor throws, so the socket and the socket
        // layer are released by hand here.
        if (sock_ != platform::INVALID_SOCKET_HANDLE) {
            net_.closeSocket(sock_);
        }
        net_.socketCleanup();
        throw std::runtime_error("scripted host: cannot bind " + address + ":1979, error " +
                                 std::to_string(error));
    }
    if (options.peerAddress != 0) {
        peerKnown_ = true;
        peerAddress_ = options.peerAddress;
        peerPort_ = options.peerPort;
    }
    lastKeys_ = Clock::now();
    nextTick_ = lastKeys_;
    // Started last, because loop() reads the socket, the peer and the times set above as soon as
    // it runs.
    thread_ = std::thread([this] { loop(); });
}

ScriptedHost::~ScriptedHost() {
    stop();
}

// The flag is set under the mutex, but the join happens with it released: loop() needs the mutex
// to see the flag, and holding it here would deadlock. The socket is closed after the join, when
// the thread can no longer use it. Resetting the handle makes a second call, such as the
// destructor's after an explicit stop(), do nothing.
void ScriptedHost::stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    if (sock_ != platform::INVALID_SOCKET_HANDLE) {
        net_.closeSocket(sock_);
        net_.socketCleanup();
        sock_ = platform::INVALID_SOCKET_HANDLE;
    }
}

// The junk byte goes straight to the socket, so it appears neither in sent() nor in the frame
// count and leaves the script where it is.
void ScriptedHost::interrupt() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (peerKnown_ && sock_ != platform::INVALID_SOCKET_HANDLE) {
        const std::uint8_t junk = 0;
        net_.sendTo(sock_, &junk, sizeof junk, peerAddress_, peerPort_);
    }
}

bool ScriptedHost::release() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!peerKnown_ || index_ >= script_.size() || !script_[index_].held) {
        return false;
    }
    // Read before the loop, because the last sendCurrent() advances the script and index_ then
    // names another step. With repeat 3, the third send brings sentOfStep_ to 3 and ends the step.
    const int frames = script_[index_].repeat;
    for (int i = 0; i < frames; ++i) {
        sendCurrent();
    }
    return true;
}

bool ScriptedHost::peer(std::uint32_t& address, std::uint16_t& port) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    address = peerAddress_;
    port = peerPort_;
    return peerKnown_;
}

// Each pass handles one datagram or, when none is waiting, at most one timed frame. The mutex is
// taken in short stretches and is free during the sleep, so the test's calls can get in between.
void ScriptedHost::loop() {
    std::vector<std::uint8_t> buffer(RECEIVE_CAPACITY);
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        if (net_.pollReadable(sock_) > 0) {
            std::uint32_t from = 0;
            std::uint16_t port = 0;
            const long length = net_.receiveFrom(sock_, buffer.data(), buffer.size(), &from, &port);
            if (length >= 0) {
                // The cap keeps takeDatagram() from reading past the buffer, whatever length is
                // reported.
                const std::size_t stored = std::min<std::size_t>(length, buffer.size());
                takeDatagram(buffer.data(), stored, from, port);
            }
            continue;  // take in everything queued before a frame goes out
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            const Clock::time_point now = Clock::now();
            if (peerKnown_ && options_.pace == Pace::RealTime && now >= nextTick_) {
                sendCurrent();
                // Counting from the due time rather than from now keeps the rhythm steady. With a
                // 16 ms interval, a frame due at 100 and sent at 105 is followed by one at 116. If
                // it is sent only at 120, 116 has already passed, so the next is due at 136 and
                // the missed tick is dropped instead of caught up in a burst.
                nextTick_ += std::chrono::milliseconds(options_.frameIntervalMs);
                if (nextTick_ < now) {
                    nextTick_ = now + std::chrono::milliseconds(options_.frameIntervalMs);
                }
            } else if (peerKnown_ && options_.pace == Pace::PerKey && index_ < script_.size() &&
                       script_[index_].idleMs > 0 && !script_[index_].held &&
                       now - lastKeys_ >= std::chrono::milliseconds(script_[index_].idleMs)) {
                sendCurrent();
                // Restarts the idle period, so the next unasked frame waits a full idleMs again
                // rather than going out on the next pass.
                lastKeys_ = now;
            }
        }
        std::this_thread::sleep_for(IDLE_POLL);
    }
}

// Holds the mutex from recording to reply, so a test woken by the notification also finds the
// answer sent and the step change made. Datagrams of the wrong size are recorded for the test but
// change neither the peer nor the ping, and get no answer.
void ScriptedHost::takeDatagram(const std::uint8_t* bytes, std::size_t length, std::uint32_t from,
                                std::uint16_t port) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Received record;
    record.bytes.assign(bytes, bytes + length);
    // Noted before the reply, which may advance the script, so the record names the step the
    // sender was reacting to.
    record.step = index_;
    if (length >= static_cast<std::size_t>(KEYS_PACKET_SIZE)) {
        std::memcpy(&record.keys, bytes, KEYS_PACKET_SIZE);
    } else {
        record.keys.clear();
    }
    received_.push_back(record);
    changed_.notify_all();
    if (!record.valid()) {
        return;
    }

    const bool firstContact = !peerKnown_;
    peerKnown_ = true;
    peerAddress_ = from;
    peerPort_ = port;
    lastPing_ = record.keys.ping;
    lastKeys_ = Clock::now();
    // Works on the script's own packet, so a rewrite shows in the reply below and in later frames
    // of the step. stepDone_ is only ever set here, not cleared, so in real-time pace a later
    // datagram that returns false does not undo a true seen before the next tick.
    if (index_ < script_.size() && script_[index_].respond &&
        script_[index_].respond(record.keys, script_[index_].packet)) {
        stepDone_ = true;
    }
    if (options_.pace == Pace::PerKey) {
        if (index_ >= script_.size() || !script_[index_].held) {
            sendCurrent();
        }
    } else if (firstContact) {
        // In real-time pace the first frame falls due at the moment of contact, not at the tick
        // set when the host was built.
        nextTick_ = lastKeys_;
    }
}

void ScriptedHost::sendCurrent() {
    if (index_ >= script_.size()) {
        return;
    }
    const Step& current = script_[index_];
    // frameCounter_ is the number after the previous frame's.
    const std::uint8_t number =
        current.frameNumber == AUTO
            ? static_cast<std::uint8_t>(frameCounter_ - 1 + current.numberStep)
            : static_cast<std::uint8_t>(current.frameNumber);
    frameCounter_ = static_cast<std::uint8_t>(number + 1);
    // A copy takes the number and ping, so the scripted packet stays as the test or `respond` left
    // it.
    FramePacket packet = current.packet;
    packet.frameNumber = number;
    packet.ping = current.ping == AUTO ? lastPing_ : static_cast<std::uint8_t>(current.ping);

    const void* data = &packet;
    std::size_t length = sizeof packet;
    if (!current.raw.empty() || current.sendRaw) {
        data = current.raw.data();
        length = current.raw.size();
    }
    net_.sendTo(sock_, data, length, peerAddress_, peerPort_);
    // Recorded before advance(), while index_ still names the step that was sent. For raw bytes
    // the length is theirs, but the number and ping are those the packet would have carried.
    sent_.push_back(Sent{index_, length, packet.frameNumber, packet.ping});
    ++sentOfStep_;
    if (current.respond ? stepDone_ : sentOfStep_ >= current.repeat) {
        advance();
    }
}

void ScriptedHost::advance() {
    // With repeatLast the index stays on the last step and its counters start afresh, so it plays
    // again; otherwise the index reaches the script size and sendCurrent() falls silent.
    if (index_ + 1 < script_.size() || !options_.repeatLast) {
        ++index_;
    }
    sentOfStep_ = 0;
    stepDone_ = false;
    changed_.notify_all();
}

std::vector<Received> ScriptedHost::received() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<KeysPacket> ScriptedHost::keys() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<KeysPacket> result;
    for (const Received& r : received_) {
        if (r.valid()) {
            result.push_back(r.keys);
        }
    }
    return result;
}

std::vector<Sent> ScriptedHost::sent() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

std::size_t ScriptedHost::step() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return index_;
}

bool ScriptedHost::waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts datagrams of every size, not just valid key datagrams.
    return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

bool ScriptedHost::waitForStep(std::size_t index, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Compares with >= because the script may pass through several steps before the waiting thread
    // gets the mutex.
    return changed_.wait_for(lock, timeout, [&] { return index_ >= index; });
}

bool ScriptedHost::waitForKeysInStep(std::size_t index, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        // Searches the whole record, so a datagram that came before this call satisfies the wait
        // at once.
        return std::any_of(received_.begin(), received_.end(),
                           [&](const Received& r) { return r.valid() && r.step == index; });
    });
}

namespace screens {

namespace {

const int SCORE_X = 100;
const int SCORE_Y = 876;
const int LIVES_X = 160;
const int LIVES_Y = 852;
const int SHIP_SCALE = 14;
const int PLAYER2_X = 768;
const int PARK_XY = 508;
const int TEXT_SCALE = 1;
const int INITIALS_X = 400;
const int INITIALS_Y = 228;
const int INITIALS_SCALE = 2;
const int SETTLE_OPCODE = 7;  // the zero-length settle vector after a text positioning
const int TABLE_OPCODE = 4;   // settle vector and dot of a table row
const int DOT_BRIGHTNESS = 4;
const int LINE_BRIGHTNESS = 12;
const int SHIP_VECTOR_OPCODE = 6;
const int PLAYER2_SETTLE_OPCODE = 5;
const int UNDERLINE_BRIGHTNESS = 7;

void settleText(DisplayListWriter& list) {
    list.longVector(SETTLE_OPCODE, 0, 0, 0);
}

// A blank initial during entry is an underline, not a character.
void underline(DisplayListWriter& list) {
    list.shortVector(1, 2, 0, UNDERLINE_BRIGHTNESS);
    list.shortVector(1, 1, 0, 0);
}

}  // namespace

// The picture data is the game's own, so its numbers stay as they are.
void ship(DisplayListWriter& list, int x, int y) {
    list.position(x, y, SHIP_SCALE);
    list.settle(SHIP_SCALE);
    list.shortVector(2, -3, -2, 0);
    list.shortVector(3, 0, 2, LINE_BRIGHTNESS);
    list.shortVector(3, -1, 1, 11);
    list.longVector(SHIP_VECTOR_OPCODE, 768, -256, LINE_BRIGHTNESS);
    list.longVector(SHIP_VECTOR_OPCODE, -768, -256, LINE_BRIGHTNESS);
    list.shortVector(3, 1, 1, 11);
}

// Finishes the list with a halt, so a screen has to draw everything else first.
void statusBlock(DisplayListWriter& list, std::uint32_t score, int lives) {
    list.call(vrom::COPYRIGHT);
    list.position(SCORE_X, SCORE_Y, TEXT_SCALE);
    settleText(list);
    list.scoreDigits(score);
    // With no reserve ships the positioning is left out too, not just the icons.
    if (lives > 0) {
        list.position(LIVES_X, LIVES_Y, SHIP_SCALE);
        for (int i = 0; i < lives; ++i) {
            list.call(vrom::SHIP_ICON);
        }
    }
    list.position(PLAYER2_X, SCORE_Y, TEXT_SCALE);
    list.longVector(PLAYER2_SETTLE_OPCODE, 0, 0, 0);
    list.position(PARK_XY, PARK_XY, TEXT_SCALE);
    list.halt();
}

DisplayListWriter standby(std::uint16_t jumpWord) {
    DisplayListWriter list(jumpWord);
    list.message(400, 792, "STARTKNOEPFE DRUECKEN ");
    statusBlock(list, 0, 0);
    return list;
}

DisplayListWriter prepare(std::uint16_t jumpWord) {
    DisplayListWriter list(jumpWord);
    list.message(400, 728, "SPIELER 1");
    statusBlock(list, 0, 3);
    return list;
}

DisplayListWriter playing(int shipX, int shipY, const std::vector<Asteroid>& asteroids,
                          std::uint32_t score, int lives, std::uint16_t jumpWord) {
    DisplayListWriter list(jumpWord);
    ship(list, shipX, shipY);
    int shape = 0;
    for (const Asteroid& a : asteroids) {
        list.position(a.x, a.y, a.scale);
        list.settle(a.scale);
        list.call(vrom::ASTEROID[shape]);
        // Shapes go by place in the list, in turn: the fifth asteroid has the shape of the first.
        shape = (shape + 1) % 4;
    }
    statusBlock(list, score, lives);
    return list;
}

DisplayListWriter gameOver(std::uint32_t score) {
    DisplayListWriter list;
    list.message(400, 628, "SPIELENDE ");
    statusBlock(list, score, 0);
    return list;
}

DisplayListWriter letterEntry(const std::string& initials, std::uint32_t score) {
    DisplayListWriter list;
    list.message(48, 680, "IHR ERGEBNIS IST EINES DER ZEHN BESTEN");
    list.message(48, 648, "BITTE GEBEN SIE IHRE INITIALEN EIN");
    list.message(48, 616, "ZUR BUCHSTABENWAHL ROTATE DRUECKEN");
    list.message(48, 584, "WENN BUCHSTABE OK HYPERSPACE DRUECKEN");
    list.position(INITIALS_X, INITIALS_Y, INITIALS_SCALE);
    settleText(list);
    for (const char c : initials) {
        if (c == ' ') {
            underline(list);
        } else {
            list.call(vrom::characterTarget(c));
        }
    }
    statusBlock(list, score, 0);
    return list;
}

DisplayListWriter table(std::uint32_t score, const std::string& initials) {
    DisplayListWriter list;
    list.message(400, 728, "HOECHSTERGEBNIS");
    list.position(380, 668, TEXT_SCALE);
    list.longVector(TABLE_OPCODE, 0, 0, 0);
    list.text(" 1");
    list.longVector(TABLE_OPCODE, 0, 0, DOT_BRIGHTNESS);
    list.text(" ");
    list.scoreDigits(score);
    list.text(" ");
    list.text(initials.c_str());
    statusBlock(list, 0, 0);
    return list;
}

}  // namespace screens

namespace {

// Steps through a ring of 27: blank, A to Z, then blank again. previousLetter() is its exact
// inverse.
char nextLetter(char c) {
    if (c == ' ') {
        return 'A';
    }
    return c == 'Z' ? ' ' : static_cast<char>(c + 1);
}

char previousLetter(char c) {
    if (c == ' ') {
        return 'Z';
    }
    return c == 'A' ? ' ' : static_cast<char>(c - 1);
}

const int INITIALS = 3;

}  // namespace

Step LetterEntry::step(int idleMs) {
    Step s;
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        screens::letterEntry(state_->initials, score_).copyTo(s.packet);
    }
    s.idleMs = idleMs;
    // The callback holds a share of the state, not a pointer to this object, so the copies of the
    // step in a script and accepted() see the same letters, and the state lives as long as any of
    // them.
    const std::shared_ptr<State> state = state_;
    const std::uint32_t score = score_;
    s.respond = [state, score](const KeysPacket& keys, FramePacket& packet) {
        const std::lock_guard<std::mutex> lock(state->mutex);
        // Once all positions are accepted, a further datagram must not index past the third
        // letter; it just reports the step done again.
        if (state->position >= INITIALS) {
            return true;
        }
        char& letter = state->initials[state->position];
        if (keys.left()) {
            letter = nextLetter(letter);
        } else if (keys.right()) {
            letter = previousLetter(letter);
        }
        // Checked after the rotation, so a datagram with both keys accepts the letter just
        // reached. From "A  ", rotate left gives "B  ", and hyperspace then moves to position 1
        // and shows "BA ".
        if (keys.hyperspace()) {
            ++state->position;
            if (state->position < INITIALS) {
                state->initials[state->position] = 'A';
            }
        }
        // Redrawn after the change, so the reply to this datagram already shows it, including the
        // frame that ends the step.
        screens::letterEntry(state->initials, score).copyTo(packet);
        return state->position >= INITIALS;
    };
    return s;
}

std::string LetterEntry::accepted() const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    // Leaves out the letter still being chosen: "BA " at position 1 gives "B".
    return state_->initials.substr(0, state_->position);
}

}  // namespace testhost
