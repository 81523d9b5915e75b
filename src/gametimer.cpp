// The millisecond clock and the sleep of the whole bot, on the platform's counter.
#include <cstdint>

#include "game.h"
#include "platform/platform.h"

namespace {

const std::uint64_t MILLIS_PER_SECOND = 1000;

}  // namespace

std::uint32_t GetTimer() {
    static std::uint64_t frequence = 0;
    if (frequence == 0) {
        frequence = platform::api().performanceFrequency();
        // A counter without a frequency gives no time; try again on the next call.
        if (frequence == 0) {
            return 0;
        }
    }
    const std::uint64_t counter = platform::api().performanceCounter();
    // Multiplication modulo 2^64, then division, then cut to 32 bits: callers only ever
    // take unsigned 32-bit differences of two readings.
    return static_cast<std::uint32_t>(counter * MILLIS_PER_SECOND / frequence);
}

void Sleep(std::uint32_t milliseconds) {
    platform::api().sleepMs(milliseconds);
}
