// Standard output redirected to a pseudo-terminal or a pipe; see stdout_capture.h.
#include "stdout_capture.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace fake {

namespace {

// Marks the end of what take() is to collect: a pseudo-terminal passes data on
// asynchronously, so reading stops at this marker instead of at "nothing there yet".
const char END_MARKER[] = "\x1b[~end-of-capture~]";
const int READ_TIMEOUT_MS = 5000;

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

}  // namespace

#ifdef _WIN32

namespace {

// Room for everything a test writes between two take() calls: a pipe's writer blocks when
// it is full, and here the reader is the same thread.
const unsigned PIPE_BUFFER = 1 << 20;

}  // namespace

// The C runtime's descriptors: its _dup2 on descriptor 1 also makes the pipe the process's
// standard output handle, which the console calls of the platform layer ask for. Binary
// mode keeps "\n" as it is, as on POSIX.
StdoutCapture::StdoutCapture(Kind kind, int, int) {
    check(kind == Kind::Pipe, "no pseudo-terminal on Windows");
    std::fflush(stdout);
    int ends[2];
    check(_pipe(ends, PIPE_BUFFER, _O_BINARY) == 0, "pipe");
    reader_ = ends[0];
    writer_ = ends[1];
    savedStdout_ = _dup(_fileno(stdout));
    check(savedStdout_ >= 0 && _dup2(writer_, _fileno(stdout)) == 0, "dup2");
}

StdoutCapture::~StdoutCapture() {
    std::fflush(stdout);
    _dup2(savedStdout_, _fileno(stdout));
    _close(savedStdout_);
    _close(writer_);
    _close(reader_);
}

std::string StdoutCapture::take() {
    std::fflush(stdout);
    const std::string marker = END_MARKER;
    const int markerLength = static_cast<int>(marker.size());
    check(_write(_fileno(stdout), marker.data(), markerLength) == markerLength, "write marker");
    std::string text;
    // The marker is already in the pipe, so a read that waits always ends.
    while (text.size() < marker.size() ||
           text.compare(text.size() - marker.size(), marker.size(), marker) != 0) {
        char buffer[4096];
        const int length = _read(reader_, buffer, sizeof buffer);
        check(length > 0, "read");
        text.append(buffer, static_cast<std::size_t>(length));
    }
    text.resize(text.size() - marker.size());
    return text;
}

#else

StdoutCapture::StdoutCapture(Kind kind, int columns, int rows) {
    std::fflush(stdout);
    if (kind == Kind::Terminal) {
        reader_ = posix_openpt(O_RDWR | O_NOCTTY);
        check(reader_ >= 0, "posix_openpt");
        check(grantpt(reader_) == 0 && unlockpt(reader_) == 0, "grantpt/unlockpt");
        const char* name = ptsname(reader_);
        check(name != nullptr, "ptsname");
        writer_ = open(name, O_RDWR | O_NOCTTY);
        check(writer_ >= 0, "open pty slave");
        termios mode{};
        check(tcgetattr(writer_, &mode) == 0, "tcgetattr");
        cfmakeraw(&mode);
        check(tcsetattr(writer_, TCSANOW, &mode) == 0, "tcsetattr");
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        check(ioctl(reader_, TIOCSWINSZ, &size) == 0, "TIOCSWINSZ");
    } else {
        int ends[2];
        check(pipe(ends) == 0, "pipe");
        reader_ = ends[0];
        writer_ = ends[1];
    }
    savedStdout_ = dup(STDOUT_FILENO);
    check(savedStdout_ >= 0 && dup2(writer_, STDOUT_FILENO) >= 0, "dup2");
}

StdoutCapture::~StdoutCapture() {
    std::fflush(stdout);
    dup2(savedStdout_, STDOUT_FILENO);
    close(savedStdout_);
    close(writer_);
    close(reader_);
}

std::string StdoutCapture::take() {
    std::fflush(stdout);
    const std::string marker = END_MARKER;
    check(write(STDOUT_FILENO, marker.data(), marker.size()) == static_cast<ssize_t>(marker.size()),
          "write marker");
    std::string text;
    while (text.size() < marker.size() ||
           text.compare(text.size() - marker.size(), marker.size(), marker) != 0) {
        pollfd ready{reader_, POLLIN, 0};
        check(poll(&ready, 1, READ_TIMEOUT_MS) == 1, "output did not arrive");
        char buffer[4096];
        const ssize_t length = read(reader_, buffer, sizeof buffer);
        check(length > 0, "read");
        text.append(buffer, static_cast<std::size_t>(length));
    }
    text.resize(text.size() - marker.size());
    return text;
}

#endif

}  // namespace fake
