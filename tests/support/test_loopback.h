// The loopback address of a test's game host. Each test has one of its own, so the tests of
// the suites can run side by side. With FELS_TESTS_ONE_LOOPBACK (the Windows build run under
// Wine) every test uses 127.0.0.1 and the tests run one at a time: Wine binds a datagram
// socket that is bound to any other loopback address to the loopback device on every
// address, so its datagrams leave from 127.0.0.1 and no two such hosts can share port 1979.
#pragma once

namespace testnet {

constexpr const char* ONLY_LOOPBACK = "127.0.0.1";

#ifdef FELS_TESTS_ONE_LOOPBACK
constexpr bool ONE_LOOPBACK = true;
#else
constexpr bool ONE_LOOPBACK = false;
#endif

constexpr const char* loopback(const char* address) {
    return ONE_LOOPBACK ? ONLY_LOOPBACK : address;
}

// Why a test that needs a sender of a second address (a stranger to the bot) cannot run.
constexpr const char* NO_STRANGER_REASON =
    "all datagrams of this process leave from 127.0.0.1 (one loopback address, see README)";

}  // namespace testnet
