// Whole games of the bot and of the pilot in the arena: the run loop, the player and the host's
// game in one process on the virtual clock, timed over a whole 18000-frame game.
#include <benchmark/benchmark.h>

#include "arenagame.h"
#include "exampleplayer.h"

namespace {

const int GAME_FRAMES = 18000;
const int GAME_SEED = 1;

void ArenaGame(benchmark::State& state, const char* player) {
    arena::GameSetup setup;
    setup.player = player;
    setup.seed = GAME_SEED;
    setup.frames = GAME_FRAMES;
    double frames = 0;
    for (auto _ : state) {
        // The bot's globals start each game as in a process of its own.
        ResetPlayerGlobals();
        const arena::GameResult result = arena::playGame(setup);
        if (result.failed) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        frames += result.record.frames;
    }
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(ArenaGame, bot, "bot")
    ->Name("ArenaGame/bot")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK_CAPTURE(ArenaGame, pilot, "pilot")
    ->Name("ArenaGame/pilot")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace
