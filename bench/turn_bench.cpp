// The player's turn (ExamplePlayer::MakeTurn) on the busy frame, and whole turns of the
// run loop (decode, motion update, turn) frame after frame over the busy sequence.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <exception>

#include "frames.h"

namespace {

using Clock = std::chrono::steady_clock;

const double FRAME_BUDGET_SECONDS = 1.0 / 60.0;  // 16.7 ms between two frames of the game
const double PERCENT = 100.0;

// The player's state that a turn changes and the next one reads.
struct PlayerState {
    int gameMode = 0;
    int muzzleHot = 0;
    int calibrationCounter = 0;
    int memorizeRotations = 0;
    bool saucerAlarm = false;
    int movementSequence = -1;
    int winkelbyte = 0;

    void save(const Ship& ship) {
        gameMode = ::gameMode;
        muzzleHot = ::muzzleHot;
        calibrationCounter = calibration_counter;
        memorizeRotations = memorize_rotations;
        saucerAlarm = saucer_alarm;
        movementSequence = movement_sequence;
        winkelbyte = ship.winkelbyte;
    }
    void restore(Ship& ship) const {
        ::gameMode = gameMode;
        ::muzzleHot = muzzleHot;
        calibration_counter = calibrationCounter;
        memorize_rotations = memorizeRotations;
        saucer_alarm = saucerAlarm;
        movement_sequence = movementSequence;
        ship.winkelbyte = winkelbyte;
    }
};

// MakeTurn on the busy frame, each time from the player's state after the whole turns of
// the warm-up frames. Between turns the state is put back and the tasks planned for later
// frames (a shot's prediction) are dropped, outside the time (manual timing); the turns'
// key actions are due at once and leave no trace.
void MakeTurn(benchmark::State& state) {
    try {
        bench::busyFrame();  // checks the data
        const std::vector<FramePacket>& frames = bench::loadFrames(bench::BUSY_FILE);
        bench::Bot bot;
        for (int i = 0; i < bench::BUSY_WARMUP_FRAMES; ++i) {
            bot.turn(frames[static_cast<std::size_t>(i)]);
        }
        bot.decode(frames[bench::BUSY_WARMUP_FRAMES]);
        bench::dropTasks();
        PlayerState saved;
        saved.save(bot.status().ship);

        for (auto _ : state) {
            saved.restore(bot.status().ship);
            const Clock::time_point start = Clock::now();
            bot.makeTurn();
            benchmark::ClobberMemory();
            const Clock::time_point end = Clock::now();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            bench::dropTasks();
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// One iteration is one frame of the busy sequence, played as the run loop plays it. At the
// end of the sequence a fresh bot is warmed up on the warm-up frames, outside the time.
void WholeTurn(benchmark::State& state) {
    try {
        bench::busyFrame();  // checks the data
        const std::vector<FramePacket>& frames = bench::loadFrames(bench::BUSY_FILE);
        const std::size_t first = bench::BUSY_WARMUP_FRAMES;
        std::unique_ptr<bench::Bot> bot;
        std::size_t next = frames.size();
        std::uint64_t asteroids = 0;
        // Wall-clock time of the measured turns, for the share of the frame budget.
        double measured = 0.0;
        Clock::time_point mark = Clock::now();
        for (auto _ : state) {
            if (next == frames.size()) {
                measured += std::chrono::duration<double>(Clock::now() - mark).count();
                state.PauseTiming();
                bot.reset();  // the old bot's objects go before the new one's globals are set
                bot.reset(new bench::Bot());
                for (std::size_t i = 0; i < first; ++i) {
                    bot->turn(frames[i]);
                }
                next = first;
                state.ResumeTiming();
                mark = Clock::now();
            }
            bot->turn(frames[next++]);
            benchmark::ClobberMemory();
            asteroids += bot->status().asteroidCount;
        }
        measured += std::chrono::duration<double>(Clock::now() - mark).count();
        const double turns = std::max<double>(1.0, static_cast<double>(state.iterations()));
        state.counters["budget%"] = measured / turns / FRAME_BUDGET_SECONDS * PERCENT;
        state.counters["asteroids"] = static_cast<double>(asteroids) / turns;
        state.counters["frames"] = static_cast<double>(frames.size() - first);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

}  // namespace

BENCHMARK(MakeTurn)->Name("MakeTurn/busy")->UseManualTime();
BENCHMARK(WholeTurn)->Name("WholeTurn/busy");
