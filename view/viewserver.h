// The browser view's HTTP server: one built-in page at "/" and its event stream at
// "/stream" (server-sent events), 404 for anything else; it reads no file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace view {

// Streams at once; one more is answered 503. Each takes one of the server's threads.
const int MAX_VIEWERS = 16;

// The query parameters of a stream request.
using Params = std::map<std::string, std::string>;

// Where a stream handler writes its events.
class EventSink {
public:
    virtual ~EventSink() = default;
    // Sends one event with this data (a line of JSON). False once the viewer is gone, its
    // socket has stayed full for the write time-out, or the server stops.
    virtual bool send(const std::string& data) = 0;
    // A comment line, so a viewer that has gone is noticed while nothing happens.
    virtual bool keepAlive() = 0;
    virtual bool stopping() const = 0;
};

// Runs for one viewer on a thread of the server's own, until it returns (after a failed
// send, or once stopping() is true: it should look at least every 100 ms).
using StreamHandler = std::function<void(const Params&, EventSink&)>;

class ViewServer {
public:
    explicit ViewServer(StreamHandler handler);
    ~ViewServer();
    ViewServer(const ViewServer&) = delete;
    ViewServer& operator=(const ViewServer&) = delete;

    // Binds the address and port and serves on threads of its own. False with a message.
    bool start(const std::string& address, std::uint16_t port, std::string& error);
    // Ends every stream and waits for the server's threads.
    void stop();
    int viewers() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The page, with its script: the canvas that draws the segments of each event, the
// figures beside it, and the controls of a replay.
const std::string& viewPage();

}  // namespace view
