// The pilot's turn (PilotPlayer::MakeTurn: model update and plan) on the busy frame and over
// the busy sequence, the turn-time distribution of a whole game against the host's game, and
// the lock's two searches of the generator's states (its dearest turns).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <vector>

#include "displaylist.h"
#include "frames.h"
#include "hostdisplay.h"
#include "hostgame.h"
#include "pilotlock.h"
#include "pilotplayer.h"
#include "rules/constants.h"
#include "rules/generator.h"

namespace {

using Clock = std::chrono::steady_clock;

const int GAME_FRAMES = 18000;
const int GAME_SEED = 1;
const int FRAME_CYCLE = 2;  // frames from a frame to the first sight of its answer
const double MS = 1000.0;

// The busy sequence decoded as the run loop decodes it, each frame with its status kept.
struct Decoded {
    explicit Decoded(const std::vector<FramePacket>& frames) : game(connection, nullptr) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            status.frameno = static_cast<int>(i) + 1;
            game.InterpretScreen(frames[i], status);
        }
    }
    Connection connection{"127.0.0.1"};
    Game game;
    GameStatus status;
};

// MakeTurn on the busy frame, each time from the pilot's state after the turns of the
// warm-up frames (the copy is made outside the time).
void PilotTurn(benchmark::State& state) {
    try {
        bench::busyFrame();  // checks the data
        const std::vector<FramePacket>& frames = bench::loadFrames(bench::BUSY_FILE);
        Connection connection("127.0.0.1");
        Game game(connection, nullptr);
        GameStatus status;
        PilotPlayer warm;
        warm.Prepare(status);
        KeysPacket keys;
        for (int i = 0; i <= bench::BUSY_WARMUP_FRAMES; ++i) {
            status.frameno = i + 1;
            game.InterpretScreen(frames[static_cast<std::size_t>(i)], status);
            if (i < bench::BUSY_WARMUP_FRAMES) {
                keys.clear();
                warm.MakeTurn(status, keys);
            }
        }
        for (auto _ : state) {
            PilotPlayer player = warm;
            keys.clear();
            const Clock::time_point start = Clock::now();
            player.MakeTurn(status, keys);
            benchmark::ClobberMemory();
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// One iteration is one frame of the busy sequence: decode and the pilot's turn. At the end
// of the sequence a fresh pilot starts again, outside the time.
void PilotWholeTurn(benchmark::State& state) {
    try {
        bench::busyFrame();
        const std::vector<FramePacket>& frames = bench::loadFrames(bench::BUSY_FILE);
        Connection connection("127.0.0.1");
        std::unique_ptr<Game> game;
        std::unique_ptr<GameStatus> status;
        std::unique_ptr<PilotPlayer> player;
        std::size_t next = frames.size();
        KeysPacket keys;
        for (auto _ : state) {
            if (next == frames.size()) {
                state.PauseTiming();
                game.reset(new Game(connection, nullptr));
                status.reset(new GameStatus());
                player.reset(new PilotPlayer());
                player->Prepare(*status);
                next = 0;
                state.ResumeTiming();
            }
            status->frameno = static_cast<int>(next) + 1;
            game->InterpretScreen(frames[next++], *status);
            keys.clear();
            player->MakeTurn(*status, keys);
            benchmark::ClobberMemory();
        }
        state.counters["frames"] = static_cast<double>(frames.size());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// A whole 18000-frame game of the pilot against the host's game in this process, with the
// game's frame cycle; every turn (model and plan) timed with the real clock.
void PilotGameTurns(benchmark::State& state) {
    std::vector<double> turns;
    for (auto _ : state) {
        state.PauseTiming();
        turns.clear();
        host::HostSettings settings;
        settings.seed = GAME_SEED;
        settings.frameLimit = GAME_FRAMES;
        settings.maxGames = 1;
        host::HostGame host(settings);
        Connection connection("127.0.0.1");
        Game game(connection, nullptr);
        GameStatus status;
        PilotPlayer player;
        player.Prepare(status);
        std::vector<std::uint8_t> answers;
        host.step(rules::keys::START);
        KeysPacket keys;
        FramePacket packet;
        state.ResumeTiming();
        for (int frame = 1; host.phase == host::Phase::PLAY; ++frame) {
            const int answered = frame - FRAME_CYCLE;
            host.step(answered >= 1 ? answers[static_cast<std::size_t>(answered - 1)] : 0);
            DisplayListWriter writer((frame & 1) != 0 ? JUMP_BUFFER_A : JUMP_BUFFER_B);
            host::buildFrame(host, writer);
            writer.copyTo(packet);
            status.frameno = frame;
            game.InterpretScreen(packet, status);
            keys.clear();
            const Clock::time_point start = Clock::now();
            player.MakeTurn(status, keys);
            turns.push_back(std::chrono::duration<double>(Clock::now() - start).count() * MS);
            answers.push_back(keys.keys);
            game.hyperspacePressed = keys.hyperspace();
        }
        state.counters["score"] =
            static_cast<double>(host.history.empty() ? 0 : host.history.back().score);
    }
    std::sort(turns.begin(), turns.end());
    if (!turns.empty()) {
        state.counters["median_ms"] = turns[turns.size() / 2];
        state.counters["p99_ms"] = turns[turns.size() * 99 / 100];
        state.counters["max_ms"] = turns.back();
    }
}

const std::uint16_t SEARCHED_STATE = 0x1234;
const int SEARCH_WAVE = 11;
const int SCREEN_SHIFT = 3;
const int FIELD_SCREEN_X = 1024;
const int FIELD_SCREEN_Y = 768;
const int HIGH_SCREEN_SHIFT = 5;
const int WAVE_LOW = 16;  // screen units into the slot's high byte

int ScreenWrap(int v, int period) {
    return ((v % period) + period) % period;
}

// A new wave of 11 from a state, as its first frame shows it.
pilot::LockFrame WaveFrame() {
    pilot::LockFrame f;
    f.frame = 1000;
    f.wave = true;
    rules::Generator g;
    g.state = SEARCHED_STATE;
    for (int i = 0; i < SEARCH_WAVE; ++i) {
        const rules::WaveAsteroidDraw r = rules::NextWaveAsteroid(g);
        pilot::BornAsteroid b;
        b.id = i + 1;
        b.size = rules::SIZE_LARGE;
        b.shape = r.shape;
        const int along = (r.high << HIGH_SCREEN_SHIFT) + WAVE_LOW;
        b.sx = r.leftEdge ? ScreenWrap(r.vx >> SCREEN_SHIFT, FIELD_SCREEN_X) : along;
        b.sy = r.leftEdge ? along : ScreenWrap(r.vy >> SCREEN_SHIFT, FIELD_SCREEN_Y);
        f.born.push_back(b);
    }
    return f;
}

// Two large asteroids of known velocity split in one pass, after the lock was lost.
pilot::LockFrame SplitFrame() {
    pilot::LockFrame f;
    f.frame = 1000;
    rules::Generator g;
    g.state = SEARCHED_STATE;
    for (int parent = 1; parent <= 2; ++parent) {
        for (int k = 0; k < 2; ++k) {
            const rules::FragmentDraw d = rules::NextFragment(g, 6, -6);
            pilot::BornAsteroid b;
            b.id = 10 * parent + k;
            b.size = rules::SIZE_MEDIUM;
            b.shape = d.shape;
            b.sx = 100 * parent;
            b.sy = 100;
            b.parent = parent;
            b.parentKnown = true;
            b.parentVx = 6;
            b.parentVy = -6;
            f.born.push_back(b);
        }
    }
    return f;
}

void LockSearch(benchmark::State& state, const pilot::LockFrame& frame) {
    const auto agrees = [](int, int, int) { return pilot::GeneratorLock::Fit::AGREES; };
    int guesses = 0;
    for (auto _ : state) {
        pilot::GeneratorLock lock;
        lock.update(frame, agrees);
        guesses = lock.guesses();
        benchmark::DoNotOptimize(guesses);
    }
    state.counters["guesses"] = guesses;
}

void PilotLockSearchWave(benchmark::State& state) {
    LockSearch(state, WaveFrame());
}

void PilotLockSearchSplits(benchmark::State& state) {
    LockSearch(state, SplitFrame());
}

}  // namespace

BENCHMARK(PilotLockSearchWave)->Name("PilotLockSearch/wave")->Unit(benchmark::kMicrosecond);
BENCHMARK(PilotLockSearchSplits)->Name("PilotLockSearch/splits")->Unit(benchmark::kMicrosecond);
BENCHMARK(PilotTurn)->Name("PilotTurn/busy")->UseManualTime();
BENCHMARK(PilotWholeTurn)->Name("PilotWholeTurn/busy");
BENCHMARK(PilotGameTurns)
    ->Name("PilotGameTurns/18000")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
