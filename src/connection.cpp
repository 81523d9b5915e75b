// The UDP link to the game host: socket set-up and clean-up, the newest-frame receive and
// the key send.
#include "connection.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const char KEYS_SIGNATURE[] = "plovix";
const std::uint32_t ANY_LOCAL_ADDRESS = 0;
const std::uint16_t ANY_LOCAL_PORT = 0;

}  // namespace

KeysPacket::KeysPacket() : keys(KEYS_RELEASED), ping(0) {
    static_assert(sizeof KEYS_SIGNATURE - 1 == sizeof signature, "signature without terminator");
    std::memcpy(signature, KEYS_SIGNATURE, sizeof signature);
}

void KeysPacket::left(bool down) {
    if (down) {
        setBit(KEY_RIGHT, false);
    }
    setBit(KEY_LEFT, down);
}

void KeysPacket::right(bool down) {
    if (down) {
        setBit(KEY_LEFT, false);
    }
    setBit(KEY_RIGHT, down);
}

connection_error::connection_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // vsnprintf cuts the text to fit and always terminates it.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
}

Connection::Connection(const char* text)
    : sock(platform::INVALID_SOCKET_HANDLE), address(platform::ADDRESS_NONE) {
    platform::Api& api = platform::api();
    bool started = false;
    try {
        if (text == nullptr) {
            throw connection_error("Ungueltige IP-Adresse: '%s'\n", "");
        }
        address = api.parseAddress(text);
        if (address == platform::ADDRESS_NONE) {
            throw connection_error("Ungueltige IP-Adresse: '%s'\n", text);
        }
        if (api.socketStartup() != 0) {
            throw connection_error("Fehler beim Initialisieren von Winsock.\n");
        }
        started = true;
        sock = api.udpSocket();
        if (sock == platform::INVALID_SOCKET_HANDLE) {
            throw connection_error("Fehler %d bei socket().\n", api.lastError());
        }
        if (api.setNonBlocking(sock) != 0) {
            throw connection_error("Kann Socket nicht auf nonblocking setzen (%d)",
                                   api.lastError());
        }
        if (api.bindSocket(sock, ANY_LOCAL_ADDRESS, ANY_LOCAL_PORT) != 0) {
            throw connection_error("Fehler %d bei bind().\n", api.lastError());
        }
    } catch (const connection_error&) {
        if (sock != platform::INVALID_SOCKET_HANDLE) {
            api.closeSocket(sock);
            sock = platform::INVALID_SOCKET_HANDLE;
        }
        if (started) {
            api.socketCleanup();
        }
        throw;
    }
}

Connection::~Connection() {
    platform::Api& api = platform::api();
    if (sock != platform::INVALID_SOCKET_HANDLE) {
        api.closeSocket(sock);
    }
    api.socketCleanup();
}

void Connection::ReceivePacket(FramePacket& packet) {
    platform::Api& api = platform::api();
    // Received into a buffer of our own, so a stranger's datagram leaves the packet alone.
    std::uint8_t buffer[FRAME_PACKET_SIZE];
    bool stored = false;
    for (;;) {
        // Its result does not matter: a failure shows in the receive that follows.
        api.waitReadable(sock);
        std::uint32_t from = platform::ADDRESS_NONE;
        const long length = api.receiveFrom(sock, buffer, sizeof buffer, &from, nullptr);
        if (length < 0 && api.lastError() == platform::ERROR_WOULD_BLOCK) {
            // The wait woke without a datagram (a signal interrupted it): nothing was
            // lost, so wait again, or keep the frame already stored.
            if (!stored) {
                continue;
            }
            return;
        }
        if (length >= 0 && from != address) {
            if (!stored) {
                continue;
            }
        } else if (length != FRAME_PACKET_SIZE) {
            throw connection_error("Fehler %d bei recvfrom().\n", api.lastError());
        } else {
            std::memcpy(&packet, buffer, sizeof buffer);
            stored = true;
        }
        // Drain the queue: only the newest frame is worth working on.
        if (api.pollReadable(sock) <= 0) {
            return;
        }
    }
}

void Connection::SendPacket(const KeysPacket& packet) {
    platform::Api& api = platform::api();
    const long sent = api.sendTo(sock, &packet, sizeof packet, address, GAME_HOST_PORT);
    if (sent == KEYS_PACKET_SIZE) {
        return;
    }
    const int code = api.lastError();
    // A full send buffer loses this one datagram; the next frame sends fresh keys anyway.
    if (code == platform::ERROR_WOULD_BLOCK) {
        return;
    }
    throw connection_error("Fehler %d bei sendto().\n", code);
}

bool Connection::IsLittleEndian() {
    static const int littleEndian = 1;
    return *reinterpret_cast<const unsigned char*>(&littleEndian) == 1;
}
