// The UDP link to the game host and the byte images of its two datagrams.
#pragma once

#include <cstdint>

#include "platform/platform.h"

const std::uint16_t GAME_HOST_PORT = 1979;  // the host takes key datagrams here
const int FRAME_PACKET_SIZE = 1026;
const int KEYS_PACKET_SIZE = 8;
const int VECTOR_RAM_SIZE = 1024;

// Frame datagram, host to bot: the vector RAM image, the host's frame counter and the
// ping of the newest key datagram the host has taken in.
struct FramePacket {
    std::uint8_t vectorRam[VECTOR_RAM_SIZE];  // 512 little-endian words: the display list
    std::uint8_t frameNumber;                 // host frame counter modulo 256
    std::uint8_t ping;                        // echoed key datagram tag

    // vectorRam is left as it is.
    FramePacket() : frameNumber(0), ping(0) {}
};
static_assert(sizeof(FramePacket) == FRAME_PACKET_SIZE, "FramePacket is the datagram image");

// Key datagram, bot to host: signature, key bits, tag.
struct KeysPacket {
    static const std::uint8_t KEY_HYPERSPACE = 0x01;
    static const std::uint8_t KEY_FIRE = 0x02;
    static const std::uint8_t KEY_THRUST = 0x04;
    static const std::uint8_t KEY_RIGHT = 0x08;
    static const std::uint8_t KEY_LEFT = 0x10;
    static const std::uint8_t KEY_START = 0x20;
    static const std::uint8_t KEYS_RELEASED = 0x40;  // bit 6 is always set

    char signature[6];  // "plovix", no terminator
    std::uint8_t keys;
    std::uint8_t ping;

    KeysPacket();
    void clear() { keys = KEYS_RELEASED; }

    void start(bool down) { setBit(KEY_START, down); }
    void hyperspace(bool down) { setBit(KEY_HYPERSPACE, down); }
    void fire(bool down) { setBit(KEY_FIRE, down); }
    void thrust(bool down) { setBit(KEY_THRUST, down); }
    // The two rotation keys exclude each other: the last one set wins.
    void left(bool down);
    void right(bool down);

    bool start() const { return (keys & KEY_START) != 0; }
    bool hyperspace() const { return (keys & KEY_HYPERSPACE) != 0; }
    bool fire() const { return (keys & KEY_FIRE) != 0; }
    bool thrust() const { return (keys & KEY_THRUST) != 0; }
    bool right() const { return (keys & KEY_RIGHT) != 0; }
    bool left() const { return (keys & KEY_LEFT) != 0; }

private:
    void setBit(std::uint8_t bit, bool down) {
        keys = static_cast<std::uint8_t>(down ? (keys | bit) : (keys & ~bit));
    }
};
static_assert(sizeof(KeysPacket) == KEYS_PACKET_SIZE, "KeysPacket is the datagram image");

// Every failure of the link; carries a formatted German message.
class connection_error {
public:
    explicit connection_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* what() const { return message; }

    char message[1024];
};

class Connection {
public:
    // Parses the dotted IPv4 address and opens a bound, non-blocking UDP socket.
    explicit Connection(const char* address);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Waits for the host and leaves the newest of the queued frames in the packet.
    void ReceivePacket(FramePacket& packet);
    void SendPacket(const KeysPacket& packet);
    static bool IsLittleEndian();

    platform::SocketHandle sock;
    std::uint32_t address;  // host address, network byte order
};
