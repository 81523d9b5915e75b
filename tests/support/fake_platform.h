// Test doubles for the platform seam: a clock moved by hand, a sleep that only records,
// a socket call made to fail with a chosen error code, and a console that records output.
// Each double installs its entries into platform::api() when constructed and restores the
// whole table when destroyed, so destroy them in reverse order of construction (nest them
// in one scope). At most one FakeClock, RecordingSleep and FakeConsole may exist at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fake {

// A monotonic clock that only moves when the test says so. It counts microseconds at a
// frequency of 1000000, the same as the POSIX layer, because GetTimer reads the frequency
// only once per process. GetTimer() then returns nowMs() truncated to 32 bits.
class FakeClock {
public:
    explicit FakeClock(std::uint64_t startMs = 0);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void advanceMs(std::uint64_t milliseconds) { micros_ += milliseconds * MICROS_PER_MS; }
    void advanceUs(std::uint64_t microseconds) { micros_ += microseconds; }
    void setMs(std::uint64_t milliseconds) { micros_ = milliseconds * MICROS_PER_MS; }
    std::uint64_t nowMs() const { return micros_ / MICROS_PER_MS; }

    static constexpr std::uint64_t FREQUENCY = 1000000;
    static constexpr std::uint64_t MICROS_PER_MS = 1000;

private:
    platform::ScopedApi restore_;
    std::atomic<std::uint64_t> micros_;
};

// Replaces sleepMs: records each requested duration instead of blocking. When given a
// clock, each sleep also advances that clock by the requested milliseconds, so code that
// paces itself by GetTimer sees the time pass. Safe to call from several threads.
class RecordingSleep {
public:
    explicit RecordingSleep(FakeClock* advance = nullptr);
    ~RecordingSleep();
    RecordingSleep(const RecordingSleep&) = delete;
    RecordingSleep& operator=(const RecordingSleep&) = delete;

    // The requested durations, in call order.
    std::vector<std::uint32_t> calls() const;
    void reset();

private:
    friend struct RecordingSleepAccess;
    platform::ScopedApi restore_;
    FakeClock* clock_;
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> calls_;
};

// The socket calls that FailingSocketCall can make fail.
enum class SocketCall {
    None,            // nothing fails: only the log is kept
    Startup,         // socketStartup returns 1
    Socket,          // udpSocket returns INVALID_SOCKET_HANDLE
    SetNonBlocking,  // setNonBlocking returns -1
    Bind,            // bindSocket returns -1
    WaitReadable,    // waitReadable returns -1
    PollReadable,    // pollReadable returns -1
    ReceiveFrom,     // receiveFrom returns -1
    SendTo,          // sendTo returns -1
};

// Makes one socket call fail; every other entry stays as it was (normally the real one).
// After the failing call, lastError() returns the chosen code until another call of the
// chosen kind succeeds. `afterCalls` lets that many calls of the chosen kind succeed first.
// events() logs, in order, the set-up and tear-down calls ("startup", "socket",
// "nonblocking", "bind", "close", "cleanup") and each failed call as its name followed by
// " failed" ("startup", "socket", "nonblocking", "bind", "wait", "poll", "recvfrom",
// "sendto"), e.g. {"startup", "socket", "nonblocking", "bind failed", "close", "cleanup"}.
class FailingSocketCall {
public:
    FailingSocketCall(SocketCall call, int errorCode, int afterCalls = 0);
    ~FailingSocketCall();
    FailingSocketCall(const FailingSocketCall&) = delete;
    FailingSocketCall& operator=(const FailingSocketCall&) = delete;

    std::vector<std::string> events() const;
    int failures() const { return failures_; }

private:
    friend struct FailingSocketCallAccess;
    platform::ScopedApi restore_;
    platform::Api real_;
    SocketCall call_;
    int errorCode_;
    int passesLeft_;
    int failures_ = 0;
    bool failedLast_ = false;
    std::vector<std::string> events_;
};

// Replaces the console entries: pretends to be a console of the given size and records
// every operation as text in output(): "[clear N 0xAA]" for a fill of N cells, "[at C,L]"
// for a cursor move, "[attr 0xNN]" for an attribute, and written text as it is.
class FakeConsole {
public:
    FakeConsole(int width, int height, std::uint16_t attribute = 0x07);
    ~FakeConsole();
    FakeConsole(const FakeConsole&) = delete;
    FakeConsole& operator=(const FakeConsole&) = delete;

    const std::string& output() const { return output_; }
    void reset() { output_.clear(); }
    int clears() const { return clears_; }  // consoleFill calls
    std::uint16_t attribute() const { return attribute_; }

private:
    friend struct FakeConsoleAccess;
    platform::ScopedApi restore_;
    int width_;
    int height_;
    std::uint16_t attribute_;
    int clears_ = 0;
    std::string output_;
};

}  // namespace fake
