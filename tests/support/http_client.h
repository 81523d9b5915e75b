// A plain HTTP client over a TCP socket for the view tests: whole answers, and streams of
// server-sent events read as they come, or not read at all (a stalled viewer).
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testhttp {

// Connects to address:port, trying for up to `patience` while the server starts. -1 when
// it could not. receiveBuffer > 0 sets the socket's receive buffer before connecting.
int connectTo(const std::string& address, int port,
              std::chrono::milliseconds patience = std::chrono::seconds(5), int receiveBuffer = 0);

// Sends `request` as it is and reads the answer until the server closes or `timeout`.
std::string exchange(const std::string& address, int port, const std::string& request,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
// A GET of `path` that asks the server to close the connection afterwards.
std::string get(const std::string& address, int port, const std::string& path);
// The status code of an answer ("HTTP/1.1 404 Not Found" gives 404), 0 when there is none.
int statusOf(const std::string& answer);

// A viewer's stream of /stream (or another path) on its own connection.
class EventStream {
public:
    EventStream(const std::string& address, int port, const std::string& path,
                int receiveBuffer = 0);
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    bool connected() const { return fd_ >= 0; }
    // Reads for up to `timeout` and returns the data of the events completed meanwhile.
    // `closed` turns true once the server has closed the connection.
    std::vector<std::string> read(std::chrono::milliseconds timeout);
    // Reads until `count` events have come (or `timeout`); all of them.
    std::vector<std::string> readEvents(std::size_t count, std::chrono::milliseconds timeout);
    bool closed() const { return closed_; }
    const std::string& head() const { return head_; }

private:
    int fd_ = -1;
    bool closed_ = false;
    bool headDone_ = false;
    std::string head_;
    std::string body_;  // chunked transfer coding, as it came
    std::string data_;  // de-chunked, not yet split into events
};

}  // namespace testhttp
