// Test doubles for the platform seam; see fake_platform.h.
#include "fake_platform.h"

#include <cstdio>

namespace fake {

namespace {
// Swaps entries of platform::api() for functions that record, simulate or refuse a call. The
// installed functions carry no object of their own, so a constructor leaves its instance in one of
// these non-owning pointers and the functions find their state through it. The clock, sleep and
// console entries answer by themselves, while the socket entries forward to a copy of the table
// taken before they were installed, unless the call is the one chosen to fail.
FakeClock* activeClock = nullptr;
RecordingSleep* activeSleep = nullptr;
FailingSocketCall* activeFailure = nullptr;
FakeConsole* activeConsole = nullptr;
}  // namespace

// ---- FakeClock

FakeClock::FakeClock(std::uint64_t startMs) : micros_(startMs * MICROS_PER_MS) {
    // Set before the entries are installed, because the counter lambda captures nothing and
    // dereferences this pointer on its first call.
    activeClock = this;
    platform::api().performanceCounter = []() -> std::uint64_t {
        return activeClock->micros_.load();
    };
    platform::api().performanceFrequency = []() -> std::uint64_t { return FREQUENCY; };
}

// The body runs before the member restore_ is destroyed, so for a moment the table still holds the
// lambda while the pointer is null. No other thread may read the clock by then.
FakeClock::~FakeClock() {
    activeClock = nullptr;
}

// ---- RecordingSleep

struct RecordingSleepAccess {
    // Must be a member of this struct, outside the unnamed namespace: the header befriends
    // fake::RecordingSleepAccess, which opens the private fields to it.
    static void sleep(std::uint32_t milliseconds) {
        RecordingSleep& self = *activeSleep;
        {
            // The lock covers only the list. It is released before the clock moves, which needs no
            // lock because its counter is atomic.
            const std::lock_guard<std::mutex> lock(self.mutex_);
            self.calls_.push_back(milliseconds);
        }
        // Without a clock the sleep returns at once and no time passes. With one, sleepMs(20)
        // moves nowMs() on by 20.
        if (self.clock_ != nullptr) {
            self.clock_->advanceMs(milliseconds);
        }
    }
};

RecordingSleep::RecordingSleep(FakeClock* advance) : clock_(advance) {
    activeSleep = this;
    platform::api().sleepMs = &RecordingSleepAccess::sleep;
}

RecordingSleep::~RecordingSleep() {
    activeSleep = nullptr;
}

// Returns a copy made under the lock, so the caller can go through it while other threads go on
// sleeping.
std::vector<std::uint32_t> RecordingSleep::calls() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void RecordingSleep::reset() {
    const std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

// ---- FailingSocketCall

struct FailingSocketCallAccess {
    // True when this call of the chosen kind is to fail; logs the failure.
    // True when this call is to fail. Logs it when it fails or when `logged` is set.
    static bool shouldFail(SocketCall call, const char* name, bool logged = false) {
        // Runs before the real call is made. A logged name therefore means that the call was let
        // through, not that the real one succeeded, and failures_ counts only the failures made
        // here.
        FailingSocketCall& self = *activeFailure;
        bool fails = false;
        if (call == self.call_) {
            // With afterCalls = 2 the first two calls of the kind take the count from 2 to 0 and
            // pass; the third fails. The count is not refilled, so later calls of that kind fail
            // too.
            if (self.passesLeft_ > 0) {
                --self.passesLeft_;
            } else {
                fails = true;
            }
            // Updated only by calls of the chosen kind. A close or another call in between leaves
            // it alone, so lastError() still gives the chosen code afterwards. SocketCall::None
            // matches no wrapper, so it stays false.
            self.failedLast_ = fails;
        }
        if (fails) {
            ++self.failures_;
            self.events_.push_back(std::string(name) + " failed");
        } else if (logged) {
            self.events_.push_back(name);
        }
        return fails;
    }
    // The table as it was when the double was built. Going through platform::api() here would call
    // these wrappers again without end.
    static const platform::Api& real() { return activeFailure->real_; }

    static int startup() {
        return shouldFail(SocketCall::Startup, "startup", true) ? 1 : real().socketStartup();
    }
    // On a made failure the real call is skipped, so no socket is opened that somebody would have
    // to close.
    static platform::SocketHandle socket() {
        return shouldFail(SocketCall::Socket, "socket", true) ? platform::INVALID_SOCKET_HANDLE
                                                              : real().udpSocket();
    }
    static int nonBlocking(platform::SocketHandle sock) {
        return shouldFail(SocketCall::SetNonBlocking, "nonblocking", true)
                   ? -1
                   : real().setNonBlocking(sock);
    }
    static int bind(platform::SocketHandle sock, std::uint32_t address, std::uint16_t port) {
        return shouldFail(SocketCall::Bind, "bind", true) ? -1
                                                          : real().bindSocket(sock, address, port);
    }
    // This and the three wrappers below leave `logged` false: they enter the log only when they
    // fail, which keeps repeated traffic calls out of the expected sequence.
    static int wait(platform::SocketHandle sock) {
        return shouldFail(SocketCall::WaitReadable, "wait") ? -1 : real().waitReadable(sock);
    }
    static int poll(platform::SocketHandle sock) {
        return shouldFail(SocketCall::PollReadable, "poll") ? -1 : real().pollReadable(sock);
    }
    static long receive(platform::SocketHandle sock, void* buffer, std::size_t capacity,
                        std::uint32_t* fromAddress, std::uint16_t* fromPort) {
        return shouldFail(SocketCall::ReceiveFrom, "recvfrom")
                   ? -1
                   : real().receiveFrom(sock, buffer, capacity, fromAddress, fromPort);
    }
    static long send(platform::SocketHandle sock, const void* data, std::size_t length,
                     std::uint32_t toAddress, std::uint16_t toPort) {
        return shouldFail(SocketCall::SendTo, "sendto")
                   ? -1
                   : real().sendTo(sock, data, length, toAddress, toPort);
    }
    // Falls back to the real error code until a failure has been made, so genuine errors of
    // forwarded calls stay visible.
    static int lastError() {
        return activeFailure->failedLast_ ? activeFailure->errorCode_ : real().lastError();
    }
    // Logged and then forwarded whatever the chosen kind, so real sockets are still released after
    // a made failure.
    static void close(platform::SocketHandle sock) {
        activeFailure->events_.push_back("close");
        real().closeSocket(sock);
    }
    static void cleanup() {
        activeFailure->events_.push_back("cleanup");
        real().socketCleanup();
    }
};

// real_ is copied in the initializer list, before the body overwrites the entries. Copying it
// later would make the wrappers forward to themselves.
FailingSocketCall::FailingSocketCall(SocketCall call, int errorCode, int afterCalls)
    : real_(platform::api()), call_(call), errorCode_(errorCode), passesLeft_(afterCalls) {
    activeFailure = this;
    platform::Api& api = platform::api();
    api.socketStartup = &FailingSocketCallAccess::startup;
    api.udpSocket = &FailingSocketCallAccess::socket;
    api.setNonBlocking = &FailingSocketCallAccess::nonBlocking;
    api.bindSocket = &FailingSocketCallAccess::bind;
    api.waitReadable = &FailingSocketCallAccess::wait;
    api.pollReadable = &FailingSocketCallAccess::poll;
    api.receiveFrom = &FailingSocketCallAccess::receive;
    api.sendTo = &FailingSocketCallAccess::send;
    api.lastError = &FailingSocketCallAccess::lastError;
    api.closeSocket = &FailingSocketCallAccess::close;
    api.socketCleanup = &FailingSocketCallAccess::cleanup;
}

FailingSocketCall::~FailingSocketCall() {
    activeFailure = nullptr;
}

std::vector<std::string> FailingSocketCall::events() const {
    return events_;
}

// ---- FakeConsole

struct FakeConsoleAccess {
    // Reports the current attribute, including one set through setAttribute, so code that saves
    // and later restores the colour gets back what it set.
    static bool bufferInfo(int* width, int* height, std::uint16_t* attribute) {
        const FakeConsole& self = *activeConsole;
        *width = self.width_;
        *height = self.height_;
        *attribute = self.attribute_;
        return true;
    }
    static void fill(int cells, std::uint16_t attribute) {
        char text[64];
        // At least two hex digits: 80 cells with attribute 7 give "[clear 80 0x07]". The fill
        // leaves the console's current attribute as it was.
        std::snprintf(text, sizeof text, "[clear %d 0x%02X]", cells, attribute);
        activeConsole->output_ += text;
        ++activeConsole->clears_;
    }
    static bool setCursor(int column, int line) {
        FakeConsole& self = *activeConsole;
        // Positions count from 0: at width 80 column 79 is accepted, while column 80 is logged as
        // "[refused 80,0]" and returns false. Refused moves stay in the output, so a test can see
        // them.
        const bool inside = column >= 0 && line >= 0 && column < self.width_ && line < self.height_;
        char text[64];
        std::snprintf(text, sizeof text, inside ? "[at %d,%d]" : "[refused %d,%d]", column, line);
        self.output_ += text;
        return inside;
    }
    static void setAttribute(std::uint16_t attribute) {
        char text[32];
        std::snprintf(text, sizeof text, "[attr 0x%02X]", attribute);
        activeConsole->output_ += text;
        activeConsole->attribute_ = attribute;
    }
    // Takes exactly `length` bytes, so the text needs no terminating zero and may contain one.
    static void write(const char* text, std::size_t length) {
        activeConsole->output_.append(text, length);
    }
};

FakeConsole::FakeConsole(int width, int height, std::uint16_t attribute)
    : width_(width), height_(height), attribute_(attribute) {
    activeConsole = this;
    platform::Api& api = platform::api();
    api.consoleBufferInfo = &FakeConsoleAccess::bufferInfo;
    api.consoleFill = &FakeConsoleAccess::fill;
    api.consoleSetCursor = &FakeConsoleAccess::setCursor;
    api.consoleSetAttribute = &FakeConsoleAccess::setAttribute;
    api.consoleWriteText = &FakeConsoleAccess::write;
}

FakeConsole::~FakeConsole() {
    activeConsole = nullptr;
}

}  // namespace fake
