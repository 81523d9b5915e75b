// POSIX sockets for the simulated host; the host is a program of its own, so it talks to
// the operating system here directly instead of through the bot's platform layer.
#include "hostlink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {
const int BIND_ATTEMPTS = 30;
const useconds_t BIND_RETRY_US = 100000;
}  // namespace

HostLink::~HostLink() {
    if (sock_ >= 0) {
        ::close(sock_);
    }
}

bool HostLink::open(const std::string& address, std::uint16_t port, std::string& error) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        error = "invalid IPv4 address '" + address + "'";
        return false;
    }
    sock_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (sock_ < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    const int flags = ::fcntl(sock_, F_GETFL, 0);
    if (flags < 0 || ::fcntl(sock_, F_SETFL, flags | O_NONBLOCK) < 0) {
        error = std::string("fcntl: ") + std::strerror(errno);
        return false;
    }
    // A host that is just ending may still hold the address: wait a little for it.
    for (int attempt = 0;; ++attempt) {
        if (::bind(sock_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) {
            return true;
        }
        if (errno != EADDRINUSE || attempt >= BIND_ATTEMPTS) {
            error = "bind to " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
            return false;
        }
        ::usleep(BIND_RETRY_US);
    }
}

bool HostLink::wait(int milliseconds) {
    pollfd entry{};
    entry.fd = sock_;
    entry.events = POLLIN;
    return ::poll(&entry, 1, milliseconds < 0 ? 0 : milliseconds) > 0;
}

bool HostLink::receive(Datagram& datagram) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(sock_, datagram.bytes, sizeof datagram.bytes, MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
        return false;
    }
    datagram.length = static_cast<long>(n);
    datagram.fromAddress = from.sin_addr.s_addr;
    datagram.fromPort = ntohs(from.sin_port);
    return true;
}

void HostLink::send(const void* data, std::size_t length, std::uint32_t address,
                    std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    // A full buffer or a peer that went away loses this frame; the next one follows.
    (void)::sendto(sock_, data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

}  // namespace host
