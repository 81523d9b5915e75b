// Shared pieces of the fuzz targets: a frame datagram cut from the fuzzer's bytes, a quiet
// standard output, and a fresh player and heading model for every input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "connection.h"
#include "displaylist.h"
#include "exampleplayer.h"
#include "gameobject.h"
#include "gamestatus.h"

namespace fuzz {

// The bytes as one frame datagram: cut at 1026 bytes, padded with zeros.
inline FramePacket frameFrom(const std::uint8_t* data, std::size_t size) {
    FramePacket packet;
    std::uint8_t bytes[FRAME_PACKET_SIZE] = {};
    std::memcpy(bytes, data, std::min<std::size_t>(size, sizeof bytes));
    std::memcpy(&packet, bytes, sizeof packet);
    return packet;
}

// The player's calibration and hyperspace lines go to standard output at fuzzing speed;
// libFuzzer reports on standard error, so standard output is dropped.
inline void silenceStdout() {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::fclose(stdout);
    }
}

// The player keeps its state in globals from turn to turn; each input starts from the
// state of a fresh run, so an input behaves the same whatever ran before it.
inline void resetPlayer() {
    ResetPlayerGlobals();
    initialize_winkelbyte();
}

// What every decoded frame must satisfy, whatever the bytes were: the counts match the
// arrays and the trackers were handed exactly the frame's objects (a frame that is not a
// display list leaves the trackers as they were).
inline void checkDecoded(const FramePacket& packet, const GameStatus& status) {
    const bool decoded = vg::isDisplayList(packet);
    const bool sane =
        status.state >= GameStatus::STATE_UNKNOWN && status.state <= GameStatus::STATE_HIGHSCORE &&
        status.asteroidCount <= static_cast<std::uint32_t>(MAX_ASTEROIDS) &&
        status.shotCount <= static_cast<std::uint32_t>(MAX_SHOTS) &&
        status.explosionCount <= static_cast<std::uint32_t>(MAX_EXPLOSIONS) &&
        status.largeAsteroidCount + status.mediumAsteroidCount + status.smallAsteroidCount ==
            status.asteroidCount &&
        (!decoded || (status.asteroidManager.count() == status.asteroidCount &&
                      status.shotManager.count() == status.shotCount));
    if (!sane) {
        std::abort();
    }
}

// The keys of a turn: the always-set bit is set, and never both rotation keys.
inline void checkKeys(const KeysPacket& keys) {
    if ((keys.keys & KeysPacket::KEYS_RELEASED) == 0 || (keys.left() && keys.right())) {
        std::abort();
    }
}

// The decoder needs a link; it is never used for sending, one is opened per process.
inline Connection& connection() {
    static Connection link("127.0.0.1");
    return link;
}

}  // namespace fuzz
