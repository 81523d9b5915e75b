// The Windows implementation of the platform seam: Windows Sockets 2, the performance
// counter, Sleep, the console API and the debugger's output channel.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// winsock2.h must come before windows.h, which would otherwise pull in the old winsock.h.
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>
#include <cstdio>

#include "platform/platform.h"

namespace platform {

namespace {

constexpr WORD WINSOCK_VERSION_2_2 = MAKEWORD(2, 2);
const char* const DEBUG_LOG_PATH = "C:\\bot.outfile.txt";

// Not in every SDK's headers: the control code that stops a UDP socket from reporting an
// ICMP "port unreachable" for an earlier send as WSAECONNRESET on a later receive.
constexpr DWORD UDP_CONNRESET_CONTROL = _WSAIOW(IOC_VENDOR, 12);

SOCKET toSocket(SocketHandle sock) {
    return static_cast<SOCKET>(sock);
}

// ---- sockets

int socketStartup() {
    WSADATA data;
    return WSAStartup(WINSOCK_VERSION_2_2, &data);
}

void socketCleanup() {
    WSACleanup();
}

std::uint32_t parseAddress(const char* text) {
    return inet_addr(text);
}

SocketHandle udpSocket() {
    const SOCKET sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (sock == INVALID_SOCKET) {
        return INVALID_SOCKET_HANDLE;
    }
    // A key datagram sent while the host is not (yet) listening must not end the next
    // receive with an error: the bot waits for the host's frames, as it does elsewhere.
    // A socket that refuses the setting still works; only that report stays on.
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(sock, UDP_CONNRESET_CONTROL, &report, sizeof report, nullptr, 0, &returned, nullptr,
             nullptr);
    return static_cast<SocketHandle>(sock);
}

int setNonBlocking(SocketHandle sock) {
    u_long nonBlocking = 1;
    return ioctlsocket(toSocket(sock), FIONBIO, &nonBlocking) == 0 ? 0 : -1;
}

int bindSocket(SocketHandle sock, std::uint32_t address, std::uint16_t port) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address;
    local.sin_port = htons(port);
    return bind(toSocket(sock), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 ? 0
                                                                                              : -1;
}

void closeSocket(SocketHandle sock) {
    closesocket(toSocket(sock));
}

// A Windows fd_set is a list of handles, so any socket fits; the first argument of select
// is ignored.
int waitReadable(SocketHandle sock) {
    fd_set readSet;
    fd_set exceptSet;
    FD_ZERO(&readSet);
    FD_ZERO(&exceptSet);
    FD_SET(toSocket(sock), &readSet);
    FD_SET(toSocket(sock), &exceptSet);
    return select(0, &readSet, nullptr, &exceptSet, nullptr);
}

int pollReadable(SocketHandle sock) {
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(toSocket(sock), &readSet);
    timeval zero{};
    return select(0, &readSet, nullptr, nullptr, &zero);
}

long receiveFrom(SocketHandle sock, void* buffer, std::size_t capacity, std::uint32_t* fromAddress,
                 std::uint16_t* fromPort) {
    sockaddr_in from{};
    int fromLength = sizeof from;
    const int room = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
    const int length = recvfrom(toSocket(sock), static_cast<char*>(buffer), room, 0,
                                reinterpret_cast<sockaddr*>(&from), &fromLength);
    // A datagram larger than the buffer fails with WSAEMSGSIZE, its sender known but its full
    // length not: report it as one byte more than fits, the code stays WSAEMSGSIZE.
    const bool tooLong = length == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE;
    if (length == SOCKET_ERROR && !tooLong) {
        return -1;
    }
    if (fromAddress != nullptr) {
        *fromAddress = from.sin_addr.s_addr;
    }
    if (fromPort != nullptr) {
        *fromPort = ntohs(from.sin_port);
    }
    if (tooLong) {
        return static_cast<long>(capacity) + 1;
    }
    // After a good receive the code is cleared, so a message built from it (a datagram of the
    // wrong size) does not show a stale code.
    WSASetLastError(0);
    return length;
}

long sendTo(SocketHandle sock, const void* data, std::size_t length, std::uint32_t toAddress,
            std::uint16_t toPort) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = toAddress;
    to.sin_port = htons(toPort);
    const int size = length > INT_MAX ? INT_MAX : static_cast<int>(length);
    const int sent = sendto(toSocket(sock), static_cast<const char*>(data), size, 0,
                            reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent == SOCKET_ERROR ? -1 : sent;
}

int lastError() {
    return WSAGetLastError();
}

// ---- clock and sleep

std::uint64_t performanceCounter() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<std::uint64_t>(now.QuadPart);
}

std::uint64_t performanceFrequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<std::uint64_t>(frequency.QuadPart);
}

void sleepMs(std::uint32_t milliseconds) {
    Sleep(milliseconds);
}

// ---- console: always the handle that standard output has at the moment of the call

HANDLE consoleHandle() {
    return GetStdHandle(STD_OUTPUT_HANDLE);
}

// Text printed through the C stream may still wait in its buffer; it goes out first, so it
// keeps its place and its colour.
void flushPrinted() {
    std::fflush(stdout);
}

bool consoleBufferInfo(int* width, int* height, std::uint16_t* attribute) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(consoleHandle(), &info) == 0) {
        return false;
    }
    *width = info.dwSize.X;
    *height = info.dwSize.Y;
    *attribute = info.wAttributes;
    return true;
}

void consoleFill(int cells, std::uint16_t attribute) {
    if (cells <= 0) {
        return;
    }
    flushPrinted();
    const HANDLE console = consoleHandle();
    const COORD origin{0, 0};
    DWORD written = 0;
    FillConsoleOutputCharacterA(console, ' ', static_cast<DWORD>(cells), origin, &written);
    FillConsoleOutputAttribute(console, attribute, static_cast<DWORD>(cells), origin, &written);
}

bool consoleSetCursor(int column, int line) {
    if (column < 0 || line < 0 || column > SHRT_MAX || line > SHRT_MAX) {
        return false;
    }
    flushPrinted();
    const COORD position{static_cast<SHORT>(column), static_cast<SHORT>(line)};
    return SetConsoleCursorPosition(consoleHandle(), position) != 0;
}

void consoleSetAttribute(std::uint16_t attribute) {
    flushPrinted();
    SetConsoleTextAttribute(consoleHandle(), attribute);
}

void consoleWriteText(const char* text, std::size_t length) {
    flushPrinted();
    DWORD written = 0;
    const DWORD size = length > MAXDWORD ? MAXDWORD : static_cast<DWORD>(length);
    WriteConsoleA(consoleHandle(), text, size, &written, nullptr);
}

// ---- debugger channel and debug log

void debugOutput(const char* text) {
    OutputDebugStringA(text);
}

const char* debugLogPath() {
    return DEBUG_LOG_PATH;
}

const Api NATIVE_API = {
    socketStartup,
    socketCleanup,
    parseAddress,
    udpSocket,
    setNonBlocking,
    bindSocket,
    closeSocket,
    waitReadable,
    pollReadable,
    receiveFrom,
    sendTo,
    lastError,
    performanceCounter,
    performanceFrequency,
    sleepMs,
    consoleBufferInfo,
    consoleFill,
    consoleSetCursor,
    consoleSetAttribute,
    consoleWriteText,
    debugOutput,
    debugLogPath,
};

}  // namespace

const Api& nativeApi() {
    return NATIVE_API;
}

}  // namespace platform
