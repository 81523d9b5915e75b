// A peer of the host's exchange on a clock of its own: it sends key datagrams straight into
// the exchange, as a player's would arrive, and keeps every frame datagram sent back.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "connection.h"
#include "hostexchange.h"

namespace testpeer {

const std::uint32_t PEER_ADDRESS = 0x0100007F;
const std::uint16_t PEER_PORT = 40000;
const std::uint8_t KEYS_RELEASED = 0x40;  // the key byte's bit that every key datagram sets

struct ExchangePeer {
    host::HostOptions options;
    host::HostExchange exchange;
    std::vector<FramePacket> frames;
    double now = 0;

    explicit ExchangePeer(const host::HostOptions& o)
        : options(o),
          exchange(options, nullptr, [this](const FramePacket& p, std::uint32_t, std::uint16_t) {
              frames.push_back(p);
          }) {}

    // One key datagram with these keys held and this tag.
    void sendKeys(std::uint8_t keys, std::uint8_t tag) {
        host::Datagram d;
        const char signature[] = "plovix";
        std::memcpy(d.bytes, signature, 6);
        d.bytes[6] = static_cast<std::uint8_t>(KEYS_RELEASED | keys);
        d.bytes[7] = tag;
        d.length = KEYS_PACKET_SIZE;
        d.fromAddress = PEER_ADDRESS;
        d.fromPort = PEER_PORT;
        exchange.receive(d, now);
    }
};

}  // namespace testpeer
