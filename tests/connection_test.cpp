// The packets' byte images and the link to the game host: real UDP on loopback for the
// frame receive and the key send, the platform seam for every failure path.
#include "connection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "test_loopback.h"

namespace {

// Checks the key and frame packets byte by byte, then drives Connection from construction to
// teardown. Two call tables matter here: Connection goes through platform::api(), which the fakes
// replace, while the tests' own sockets use this native table and keep working while a fake is
// active. The loopback tests share one order: the host binds first, the Connection opens, and
// connect() sends one key datagram so that the host learns the address and port to send frames to.
// Only then can frames be queued and ReceivePacket be called. Fakes for a receive or poll failure
// are installed after that handshake.
const platform::Api& native = platform::nativeApi();

std::vector<std::uint8_t> bytesOf(const KeysPacket& packet) {
    // The raw object is read, not its fields, so padding or a reordered field would show up as a
    // wrong byte or a wrong length.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&packet);
    return std::vector<std::uint8_t>(bytes, bytes + sizeof packet);
}

TEST(KeysPacket, StartsAsSignatureReleasedKeysAndPingZero) {
    const KeysPacket packet;
    EXPECT_EQ(bytesOf(packet),
              (std::vector<std::uint8_t>{'p', 'l', 'o', 'v', 'i', 'x', 0x40, 0x00}));
}

// Applies setter steps to a fresh packet: a capital letter presses a key, a small one
// releases it (S start, H hyperspace, F fire, T thrust, L left, R right).
std::uint8_t keysAfter(const std::string& steps) {
    KeysPacket packet;
    for (const char step : steps) {
        // The case of the letter is the argument of the setter: 'F' calls fire(true), 'f' calls
        // fire(false). Small letters are then shifted to capitals so that one switch serves both.
        const bool down = step >= 'A' && step <= 'Z';
        switch (down ? step : step - 'a' + 'A') {
            case 'S':
                packet.start(down);
                break;
            case 'H':
                packet.hyperspace(down);
                break;
            case 'F':
                packet.fire(down);
                break;
            case 'T':
                packet.thrust(down);
                break;
            case 'L':
                packet.left(down);
                break;
            case 'R':
                packet.right(down);
                break;
            default:
                // The failure is recorded but the loop goes on, so a mistyped step is reported
                // together with the wrong key byte it leads to.
                ADD_FAILURE() << "unknown step " << step;
        }
    }
    return packet.keys;
}

// The rows fix the bits: hyperspace 0x01, fire 0x02, thrust 0x04, right 0x08, left 0x10, start
// 0x20, on top of a constant 0x40. SHFTL is 0x40+0x20+0x01+0x02+0x04+0x10 = 0x77. Left and right
// exclude each other and the later press wins, so LR gives 0x48. Releasing the side that is not
// held changes nothing (Rl stays 0x48), and releasing the held one does not bring the other back
// (LRr gives 0x40).
TEST(KeysPacket, SettersChangeOnlyTheirBits) {
    const struct {
        const char* steps;
        std::uint8_t keys;
    } cases[] = {
        {"", 0x40},    {"FT", 0x46},  {"SHFTL", 0x77},  {"SHFTR", 0x6F},
        {"FTf", 0x44}, {"LR", 0x48},  {"RL", 0x50},     {"Rl", 0x48},
        {"Lr", 0x50},  {"LRr", 0x40}, {"SHFTLs", 0x57}, {"HHh", 0x40},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keysAfter(c.steps), c.keys) << c.steps;
    }
}

TEST(KeysPacket, GettersReadTheBitsAndClearKeepsThePing) {
    KeysPacket packet;
    // A ping other than zero is needed here, as otherwise a clear() that wiped the whole packet
    // would pass too.
    packet.ping = 5;
    packet.hyperspace(true);
    packet.right(true);
    EXPECT_TRUE(packet.hyperspace());
    EXPECT_TRUE(packet.right());
    EXPECT_FALSE(packet.left());
    EXPECT_FALSE(packet.fire());
    EXPECT_FALSE(packet.thrust());
    EXPECT_FALSE(packet.start());
    packet.clear();
    EXPECT_EQ(packet.keys, 0x40);
    EXPECT_EQ(packet.ping, 5);
    EXPECT_EQ(std::memcmp(packet.signature, "plovix", 6), 0);
}

TEST(FramePacket, LaysOutVectorRamThenFrameNumberThenPing) {
    // These offsets are the wire format: a datagram is received straight as a packet image, so
    // padding before either byte would shift what the host sent.
    EXPECT_EQ(offsetof(FramePacket, frameNumber), 1024u);
    EXPECT_EQ(offsetof(FramePacket, ping), 1025u);
    const FramePacket packet;
    EXPECT_EQ(packet.frameNumber, 0);
    EXPECT_EQ(packet.ping, 0);
}

TEST(ConnectionError, FormatsAndCutsTo1023Characters) {
    EXPECT_STREQ(connection_error("Fehler %d bei %s().\n", 12, "bind").what(),
                 "Fehler 12 bei bind().\n");
    // 2000 characters are well past the limit, so the test covers the cut itself; the text that
    // remains is the first 1023 characters, still terminated.
    const std::string longText(2000, 'y');
    const connection_error error("%s", longText.c_str());
    EXPECT_EQ(std::string(error.what()), std::string(1023, 'y'));
}

TEST(Connection, MachineIsLittleEndian) {
    EXPECT_TRUE(Connection::IsLittleEndian());
}

// ---- failure paths through the platform seam

std::string constructionError(const char* address) {
    try {
        // If construction succeeds, the object is destroyed at the end of the try block, so a
        // caller's event log then holds the close and cleanup as well.
        const Connection connection(address);
    } catch (const connection_error& error) {
        // The text is copied into the returned string here, before the exception object that owns
        // it goes away.
        return error.what();
    }
    return "no error";
}

TEST(Connection, InvalidAddressesOpenNothing) {
    for (const char* text : {"255.255.255.255", "kein.host", "", "-x", "1.2.3.4.5"}) {
        // With SocketCall::None nothing is made to fail and the object serves as a recorder. An
        // empty log proves that the address is checked before even the socket layer is started.
        const fake::FailingSocketCall log(fake::SocketCall::None, 0);
        EXPECT_EQ(constructionError(text), "Ungueltige IP-Adresse: '" + std::string(text) + "'\n");
        EXPECT_TRUE(log.events().empty()) << text;
    }
    // A null address must be reported like an empty one instead of being passed on to the
    // formatter.
    EXPECT_EQ(constructionError(nullptr), "Ungueltige IP-Adresse: ''\n");
}

// Each row fails one step later than the row before, and its events show the undo: what was opened
// is released in reverse order, and what failed is not released. A failed startup therefore has no
// cleanup, and a failed socket() has a cleanup but no close.
TEST(Connection, EachFailingSetUpCallHasItsMessageAndCleansUpInOrder) {
    const struct {
        fake::SocketCall call;
        int code;
        const char* message;
        std::vector<std::string> events;
    } cases[] = {
        {fake::SocketCall::Startup,
         0,
         "Fehler beim Initialisieren von Winsock.\n",
         {"startup failed"}},
        {fake::SocketCall::Socket,
         24,
         "Fehler 24 bei socket().\n",
         {"startup", "socket failed", "cleanup"}},
        {fake::SocketCall::SetNonBlocking,
         9,
         "Kann Socket nicht auf nonblocking setzen (9)",
         {"startup", "socket", "nonblocking failed", "close", "cleanup"}},
        {fake::SocketCall::Bind,
         98,
         "Fehler 98 bei bind().\n",
         {"startup", "socket", "nonblocking", "bind failed", "close", "cleanup"}},
    };
    for (const auto& c : cases) {
        // A new fake for each row starts with an empty event list; it has to be in place before
        // the Connection is built, because all four calls happen in the constructor.
        const fake::FailingSocketCall failing(c.call, c.code);
        EXPECT_EQ(constructionError("127.0.0.30"), c.message);
        EXPECT_EQ(failing.events(), c.events) << c.message;
    }
}

TEST(Connection, DestructionClosesTheSocketThenEndsTheSocketLayer) {
    // The recorder is created before the Connection and outlives it, so it sees both ends of the
    // object's life; the inner block ends that life before the events are compared.
    const fake::FailingSocketCall log(fake::SocketCall::None, 0);
    { const Connection connection(testnet::loopback("127.0.0.31")); }
    EXPECT_EQ(log.events(), (std::vector<std::string>{"startup", "socket", "nonblocking", "bind",
                                                      "close", "cleanup"}));
}

TEST(Connection, SendThatWouldBlockIsQuietAnyOtherFailureThrows) {
    // The Connection is built before either fake exists, so its set-up runs normally and the two
    // blocks below affect the send alone.
    Connection connection(testnet::loopback("127.0.0.32"));
    {
        const fake::FailingSocketCall failing(fake::SocketCall::SendTo,
                                              platform::ERROR_WOULD_BLOCK);
        EXPECT_NO_THROW(connection.SendPacket(KeysPacket()));
        // One failure shows that the send was really attempted and was not retried; without this
        // check a SendPacket that did nothing would pass.
        EXPECT_EQ(failing.failures(), 1);
    }
    {
        const fake::FailingSocketCall failing(fake::SocketCall::SendTo, 13);
        try {
            connection.SendPacket(KeysPacket());
            ADD_FAILURE() << "no error";
        } catch (const connection_error& error) {
            EXPECT_STREQ(error.what(), "Fehler 13 bei sendto().\n");
        }
    }
}

// ---- the link over real sockets

// The game host's side of a test: a blocking socket on <address>:1979, through the real
// platform layer so the fakes of a test do not touch it. It starts the socket layer of its
// own (Winsock counts start-ups), as it opens its socket before the bot's Connection.
class TestHost {
public:
    // Members are initialised in the order of their declaration, so the socket layer is started
    // before udpSocket() is called. Keep started_ ahead of sock_ when changing the fields.
    explicit TestHost(const char* address)
        : started_(native.socketStartup() == 0),
          address_(native.parseAddress(address)),
          sock_(native.udpSocket()) {
        EXPECT_TRUE(started_);
        EXPECT_EQ(native.bindSocket(sock_, address_, GAME_HOST_PORT), 0) << address;
    }
    // The socket is closed while the layer is still up, and the cleanup is skipped when the
    // startup failed, which keeps the two calls paired.
    ~TestHost() {
        native.closeSocket(sock_);
        if (started_) {
            native.socketCleanup();
        }
    }

    // Takes one key datagram and learns where the bot listens.
    std::vector<std::uint8_t> receiveKeys() {
        // The buffer is larger than the eight bytes of a key datagram, so one that is too long
        // shows up as a wrong size instead of being cut to fit.
        std::vector<std::uint8_t> buffer(64);
        const long length =
            native.receiveFrom(sock_, buffer.data(), buffer.size(), &botAddress_, &botPort_);
        // A failed receive comes back as an empty vector, which the callers' size or content
        // checks then reject.
        buffer.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
        return buffer;
    }

    // Sends a datagram of the given size whose last two bytes are frameNumber and ping
    // (when it is long enough) and whose vector RAM bytes all hold `fill`.
    void sendFrame(std::size_t size, std::uint8_t frameNumber, std::uint8_t fill = 0xA5,
                   platform::SocketHandle from = platform::INVALID_SOCKET_HANDLE) {
        // A size of 1 or 0 leaves no room for the trailer: such a datagram holds just the fill
        // byte or nothing.
        std::vector<std::uint8_t> datagram(size, fill);
        if (size >= 2) {
            datagram[size - 2] = frameNumber;
            datagram[size - 1] = 0x77;
        }
        const platform::SocketHandle sender =
            from == platform::INVALID_SOCKET_HANDLE ? sock_ : from;
        // The destination is whatever receiveKeys() stored, so connect() or receiveKeys() must
        // have run first. An ASSERT in a helper leaves the helper alone; the test itself
        // continues.
        ASSERT_EQ(native.sendTo(sender, datagram.data(), size, botAddress_, botPort_),
                  static_cast<long>(size));
    }

    // Opens the link to this host and lets the host learn the bot's port.
    void connect(Connection& connection) {
        KeysPacket keys;
        connection.SendPacket(keys);
        // The receive blocks until the datagram arrives and fills in the bot's address and port as
        // a side effect, which is what sendFrame() relies on.
        ASSERT_EQ(receiveKeys().size(), 8u);
    }

private:
    const bool started_;
    std::uint32_t address_;
    platform::SocketHandle sock_;
    std::uint32_t botAddress_ = 0;
    std::uint16_t botPort_ = 0;
};

TEST(ConnectionLoopback, KeyDatagramReachesPort1979WithItsEightBytes) {
    TestHost host(testnet::loopback("127.0.0.10"));
    Connection connection(testnet::loopback("127.0.0.10"));
    KeysPacket keys;
    keys.fire(true);
    keys.left(true);
    keys.ping = 200;
    connection.SendPacket(keys);
    // The key byte is 0x40 + 0x10 for left + 0x02 for fire = 0x52, and the ping of 200 follows
    // unchanged as the eighth byte.
    EXPECT_EQ(host.receiveKeys(),
              (std::vector<std::uint8_t>{'p', 'l', 'o', 'v', 'i', 'x', 0x52, 200}));
}

TEST(ConnectionLoopback, ThreeQueuedFramesLeaveTheThird) {
    TestHost host(testnet::loopback("127.0.0.11"));
    Connection connection(testnet::loopback("127.0.0.11"));
    host.connect(connection);
    // Each frame is filled with its own number, so the checks below can tell whether the vector
    // RAM and the trailer come from the same datagram.
    host.sendFrame(FRAME_PACKET_SIZE, 1, 0x01);
    host.sendFrame(FRAME_PACKET_SIZE, 2, 0x02);
    host.sendFrame(FRAME_PACKET_SIZE, 3, 0x03);

    FramePacket packet;
    connection.ReceivePacket(packet);
    EXPECT_EQ(packet.frameNumber, 3);
    EXPECT_EQ(packet.ping, 0x77);
    EXPECT_EQ(packet.vectorRam[0], 0x03);
    EXPECT_EQ(packet.vectorRam[VECTOR_RAM_SIZE - 1], 0x03);
    EXPECT_EQ(native.pollReadable(connection.sock), 0) << "all three consumed";
}

TEST(ConnectionLoopback, AStrangersDatagramIsDroppedWhateverItsSize) {
    if (testnet::ONE_LOOPBACK) {
        GTEST_SKIP() << testnet::NO_STRANGER_REASON;
    }
    TestHost host(testnet::loopback("127.0.0.12"));
    Connection connection(testnet::loopback("127.0.0.12"));
    host.connect(connection);
    // The stranger needs an address of its own to be told apart from the host; port 0 lets the
    // system choose a free one.
    const platform::SocketHandle stranger = native.udpSocket();
    ASSERT_EQ(native.bindSocket(stranger, native.parseAddress("127.0.0.13"), 0), 0);

    // The sizes cover an empty datagram, ones just below, at and just above the frame size, and
    // one far too long. The sender has to be checked before the size, or the odd sizes would raise
    // the error that a bad frame from the host does.
    for (const std::size_t size :
         {std::size_t(0), std::size_t(10), std::size_t(1025), std::size_t(FRAME_PACKET_SIZE),
          std::size_t(1027), std::size_t(4000)}) {
        // Before the host's frame: skipped while waiting for it. After it: the packet
        // keeps the host's frame.
        host.sendFrame(size, 90, 0xEE, stranger);
        host.sendFrame(FRAME_PACKET_SIZE, 7, 0x07);
        host.sendFrame(size, 91, 0xEE, stranger);
        FramePacket packet;
        connection.ReceivePacket(packet);
        EXPECT_EQ(packet.frameNumber, 7) << size;
        EXPECT_EQ(packet.vectorRam[0], 0x07) << size;
        // An empty queue proves that the trailing stranger was consumed as well, so the next size
        // starts without leftovers.
        EXPECT_EQ(native.pollReadable(connection.sock), 0) << size;
    }
    native.closeSocket(stranger);
}

TEST(ConnectionLoopback, WrongSizedFramesFromTheHostRaiseTheReceiveMessage) {
    TestHost host(testnet::loopback("127.0.0.14"));
    Connection connection(testnet::loopback("127.0.0.14"));
    host.connect(connection);
    // A short datagram is a good receive (code 0); a long one is cut (code EMSGSIZE, on
    // Windows WSAEMSGSIZE).
    const struct {
        std::size_t size;
        const char* message;
    } cases[] = {
        {1025, "Fehler 0 bei recvfrom().\n"},
#ifdef _WIN32
        {1027, "Fehler 10040 bei recvfrom().\n"},
#else
        {1027, "Fehler 90 bei recvfrom().\n"},
#endif
        {1, "Fehler 0 bei recvfrom().\n"},
    };
    for (const auto& c : cases) {
        // One Connection serves all rows: the bad datagram is taken off the queue by the receive
        // that throws, so the link stays usable for the next row.
        host.sendFrame(c.size, 1);
        FramePacket packet;
        try {
            connection.ReceivePacket(packet);
            ADD_FAILURE() << "no error for " << c.size;
        } catch (const connection_error& error) {
            EXPECT_STREQ(error.what(), c.message) << c.size;
        }
    }
}

TEST(ConnectionLoopback, AWrongSizedFrameAfterAGoodOneStillFails) {
    TestHost host(testnet::loopback("127.0.0.15"));
    Connection connection(testnet::loopback("127.0.0.15"));
    host.connect(connection);
    // The good frame is already in hand when the bad one is read, so this shows that the size
    // check also applies to datagrams found while draining the queue.
    host.sendFrame(FRAME_PACKET_SIZE, 1);
    host.sendFrame(1027, 2);
    FramePacket packet;
    EXPECT_THROW(connection.ReceivePacket(packet), connection_error);
}

TEST(ConnectionLoopback, FailingReceiveCarriesItsCode) {
    TestHost host(testnet::loopback("127.0.0.16"));
    Connection connection(testnet::loopback("127.0.0.16"));
    host.connect(connection);
    // A real frame must be waiting, because ReceivePacket first waits for data and would otherwise
    // not get as far as the faked receive.
    host.sendFrame(FRAME_PACKET_SIZE, 1);
    const fake::FailingSocketCall failing(fake::SocketCall::ReceiveFrom, 104);
    FramePacket packet;
    try {
        connection.ReceivePacket(packet);
        ADD_FAILURE() << "no error";
    } catch (const connection_error& error) {
        EXPECT_STREQ(error.what(), "Fehler 104 bei recvfrom().\n");
    }
}

TEST(ConnectionLoopback, FailingPollEndsTheDrainWithTheFrameHeld) {
    TestHost host(testnet::loopback("127.0.0.17"));
    Connection connection(testnet::loopback("127.0.0.17"));
    host.connect(connection);
    host.sendFrame(FRAME_PACKET_SIZE, 1);
    // With two frames queued a working drain would end on number 2; ending on number 1 without an
    // exception shows that a failed poll stops the drain and is not treated as an error.
    host.sendFrame(FRAME_PACKET_SIZE, 2);
    const fake::FailingSocketCall failing(fake::SocketCall::PollReadable, 4);
    FramePacket packet;
    connection.ReceivePacket(packet);
    EXPECT_EQ(packet.frameNumber, 1);
}

// A wait that wakes without a datagram (a signal on POSIX) makes the non-blocking receive
// report "would block"; the receive waits again instead of ending the run.
int spuriousWakeups = 0;
// The counter has three states: 0 before the first receive, 1 after the faked failure, -1 once a
// real receive has been made. Only in state 1 is the error code faked.
int lastErrorAfterWakeup() {
    return spuriousWakeups > 0 ? platform::ERROR_WOULD_BLOCK : native.lastError();
}
long receiveAfterSpuriousWakeup(platform::SocketHandle sock, void* buffer, std::size_t capacity,
                                std::uint32_t* from, std::uint16_t* port) {
    if (spuriousWakeups == 0) {
        ++spuriousWakeups;
        return -1;
    }
    spuriousWakeups = -1;
    return native.receiveFrom(sock, buffer, capacity, from, port);
}

TEST(ConnectionLoopback, WouldBlockAfterTheWaitWaitsAgain) {
    TestHost host(testnet::loopback("127.0.0.18"));
    Connection connection(testnet::loopback("127.0.0.18"));
    host.connect(connection);
    host.sendFrame(FRAME_PACKET_SIZE, 9);
    const platform::ScopedApi restore;
    // A finished run leaves -1 behind. Without the reset a repeated run in the same process would
    // go straight to the real receive and pass without testing the second wait.
    spuriousWakeups = 0;
    platform::api().receiveFrom = receiveAfterSpuriousWakeup;
    platform::api().lastError = lastErrorAfterWakeup;
    FramePacket packet;
    connection.ReceivePacket(packet);
    EXPECT_EQ(packet.frameNumber, 9);
    EXPECT_EQ(spuriousWakeups, -1) << "the frame came with the second receive";
}

}  // namespace
