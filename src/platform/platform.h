// The bot's one seam to the operating system: datagram sockets, the clock, sleeping,
// the console and the debugger channel. Every call goes through a table of plain
// function pointers, so a test can swap single entries (a failing socket call, a clock
// it moves by hand, a sleep that only records) and restore the table afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using SocketHandle = std::intptr_t;
constexpr SocketHandle INVALID_SOCKET_HANDLE = -1;

// An IPv4 address as the socket layer holds it: network byte order.
constexpr std::uint32_t ADDRESS_NONE = 0xFFFFFFFFu;

// Error code of a non-blocking call that would have had to wait. On POSIX the layer
// reports EAGAIN/EWOULDBLOCK under this code, so callers test one value everywhere.
constexpr int ERROR_WOULD_BLOCK = 10035;

struct Api {
    // Socket layer start-up and clean-up. 0 means success.
    int (*socketStartup)();
    void (*socketCleanup)();

    // Dotted-decimal IPv4 text to a network-order address; ADDRESS_NONE when invalid.
    std::uint32_t (*parseAddress)(const char* text);

    // A UDP/IPv4 socket, INVALID_SOCKET_HANDLE on failure. An ICMP "port unreachable"
    // for one of its sends is never reported as a failed receive.
    SocketHandle (*udpSocket)();
    // Non-blocking mode; 0 on success.
    int (*setNonBlocking)(SocketHandle sock);
    // Bind to the given network-order address and host-order port (0: any); 0 on success.
    int (*bindSocket)(SocketHandle sock, std::uint32_t address, std::uint16_t port);
    void (*closeSocket)(SocketHandle sock);

    // Wait without time limit until the socket is readable or reports an exceptional
    // condition. Returns the number of ready sockets, or -1.
    int (*waitReadable)(SocketHandle sock);
    // Zero-timeout poll: 1 when a datagram waits, 0 when none, -1 on failure.
    int (*pollReadable)(SocketHandle sock);

    // Receive one datagram into buffer[0..capacity). Returns the datagram's length, or
    // -1 on failure. A datagram that did not fit returns more than capacity (its full
    // length on POSIX, capacity + 1 on Windows, which does not tell it), the stored part
    // truncated and lastError() the form's "message too long" code. The sender's
    // network-order address and host-order port are stored when the pointers are not
    // null, also for a datagram that did not fit.
    long (*receiveFrom)(SocketHandle sock, void* buffer, std::size_t capacity,
                        std::uint32_t* fromAddress, std::uint16_t* fromPort);
    // Send one datagram; returns the bytes sent or -1.
    long (*sendTo)(SocketHandle sock, const void* data, std::size_t length, std::uint32_t toAddress,
                   std::uint16_t toPort);
    // The error code of the last failed socket call: Winsock's code on Windows, errno on
    // POSIX with "would block" reported as ERROR_WOULD_BLOCK; 0 after a good receive.
    int (*lastError)();

    // A monotonic high-resolution counter and its ticks per second.
    std::uint64_t (*performanceCounter)();
    std::uint64_t (*performanceFrequency)();
    // Block the calling thread for the given milliseconds.
    void (*sleepMs)(std::uint32_t milliseconds);

    // Console. consoleBufferInfo returns false when standard output is no console
    // (a file or a pipe); the other console calls then do nothing visible.
    bool (*consoleBufferInfo)(int* width, int* height, std::uint16_t* attribute);
    // Fill `cells` cells from the top-left corner with blanks in the given attribute.
    void (*consoleFill)(int cells, std::uint16_t attribute);
    // Cursor to (column, line); false when the console refuses the position.
    bool (*consoleSetCursor)(int column, int line);
    void (*consoleSetAttribute)(std::uint16_t attribute);
    void (*consoleWriteText)(const char* text, std::size_t length);

    // The debugger's output channel (OutputDebugStringA on Windows; nothing on POSIX).
    void (*debugOutput)(const char* text);
    // Full path of the debug logger's file.
    const char* (*debugLogPath)();
};

// The table in use. Tests may assign entries; ScopedApi restores them.
Api& api();
// The operating system's own table.
const Api& nativeApi();

// Restores the whole table when it goes out of scope.
class ScopedApi {
public:
    ScopedApi() : saved_(api()) {}
    ~ScopedApi() { api() = saved_; }
    ScopedApi(const ScopedApi&) = delete;
    ScopedApi& operator=(const ScopedApi&) = delete;

private:
    Api saved_;
};

}  // namespace platform
