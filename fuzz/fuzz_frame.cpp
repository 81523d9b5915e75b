// Fuzz target: one frame datagram through the screen decoder and the trackers, then a
// turn of the player on what was decoded.
#include <cstddef>
#include <cstdint>

#include "exampleplayer.h"
#include "fuzz_common.h"
#include "game.h"
#include "gamestatus.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::resetPlayer();
    const FramePacket packet = fuzz::frameFrom(data, size);
    ExamplePlayer player;
    Game game(fuzz::connection(), &player);
    GameStatus status;
    status.frameno = packet.frameNumber;
    game.InterpretScreen(packet, status);
    fuzz::checkDecoded(packet, status);
    updateMotion(status, 0);
    KeysPacket keys;
    keys.clear();
    status.turn = 1;
    player.MakeTurn(status, keys);
    fuzz::checkKeys(keys);
    fuzz::resetPlayer();  // the schedule may hold a predicted shot
    return 0;
}
