// Fuzz target: the letter reading of the high-score entry on one frame datagram, for
// every letter index the entry asks for and a few outside that range.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"
#include "game.h"

namespace {

const int FIRST_INDEX = -1;
const int LAST_INDEX = 4;  // the entry asks for 0 to 2

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FramePacket packet = fuzz::frameFrom(data, size);
    Game game(fuzz::connection(), nullptr);
    for (int index = FIRST_INDEX; index <= LAST_INDEX; ++index) {
        char shown = '\0';
        game.InterpretHighscoreScreen(packet, index, &shown);
        game.InterpretHighscoreScreen(packet, index, nullptr);
    }
    return 0;
}
