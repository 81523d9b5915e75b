// Fuzz target: the input as a sequence of frame datagrams (1026 bytes each, the last one
// padded), each through decode, motion update and a turn with the run loop's frame
// bookkeeping, so tracking and the player see a changing field.
#include <cstddef>
#include <cstdint>

#include "exampleplayer.h"
#include "fuzz_common.h"
#include "game.h"
#include "gamestatus.h"

namespace {

// A longer input adds frames, not depth the fuzzer can use; this bounds one run's time.
const std::size_t MAX_FRAMES = 64;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    fuzz::resetPlayer();
    ExamplePlayer player;
    Game game(fuzz::connection(), &player);
    GameStatus status;
    KeysPacket keys;
    keys.clear();

    std::uint8_t expected = 0;
    std::size_t frames = 0;
    for (std::size_t offset = 0; offset < size && frames < MAX_FRAMES;
         offset += FRAME_PACKET_SIZE, ++frames) {
        const FramePacket packet = fuzz::frameFrom(data + offset, size - offset);
        // Frame bookkeeping as the run loop does it: a jump of the frame number counts
        // the frames in between as lost.
        int lost = 0;
        if (frames == 0) {
            status.frameno = packet.frameNumber;
        } else {
            expected = static_cast<std::uint8_t>(expected + 1);
            lost = static_cast<std::uint8_t>(packet.frameNumber - expected);
            status.frameno = static_cast<std::int32_t>(static_cast<std::uint32_t>(status.frameno) +
                                                       1 + static_cast<std::uint32_t>(lost));
        }
        expected = packet.frameNumber;

        game.InterpretScreen(packet, status);
        fuzz::checkDecoded(packet, status);
        updateMotion(status, lost);
        status.turn = static_cast<std::int32_t>(frames + 1);
        keys.clear();
        player.MakeTurn(status, keys);
        fuzz::checkKeys(keys);
        game.hyperspacePressed = keys.hyperspace();
    }
    fuzz::resetPlayer();
    return 0;
}
