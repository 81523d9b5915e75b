// Standard output redirected to a pseudo-terminal or a pipe; see stdout_capture.h.
#include "stdout_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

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

}  // namespace fake
