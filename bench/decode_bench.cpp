// The screen decoder (Game::InterpretScreen) on single recorded frames, each next to a
// bare loop that only reads the same 512 words, so the decoder's cost can be given as a
// multiple of touching the data.
#include <benchmark/benchmark.h>

#include <exception>

#include "frames.h"

namespace {

const int BYTE_BITS = 8;

// The frame a benchmark decodes: the only frame of a one-frame excerpt, or in the busy
// excerpt the busy frame after its warm-up (checked to be busy still).
int frameIndex(const std::string& file) {
    if (file != bench::BUSY_FILE) {
        return 0;
    }
    bench::busyFrame();
    return bench::BUSY_WARMUP_FRAMES;
}

// Decodes the same frame again and again. The warm-up frames (and from the second pass on,
// the frame itself) leave the trackers with the previous frame's objects, as in play.
void Decode(benchmark::State& state, const char* file) {
    try {
        const std::vector<FramePacket>& frames = bench::loadFrames(file);
        const int index = frameIndex(file);
        bench::Bot bot;
        for (int i = 0; i < index; ++i) {
            bot.decode(frames[static_cast<std::size_t>(i)]);
        }
        const FramePacket& packet = frames[static_cast<std::size_t>(index)];
        for (auto _ : state) {
            bot.game().InterpretScreen(packet, bot.status());
            benchmark::DoNotOptimize(bot.status().asteroidCount);
            benchmark::ClobberMemory();
        }
        state.counters["asteroids"] = bot.status().asteroidCount;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// Reads all 512 little-endian words of the vector RAM, one at a time, and does nothing
// with them: the least any decoder that looks at every word must spend.
void BareRead(benchmark::State& state, const char* file) {
    try {
        const std::vector<FramePacket>& frames = bench::loadFrames(file);
        FramePacket packet = frames[static_cast<std::size_t>(frameIndex(file))];
        benchmark::DoNotOptimize(packet);
        for (auto _ : state) {
            for (int p = 0; p < VECTOR_RAM_SIZE; p += 2) {
                const int word = packet.vectorRam[p] | packet.vectorRam[p + 1] << BYTE_BITS;
                benchmark::DoNotOptimize(word);
            }
            benchmark::ClobberMemory();
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

}  // namespace

BENCHMARK_CAPTURE(Decode, quiet, bench::QUIET_FILE);
BENCHMARK_CAPTURE(BareRead, quiet, bench::QUIET_FILE);
BENCHMARK_CAPTURE(Decode, busy, bench::BUSY_FILE);
BENCHMARK_CAPTURE(BareRead, busy, bench::BUSY_FILE);
BENCHMARK_CAPTURE(Decode, letters, bench::LETTERS_FILE);
BENCHMARK_CAPTURE(BareRead, letters, bench::LETTERS_FILE);
