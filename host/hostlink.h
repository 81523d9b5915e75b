// The host's side of the UDP link: one socket bound to the host's address and port, a
// wait with a time limit, non-blocking receives and sends to the newest peer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

struct Datagram {
    std::uint8_t bytes[64];  // longer datagrams are cut; `length` keeps their full size
    long length = 0;
    std::uint32_t fromAddress = 0;  // network byte order
    std::uint16_t fromPort = 0;     // host byte order
};

class HostLink {
public:
    HostLink() = default;
    ~HostLink();
    HostLink(const HostLink&) = delete;
    HostLink& operator=(const HostLink&) = delete;

    // Binds a UDP socket to the dotted IPv4 address and port; false with a message.
    bool open(const std::string& address, std::uint16_t port, std::string& error);
    // Waits up to the given milliseconds for a datagram; false on timeout or a signal.
    bool wait(int milliseconds);
    // Takes one waiting datagram without blocking; false when none waits.
    bool receive(Datagram& datagram);
    // Sends without blocking; a full send buffer drops the datagram.
    void send(const void* data, std::size_t length, std::uint32_t address, std::uint16_t port);

private:
    int sock_ = -1;
};

}  // namespace host
