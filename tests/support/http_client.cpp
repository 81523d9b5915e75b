// The view tests' HTTP client on POSIX sockets.
#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace testhttp {

namespace {

using Clock = std::chrono::steady_clock;

// Speaks just enough HTTP over blocking TCP sockets to test a server: single request and answer,
// or a stream of events that stays open. Both ways connect through connectTo, which retries until
// a deadline, and wait in poll for the time left before each recv, so a silent server cannot hang
// them. Failures come back as -1, an empty string or an empty list rather than as exceptions. The
// event stream keeps unfinished bytes between reads, since a recv can end anywhere in a chunk or
// event.
const std::size_t READ_SIZE = 65536;

// Never negative, because poll takes a negative timeout as "wait for ever". Less than a
// millisecond left is cut to 0, which makes poll only check.
int remaining(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// An answer with a Content-Length is complete once that much body has come, whether or not
// the server keeps the connection open.
bool complete(const std::string& answer) {
    const std::size_t blank = answer.find("\r\n\r\n");
    if (blank == std::string::npos) {
        return false;
    }
    // Searching the head alone keeps a body that contains the header's text from being taken for
    // it. Without the header the result stays false and the caller reads until the server closes
    // or time runs out.
    const std::string head = answer.substr(0, blank);
    // The name is matched with exactly this case, and 16 is its length with the colon and blank.
    // If the head is 34 bytes and the value is 5, the answer is complete at 34 + 4 + 5 = 43 bytes.
    const std::size_t length = head.find("Content-Length: ");
    return length != std::string::npos &&
           answer.size() >= blank + 4 + std::strtoul(head.c_str() + length + 16, nullptr, 10);
}

}  // namespace

// Returns a connected descriptor that the caller must close, or -1. The address must be numeric
// IPv4; a host name fails at once without a retry.
int connectTo(const std::string& address, int port, std::chrono::milliseconds patience,
              int receiveBuffer) {
    const Clock::time_point end = Clock::now() + patience;
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) {
        return -1;
    }
    for (;;) {
        // A new socket for each try, since the state of one whose connect failed is unspecified.
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) {
            return -1;
        }
        // Set before connect, because TCP settles its window scaling during the handshake. Zero or
        // less keeps the system's default.
        if (receiveBuffer > 0) {
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
            return fd;
        }
        close(fd);
        // Checked after the try, so even a patience of 0 makes one attempt.
        if (Clock::now() >= end) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string exchange(const std::string& address, int port, const std::string& request,
                     std::chrono::milliseconds timeout) {
    const int fd = connectTo(address, port);
    if (fd < 0) {
        return "";
    }
    // The time limit starts once connected; the time spent connecting is not counted in it.
    const Clock::time_point end = Clock::now() + timeout;
    std::string answer;
    // MSG_NOSIGNAL turns a connection closed by the server into an error instead of a SIGPIPE that
    // would end the test program. A short send counts as failure and leaves the answer empty.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
        char buffer[READ_SIZE];
        pollfd p = {fd, POLLIN, 0};
        while (poll(&p, 1, remaining(end)) > 0) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            // 0 means the server closed, less than 0 an error. Either way what came so far is
            // returned, as it is on a timeout, so the answer may be partial.
            if (n <= 0) {
                break;
            }
            answer.append(buffer, static_cast<std::size_t>(n));
            if (complete(answer)) {
                break;
            }
        }
    }
    close(fd);
    return answer;
}

// Asks the server to close, which also ends an answer that has no Content-Length.
std::string get(const std::string& address, int port, const std::string& path) {
    return exchange(
        address, port,
        "GET " + path + " HTTP/1.1\r\nHost: " + address + "\r\nConnection: close\r\n\r\n");
}

// "HTTP/1.1 200 OK" has its first blank at index 8, so the number is read from index 9. An empty
// answer from a failed exchange gives 0.
int statusOf(const std::string& answer) {
    if (answer.compare(0, 5, "HTTP/") != 0) {
        return 0;
    }
    const std::size_t space = answer.find(' ');
    return space == std::string::npos ? 0 : std::atoi(answer.c_str() + space + 1);
}

// Does not throw: when connecting or sending fails, fd_ is -1 and read() returns nothing.
EventStream::EventStream(const std::string& address, int port, const std::string& path,
                         int receiveBuffer)
    : fd_(connectTo(address, port, std::chrono::seconds(5), receiveBuffer)) {
    if (fd_ < 0) {
        return;
    }
    const std::string request =
        "GET " + path + " HTTP/1.1\r\nHost: " + address + "\r\nAccept: text/event-stream\r\n\r\n";
    if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        close(fd_);
        fd_ = -1;
    }
}

EventStream::~EventStream() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

// Returns as soon as at least one event is whole, not at the end of the timeout. Bytes pass from
// body_ (raw, chunked) to data_ (decoded) to events, and leftovers in both wait for the next call.
std::vector<std::string> EventStream::read(std::chrono::milliseconds timeout) {
    std::vector<std::string> events;
    const Clock::time_point end = Clock::now() + timeout;
    char buffer[READ_SIZE];
    while (fd_ >= 0 && !closed_) {
        pollfd p = {fd_, POLLIN, 0};
        // A timeout leaves closed_ false, so the stream can be read again later.
        if (poll(&p, 1, remaining(end)) <= 0) {
            break;
        }
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            closed_ = true;
            break;
        }
        body_.append(buffer, static_cast<std::size_t>(n));
        if (!headDone_) {
            const std::size_t blank = body_.find("\r\n\r\n");
            if (blank == std::string::npos) {
                continue;
            }
            // The head comes off once and before any decoding; otherwise its first line would be
            // parsed as a chunk size.
            head_ = body_.substr(0, blank + 4);
            body_.erase(0, blank + 4);
            headDone_ = true;
        }
        // Undo the chunked transfer coding: size line, data, CR LF.
        for (;;) {
            const std::size_t line = body_.find("\r\n");
            if (line == std::string::npos) {
                break;
            }
            // The size is hexadecimal and strtoul stops at the CR. For "5\r\nhello\r\n" line is 1
            // and 1 + 2 + 5 + 2 = 10 bytes are needed; with fewer, the chunk stays in body_ until
            // more arrives.
            const std::size_t size = std::strtoul(body_.c_str(), nullptr, 16);
            if (body_.size() < line + 2 + size + 2) {
                break;
            }
            data_ += body_.substr(line + 2, size);
            body_.erase(0, line + 2 + size + 2);
        }
        // Events end at an empty line, not at a chunk border: one chunk may hold several, and one
        // event may span chunks. Blocks that do not begin with "data: ", such as comments, are
        // dropped.
        for (std::size_t blank; (blank = data_.find("\n\n")) != std::string::npos;) {
            const std::string event = data_.substr(0, blank);
            data_.erase(0, blank + 2);
            if (event.compare(0, 6, "data: ") == 0) {
                events.push_back(event.substr(6));
            }
        }
        if (!events.empty()) {
            break;
        }
    }
    return events;
}

// May return more than `count`, because all events from one read are kept, or fewer when the time
// runs out or the server closes.
std::vector<std::string> EventStream::readEvents(std::size_t count,
                                                 std::chrono::milliseconds timeout) {
    std::vector<std::string> events;
    const Clock::time_point end = Clock::now() + timeout;
    while (events.size() < count && Clock::now() < end && !closed_) {
        const std::vector<std::string> more =
            read(std::chrono::milliseconds(std::max(1, remaining(end))));
        events.insert(events.end(), more.begin(), more.end());
    }
    return events;
}

}  // namespace testhttp
