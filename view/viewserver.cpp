// The view's HTTP server on cpp-httplib: a fixed set of worker threads, one per stream
// and a few for page loads; a viewer whose socket stays full is dropped after a short
// write time-out, so none of them can hold on to a thread for long.
#include "viewserver.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

namespace view {

namespace {

const int PAGE_THREADS = 8;  // besides the streams
const int WRITE_TIMEOUT_SECONDS = 2;
const int READ_TIMEOUT_SECONDS = 5;
const std::size_t MAX_REQUEST_BODY = 4096;  // no route takes a body

class StreamSink : public EventSink {
public:
    StreamSink(httplib::DataSink& sink, const std::atomic<bool>& stopping)
        : sink_(sink), stopping_(stopping) {}

    bool send(const std::string& data) override { return write("data: " + data + "\n\n"); }
    bool keepAlive() override { return write(":\n\n"); }
    bool stopping() const override { return stopping_; }

private:
    bool write(const std::string& text) {
        if (stopping_ || !sink_.is_writable()) {
            return false;
        }
        return sink_.write(text.data(), text.size());
    }
    httplib::DataSink& sink_;
    const std::atomic<bool>& stopping_;
};

void plain(httplib::Response& res, int status, const char* text) {
    res.status = status;
    res.set_content(std::string(text) + "\n", "text/plain; charset=utf-8");
}

const char* reasonOf(int status) {
    switch (status) {
        case 400:
            return "bad request";
        case 404:
            return "not found";
        case 413:
            return "request too large";
        case 414:
            return "request line too long";
        default:
            return "error";
    }
}

}  // namespace

struct ViewServer::Impl {
    StreamHandler handler;
    httplib::Server server;
    std::thread listener;
    std::atomic<bool> stopping{false};
    std::atomic<int> viewers{0};
    bool started = false;
};

ViewServer::ViewServer(StreamHandler handler) : impl_(new Impl) {
    impl_->handler = std::move(handler);
    Impl& impl = *impl_;
    httplib::Server& s = impl.server;
    s.new_task_queue = [] { return new httplib::ThreadPool(MAX_VIEWERS + PAGE_THREADS); };
    s.set_write_timeout(WRITE_TIMEOUT_SECONDS, 0);
    s.set_read_timeout(READ_TIMEOUT_SECONDS, 0);
    s.set_payload_max_length(MAX_REQUEST_BODY);
    // Reuse of the address after a restart, but not of the port by a second server: the
    // library's default would let two views share one port and split their viewers.
    s.set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    s.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(viewPage(), "text/html; charset=utf-8");
    });
    s.Get("/stream", [&impl](const httplib::Request& req, httplib::Response& res) {
        if (impl.viewers.fetch_add(1) >= MAX_VIEWERS) {
            --impl.viewers;
            plain(res, 503, "too many viewers");
            return;
        }
        Params params;
        for (const auto& p : req.params) {
            params[p.first] = p.second;
        }
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream",
            [&impl, params](std::size_t, httplib::DataSink& sink) {
                StreamSink events(sink, impl.stopping);
                impl.handler(params, events);
                sink.done();
                return true;
            },
            [&impl](bool) { --impl.viewers; });
    });
    // Everything else, and requests the library could not parse, get a short plain answer.
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        plain(res, res.status, reasonOf(res.status));
    });
}

ViewServer::~ViewServer() {
    stop();
}

bool ViewServer::start(const std::string& address, std::uint16_t port, std::string& error) {
    // Only a numeric address: a name would be looked up, and that is not what is meant.
    in_addr v4;
    in6_addr v6;
    if (inet_pton(AF_INET, address.c_str(), &v4) != 1 &&
        inet_pton(AF_INET6, address.c_str(), &v6) != 1) {
        error = "cannot serve the view on " + address + ": not an IP address";
        return false;
    }
    // A viewer that goes away mid-write must not end the program: such a write fails
    // with EPIPE instead of raising SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    errno = 0;
    if (!impl_->server.bind_to_port(address, port)) {
        error = "cannot serve the view on " + address + ":" + std::to_string(port) +
                (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
        return false;
    }
    impl_->started = true;
    impl_->listener = std::thread([this] { impl_->server.listen_after_bind(); });
    return true;
}

void ViewServer::stop() {
    if (!impl_->started) {
        return;
    }
    impl_->started = false;
    impl_->stopping = true;
    impl_->server.stop();
    impl_->listener.join();
}

int ViewServer::viewers() const {
    return impl_->viewers;
}

}  // namespace view
