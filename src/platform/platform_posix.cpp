// The POSIX implementation of the platform seam: BSD sockets, the monotonic clock,
// nanosleep, ANSI escape sequences for the console, and no debugger channel.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

constexpr std::uint64_t MICROS_PER_SECOND = 1000000;
constexpr long NANOS_PER_MICRO = 1000;
constexpr long NANOS_PER_MILLI = 1000000;
constexpr std::uint32_t MILLIS_PER_SECOND = 1000;

// Used when the terminal does not report its size (a fresh pseudo-terminal reports 0 x 0).
constexpr int DEFAULT_CONSOLE_WIDTH = 80;
constexpr int DEFAULT_CONSOLE_HEIGHT = 24;
// Light grey on black: the attribute a console starts with.
constexpr std::uint16_t DEFAULT_ATTRIBUTE = 0x07;

constexpr std::uint16_t ATTR_BLUE = 0x01;
constexpr std::uint16_t ATTR_GREEN = 0x02;
constexpr std::uint16_t ATTR_RED = 0x04;
constexpr std::uint16_t ATTR_INTENSITY = 0x08;
constexpr int ATTR_BACKGROUND_SHIFT = 4;
constexpr int SGR_FOREGROUND = 30;
constexpr int SGR_FOREGROUND_BRIGHT = 90;
constexpr int SGR_BACKGROUND = 40;
constexpr int SGR_BACKGROUND_BRIGHT = 100;

const char* const DEBUG_LOG_NAME = "bot.outfile.txt";

// The attribute last set on the terminal; a terminal cannot be asked for it.
std::uint16_t currentAttribute = DEFAULT_ATTRIBUTE;

// ---- sockets

int socketStartup() {
    return 0;
}
void socketCleanup() {}

std::uint32_t parseAddress(const char* text) {
    return inet_addr(text);
}

SocketHandle udpSocket() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    return fd < 0 ? INVALID_SOCKET_HANDLE : fd;
}

int setNonBlocking(SocketHandle sock) {
    const int fd = static_cast<int>(sock);
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) {
        return -1;
    }
    return fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0 ? -1 : 0;
}

int bindSocket(SocketHandle sock, std::uint32_t address, std::uint16_t port) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address;
    local.sin_port = htons(port);
    return bind(static_cast<int>(sock), reinterpret_cast<const sockaddr*>(&local), sizeof local);
}

void closeSocket(SocketHandle sock) {
    close(static_cast<int>(sock));
}

// select() cannot watch a descriptor at or above FD_SETSIZE; refuse it instead of
// writing past the fd_set.
bool selectable(SocketHandle sock) {
    if (sock < 0 || sock >= FD_SETSIZE) {
        errno = EBADF;
        return false;
    }
    return true;
}

int waitReadable(SocketHandle sock) {
    if (!selectable(sock)) {
        return -1;
    }
    const int fd = static_cast<int>(sock);
    fd_set readSet;
    fd_set exceptSet;
    FD_ZERO(&readSet);
    FD_ZERO(&exceptSet);
    FD_SET(fd, &readSet);
    FD_SET(fd, &exceptSet);
    return select(fd + 1, &readSet, nullptr, &exceptSet, nullptr);
}

int pollReadable(SocketHandle sock) {
    if (!selectable(sock)) {
        return -1;
    }
    const int fd = static_cast<int>(sock);
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(fd, &readSet);
    timeval zero{};
    return select(fd + 1, &readSet, nullptr, nullptr, &zero);
}

long receiveFrom(SocketHandle sock, void* buffer, std::size_t capacity, std::uint32_t* fromAddress,
                 std::uint16_t* fromPort) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC makes recvfrom return the datagram's real length even when it did not fit.
    const ssize_t length = recvfrom(static_cast<int>(sock), buffer, capacity, MSG_TRUNC,
                                    reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (length < 0) {
        return -1;
    }
    if (fromAddress != nullptr) {
        *fromAddress = from.sin_addr.s_addr;
    }
    if (fromPort != nullptr) {
        *fromPort = ntohs(from.sin_port);
    }
    // A datagram that did not fit counts as a failed receive, as on the other platform;
    // after a good one errno is cleared so a message built from it does not show a stale code.
    errno = static_cast<std::size_t>(length) > capacity ? EMSGSIZE : 0;
    return static_cast<long>(length);
}

long sendTo(SocketHandle sock, const void* data, std::size_t length, std::uint32_t toAddress,
            std::uint16_t toPort) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = toAddress;
    to.sin_port = htons(toPort);
    return static_cast<long>(sendto(static_cast<int>(sock), data, length, 0,
                                    reinterpret_cast<const sockaddr*>(&to), sizeof to));
}

int lastError() {
    const int code = errno;
    if (code == EAGAIN || code == EWOULDBLOCK) {
        return ERROR_WOULD_BLOCK;
    }
    return code;
}

// ---- clock and sleep

std::uint64_t performanceCounter() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * MICROS_PER_SECOND +
           static_cast<std::uint64_t>(now.tv_nsec / NANOS_PER_MICRO);
}

std::uint64_t performanceFrequency() {
    return MICROS_PER_SECOND;
}

void sleepMs(std::uint32_t milliseconds) {
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(milliseconds / MILLIS_PER_SECOND);
    wait.tv_nsec = static_cast<long>(milliseconds % MILLIS_PER_SECOND) * NANOS_PER_MILLI;
    timespec left{};
    // A signal cuts the sleep short; sleep on for the rest.
    while (nanosleep(&wait, &left) != 0 && errno == EINTR) {
        wait = left;
    }
}

// ---- console

bool isTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

void terminalSize(int* width, int* height) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        *width = size.ws_col;
        *height = size.ws_row;
    } else {
        *width = DEFAULT_CONSOLE_WIDTH;
        *height = DEFAULT_CONSOLE_HEIGHT;
    }
}

// Through the C stream, so the console text stays in order with printf output.
void writeTerminal(const char* text, std::size_t length) {
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

void writeTerminal(const std::string& text) {
    writeTerminal(text.data(), text.size());
}

// The three colour bits of the console (blue 1, green 2, red 4) as an ANSI colour number
// (red 1, green 2, blue 4).
int ansiColour(std::uint16_t bits) {
    return ((bits & ATTR_RED) != 0 ? 1 : 0) | ((bits & ATTR_GREEN) != 0 ? 2 : 0) |
           ((bits & ATTR_BLUE) != 0 ? 4 : 0);
}

std::string selectGraphicRendition(std::uint16_t attribute) {
    const std::uint16_t foreground = attribute & 0x0F;
    const std::uint16_t background = (attribute >> ATTR_BACKGROUND_SHIFT) & 0x0F;
    const int fg = ((foreground & ATTR_INTENSITY) != 0 ? SGR_FOREGROUND_BRIGHT : SGR_FOREGROUND) +
                   ansiColour(foreground);
    const int bg = ((background & ATTR_INTENSITY) != 0 ? SGR_BACKGROUND_BRIGHT : SGR_BACKGROUND) +
                   ansiColour(background);
    char text[32];
    std::snprintf(text, sizeof text, "\x1b[0;%d;%dm", fg, bg);
    return text;
}

bool consoleBufferInfo(int* width, int* height, std::uint16_t* attribute) {
    if (!isTerminal()) {
        return false;
    }
    terminalSize(width, height);
    *attribute = currentAttribute;
    return true;
}

void consoleFill(int cells, std::uint16_t attribute) {
    if (!isTerminal() || cells <= 0) {
        return;
    }
    int width = 0;
    int height = 0;
    terminalSize(&width, &height);
    // Save the cursor, blank from the top-left corner in the fill colour, then restore the
    // text colour and the cursor: a fill moves neither.
    std::string text =
        "\x1b"
        "7\x1b[H" +
        selectGraphicRendition(attribute);
    if (cells >= width * height) {
        text += "\x1b[2J";
    } else {
        text.append(static_cast<std::size_t>(cells), ' ');
    }
    text += selectGraphicRendition(currentAttribute) +
            "\x1b"
            "8";
    writeTerminal(text);
}

bool consoleSetCursor(int column, int line) {
    if (!isTerminal()) {
        return false;
    }
    int width = 0;
    int height = 0;
    terminalSize(&width, &height);
    if (column < 0 || line < 0 || column >= width || line >= height) {
        return false;
    }
    char text[32];
    std::snprintf(text, sizeof text, "\x1b[%d;%dH", line + 1, column + 1);
    writeTerminal(text, std::strlen(text));
    return true;
}

void consoleSetAttribute(std::uint16_t attribute) {
    if (!isTerminal()) {
        return;
    }
    currentAttribute = attribute;
    writeTerminal(selectGraphicRendition(attribute));
}

void consoleWriteText(const char* text, std::size_t length) {
    if (!isTerminal()) {
        return;
    }
    writeTerminal(text, length);
}

// ---- debugger channel and debug log

void debugOutput(const char*) {}

const char* debugLogPath() {
    static std::string path;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        path = std::string(home) + "/" + DEBUG_LOG_NAME;
    } else {
        path = DEBUG_LOG_NAME;
    }
    return path.c_str();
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
