// The platform layer itself: address parsing, error codes of the socket calls, the counter,
// silence on a pipe, and per form the console's escape sequences on a terminal (POSIX) and
// the debug log's place.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "game.h"
#include "platform/platform.h"
#include "stdout_capture.h"
#include "test_loopback.h"

namespace {

const platform::Api& native = platform::nativeApi();

// The codes each form reports: errno values on POSIX, Winsock codes on Windows. A datagram
// that does not fit is reported with its full length on POSIX; Winsock does not tell it, so
// that form reports one byte more than the buffer holds.
#ifdef _WIN32
const int CODE_MESSAGE_TOO_LONG = 10040;  // WSAEMSGSIZE
const int CODE_ADDRESS_IN_USE = 10048;    // WSAEADDRINUSE
long tooLongResult(std::size_t capacity, std::size_t) {
    return static_cast<long>(capacity) + 1;
}
#else
const int CODE_MESSAGE_TOO_LONG = EMSGSIZE;
const int CODE_ADDRESS_IN_USE = EADDRINUSE;
long tooLongResult(std::size_t, std::size_t length) {
    return static_cast<long>(length);
}
#endif

std::uint32_t address(const char* text) {
    return native.parseAddress(text);
}

// Addresses are in network byte order: the first octet is the first byte in memory.
std::vector<int> octets(std::uint32_t networkOrder) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&networkOrder);
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

TEST(PlatformAddress, ParsesDottedDecimalAndRefusesTheRest) {
    EXPECT_EQ(octets(address("127.0.0.20")), (std::vector<int>{127, 0, 0, 20}));
    EXPECT_EQ(octets(address("10.1.2.3")), (std::vector<int>{10, 1, 2, 3}));
    for (const char* bad : {"255.255.255.255", "localhost", "", "1.2.3.4.5", "300.1.1.1"}) {
        EXPECT_EQ(address(bad), platform::ADDRESS_NONE) << bad;
    }
}

// A datagram socket bound to an address of its own, closed at the end of the test, with a
// start-up of the socket layer of its own (Winsock needs one before any socket call).
class BoundSocket {
public:
    explicit BoundSocket(const char* at, std::uint16_t port = 0)
        : started(native.socketStartup() == 0), sock(native.udpSocket()) {
        EXPECT_TRUE(started);
        EXPECT_NE(sock, platform::INVALID_SOCKET_HANDLE);
        EXPECT_EQ(native.bindSocket(sock, address(at), port), 0);
    }
    ~BoundSocket() {
        native.closeSocket(sock);
        if (started) {
            native.socketCleanup();
        }
    }

    const bool started;
    platform::SocketHandle sock;
};

TEST(PlatformSocket, ReportsWouldBlockTooLongAndClearsTheCodeAfterAGoodReceive) {
    const std::uint16_t port = 1979;
    BoundSocket receiver(testnet::loopback("127.0.0.20"), port);
    BoundSocket sender(testnet::loopback("127.0.0.21"));
    ASSERT_EQ(native.setNonBlocking(receiver.sock), 0);
    char buffer[16];

    EXPECT_EQ(native.pollReadable(receiver.sock), 0);
    EXPECT_EQ(native.receiveFrom(receiver.sock, buffer, sizeof buffer, nullptr, nullptr), -1);
    EXPECT_EQ(native.lastError(), platform::ERROR_WOULD_BLOCK);

    const std::string tooLong(40, 'x');
    ASSERT_EQ(native.sendTo(sender.sock, tooLong.data(), tooLong.size(),
                            address(testnet::loopback("127.0.0.20")), port),
              40);
    EXPECT_EQ(native.pollReadable(receiver.sock), 1);
    std::uint32_t from = 0;
    std::uint16_t fromPort = 0;
    EXPECT_EQ(native.receiveFrom(receiver.sock, buffer, sizeof buffer, &from, &fromPort),
              tooLongResult(sizeof buffer, tooLong.size()));
    EXPECT_EQ(native.lastError(), CODE_MESSAGE_TOO_LONG);
    EXPECT_EQ(from, address(testnet::loopback("127.0.0.21")));
    EXPECT_NE(fromPort, 0);

    ASSERT_EQ(native.sendTo(sender.sock, "abc", 3, address(testnet::loopback("127.0.0.20")), port),
              3);
    EXPECT_EQ(native.receiveFrom(receiver.sock, buffer, sizeof buffer, nullptr, nullptr), 3);
    EXPECT_EQ(native.lastError(), 0);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(PlatformSocket, BindToATakenPortFailsWithItsCode) {
    BoundSocket first(testnet::loopback("127.0.0.22"), 1979);
    const platform::SocketHandle second = native.udpSocket();
    EXPECT_EQ(native.bindSocket(second, address(testnet::loopback("127.0.0.22")), 1979), -1);
    EXPECT_EQ(native.lastError(), CODE_ADDRESS_IN_USE);
    native.closeSocket(second);
}

// A key datagram to a host that is not listening yet must not break the wait for its frames
// (Winsock would report the ICMP answer to the send as a failed receive).
TEST(PlatformSocket, ASendToAClosedPortDoesNotFailTheNextReceive) {
    BoundSocket bot(testnet::loopback("127.0.0.23"));
    ASSERT_EQ(native.setNonBlocking(bot.sock), 0);
    ASSERT_EQ(native.sendTo(bot.sock, "keys", 4, address(testnet::loopback("127.0.0.24")), 1979),
              4);
    native.sleepMs(50);
    char buffer[16];
    EXPECT_EQ(native.pollReadable(bot.sock), 0);
    EXPECT_EQ(native.receiveFrom(bot.sock, buffer, sizeof buffer, nullptr, nullptr), -1);
    EXPECT_EQ(native.lastError(), platform::ERROR_WOULD_BLOCK);
}

TEST(PlatformClock, CountsTimeAndSleepLetsTimePass) {
#ifndef _WIN32
    EXPECT_EQ(native.performanceFrequency(), 1000000u) << "POSIX counts microseconds";
#endif
    const std::uint64_t frequency = native.performanceFrequency();
    ASSERT_GE(frequency, 1000u);
    const std::uint64_t before = native.performanceCounter();
    native.sleepMs(20);
    const std::uint64_t after = native.performanceCounter();
    const std::uint64_t elapsedUs = (after - before) * 1000 / (frequency / 1000);
    // A Windows sleep may wake up to a timer tick early.
    EXPECT_GE(elapsedUs, 19000u);
    EXPECT_LT(elapsedUs, 2000000u);
}

TEST(GameClock, MillisecondsFromTheCounterCutTo32Bits) {
    fake::FakeClock clock;
    const std::uint64_t WRAP_MS = std::uint64_t(1) << 32;
    const struct {
        std::uint64_t micros;
        std::uint32_t millis;
    } cases[] = {
        {0, 0},
        {999, 0},
        {1000, 1},
        {123456789, 123456},
        {(WRAP_MS + 5) * 1000, 5},  // the 32-bit reading wraps
        // counter * 1000 wraps modulo 2^64 before the division: to 5000000384 here
        {UINT64_MAX / 1000 + 5000001, 5000},
    };
    for (const auto& c : cases) {
        clock.setMs(0);
        clock.advanceUs(c.micros);
        EXPECT_EQ(GetTimer(), c.millis) << c.micros;
    }
    // Differences of two readings stay right across the wrap.
    clock.setMs(WRAP_MS - 3);
    const std::uint32_t before = GetTimer();
    clock.advanceMs(10);
    EXPECT_EQ(GetTimer() - before, 10u);
}

TEST(GameClock, SleepGoesThroughTheSeamAndCanMoveTheFakeClock) {
    fake::FakeClock clock(500);
    {
        fake::RecordingSleep sleep;
        Sleep(50);
        Sleep(0);
        EXPECT_EQ(sleep.calls(), (std::vector<std::uint32_t>{50, 0}));
        EXPECT_EQ(GetTimer(), 500u) << "a plain recording sleep leaves the clock";
    }
    fake::RecordingSleep sleep(&clock);
    Sleep(8);
    Sleep(3);
    EXPECT_EQ(GetTimer(), 511u);
    sleep.reset();
    EXPECT_TRUE(sleep.calls().empty());
}

#ifndef _WIN32
TEST(PlatformConsole, TerminalGetsAnsiSequences) {
    fake::StdoutCapture terminal(fake::StdoutCapture::Kind::Terminal, 100, 40);
    int width = 0;
    int height = 0;
    std::uint16_t attribute = 0;
    ASSERT_TRUE(native.consoleBufferInfo(&width, &height, &attribute));
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 40);

    // Attribute bits: blue 1, green 2, red 4, intensity 8; background shifted by 4.
    const struct {
        std::uint16_t attribute;
        const char* sequence;
    } colours[] = {
        {0x07, "\x1b[0;37;40m"},  {0x0F, "\x1b[0;97;40m"}, {0x0C, "\x1b[0;91;40m"},
        {0x0A, "\x1b[0;92;40m"},  {0x09, "\x1b[0;94;40m"}, {0x0E, "\x1b[0;93;40m"},
        {0x0D, "\x1b[0;95;40m"},  {0x0B, "\x1b[0;96;40m"}, {0x80, "\x1b[0;30;100m"},
        {0xF8, "\x1b[0;90;107m"}, {0x14, "\x1b[0;31;44m"}, {0x61, "\x1b[0;34;43m"},
    };
    for (const auto& colour : colours) {
        native.consoleSetAttribute(colour.attribute);
        EXPECT_EQ(terminal.take(), colour.sequence) << std::hex << colour.attribute;
    }
    ASSERT_TRUE(native.consoleBufferInfo(&width, &height, &attribute));
    EXPECT_EQ(attribute, 0x61) << "the last attribute set is the current one";

    // The API counts from 0, ANSI from 1; positions outside the screen are refused.
    EXPECT_TRUE(native.consoleSetCursor(0, 0));
    EXPECT_TRUE(native.consoleSetCursor(99, 39));
    EXPECT_EQ(terminal.take(), "\x1b[1;1H\x1b[40;100H");
    EXPECT_FALSE(native.consoleSetCursor(100, 0));
    EXPECT_FALSE(native.consoleSetCursor(0, 40));
    EXPECT_FALSE(native.consoleSetCursor(-1, 0));
    EXPECT_EQ(terminal.take(), "");

    native.consoleWriteText("Hallo\r\nxyz", 8);
    EXPECT_EQ(terminal.take(), "Hallo\r\nx");

    // A fill keeps the cursor and the current colour: save, home, fill colour, erase,
    // current colour, restore. A fill short of the screen writes blanks instead.
    native.consoleSetAttribute(0x0A);
    terminal.take();
    native.consoleFill(4000, 0x1F);
    EXPECT_EQ(terminal.take(),
              "\x1b"
              "7\x1b[H\x1b[0;97;44m\x1b[2J\x1b[0;92;40m\x1b"
              "8");
    native.consoleFill(3, 0x0A);
    EXPECT_EQ(terminal.take(),
              "\x1b"
              "7\x1b[H\x1b[0;92;40m   \x1b[0;92;40m\x1b"
              "8");
}

TEST(PlatformConsole, TerminalWithoutASizeCountsAsEightyByTwentyFour) {
    fake::StdoutCapture terminal(fake::StdoutCapture::Kind::Terminal, 0, 0);
    int width = 0;
    int height = 0;
    std::uint16_t attribute = 0;
    ASSERT_TRUE(native.consoleBufferInfo(&width, &height, &attribute));
    EXPECT_EQ(width, 80);
    EXPECT_EQ(height, 24);
}
#endif

TEST(PlatformConsole, PipeGetsNothing) {
    fake::StdoutCapture pipe(fake::StdoutCapture::Kind::Pipe);
    int width = -1;
    int height = -1;
    std::uint16_t attribute = 0;
    EXPECT_FALSE(native.consoleBufferInfo(&width, &height, &attribute));
    native.consoleSetAttribute(0x0C);
    EXPECT_FALSE(native.consoleSetCursor(0, 0));
    native.consoleFill(100, 0x0F);
    native.consoleWriteText("text", 4);
    native.debugOutput("debug text");
    EXPECT_EQ(pipe.take(), "");
}

#ifdef _WIN32
TEST(PlatformDebugLog, LivesAtTheRootOfDriveC) {
    EXPECT_STREQ(native.debugLogPath(), "C:\\bot.outfile.txt");
}
#else
// Sets or removes HOME for the test and puts the old value back.
class HomeVariable {
public:
    explicit HomeVariable(const char* value) {
        const char* old = std::getenv("HOME");
        hadHome_ = old != nullptr;
        if (hadHome_) {
            saved_ = old;
        }
        if (value != nullptr) {
            setenv("HOME", value, 1);
        } else {
            unsetenv("HOME");
        }
    }
    ~HomeVariable() {
        if (hadHome_) {
            setenv("HOME", saved_.c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }

private:
    bool hadHome_ = false;
    std::string saved_;
};

TEST(PlatformDebugLog, LivesInHomeOrElseInTheCurrentDirectory) {
    {
        const HomeVariable home("/home/tester");
        EXPECT_STREQ(native.debugLogPath(), "/home/tester/bot.outfile.txt");
    }
    {
        const HomeVariable home(nullptr);
        EXPECT_STREQ(native.debugLogPath(), "bot.outfile.txt");
    }
    {
        const HomeVariable home("");
        EXPECT_STREQ(native.debugLogPath(), "bot.outfile.txt");
    }
}
#endif

TEST(PlatformApi, ScopedApiRestoresTheTable) {
    {
        const platform::ScopedApi restore;
        platform::api().sleepMs = [](std::uint32_t) {};
        EXPECT_NE(platform::api().sleepMs, native.sleepMs);
    }
    EXPECT_EQ(platform::api().sleepMs, native.sleepMs);
}

}  // namespace
