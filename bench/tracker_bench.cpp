// The per-frame updates of the bot's trackers on the busy frame: pairing the frame's new
// asteroids and shots with the tracked ones (ObjectManager::Update), and advancing every
// motion estimate (updateMotion).
#include <benchmark/benchmark.h>

#include <chrono>
#include <exception>

#include "frames.h"

namespace {

using Clock = std::chrono::steady_clock;

// Copies of a tracker's objects; the tracker owns them.
void cloneInto(const ObjectManager& from, ObjectManager& to) {
    for (unsigned int i = 0; i < from.count(); ++i) {
        const GameObject* const o = from[i];
        if (o->type == TYPE_ASTEROID) {
            to.Add(new Asteroid(static_cast<const Asteroid&>(*o)));
        } else {
            to.Add(new Shot(static_cast<const Shot&>(*o)));
        }
    }
}

// The frame's new objects as the decoder hands them to the trackers.
void freshObjects(const GameStatus& s, ObjectManager& asteroids, ObjectManager& shots) {
    for (std::uint32_t i = 0; i < s.asteroidCount; ++i) {
        const Asteroid& a = s.asteroids[i];
        asteroids.Add(new Asteroid(static_cast<int>(a.sighting.x), static_cast<int>(a.sighting.y),
                                   a.shape, a.scale));
    }
    for (std::uint32_t i = 0; i < s.shotCount; ++i) {
        const Shot& shot = s.shots[i];
        shots.Add(new Shot(static_cast<int>(shot.sighting.x), static_cast<int>(shot.sighting.y)));
    }
}

// Both trackers' Update on the busy frame, against the tracked objects of the frame before
// it. Copying those in and making the new objects is left out of the time (manual timing).
void TrackerUpdate(benchmark::State& state) {
    try {
        bench::busyFrame();  // checks the data
        const std::vector<FramePacket>& frames = bench::loadFrames(bench::BUSY_FILE);
        bench::Bot bot;
        for (int i = 0; i < bench::BUSY_WARMUP_FRAMES; ++i) {
            bot.decode(frames[static_cast<std::size_t>(i)]);
        }
        GameStatus& before = bot.status();
        bench::Bot busy;
        for (int i = 0; i <= bench::BUSY_WARMUP_FRAMES; ++i) {
            busy.decode(frames[static_cast<std::size_t>(i)]);
        }
        const GameStatus& now = busy.status();

        for (auto _ : state) {
            ObjectManager trackedAsteroids;
            ObjectManager trackedShots;
            ObjectManager newAsteroids;
            ObjectManager newShots;
            cloneInto(before.asteroidManager, trackedAsteroids);
            cloneInto(before.shotManager, trackedShots);
            freshObjects(now, newAsteroids, newShots);

            const Clock::time_point start = Clock::now();
            trackedAsteroids.Update(&newAsteroids);
            trackedShots.Update(&newShots);
            benchmark::ClobberMemory();
            const Clock::time_point end = Clock::now();

            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            trackedAsteroids.ClearDelete();
            trackedShots.ClearDelete();
        }
        state.counters["asteroids"] = now.asteroidCount;
        state.counters["shots"] = now.shotCount;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// updateMotion on the decoded busy frame, again and again: its cost does not depend on
// the values, only on how many objects there are.
void MotionUpdate(benchmark::State& state) {
    try {
        bench::busyFrame();  // checks the data
        const std::vector<FramePacket>& frames = bench::loadFrames(bench::BUSY_FILE);
        bench::Bot bot;
        for (int i = 0; i <= bench::BUSY_WARMUP_FRAMES; ++i) {
            bot.decode(frames[static_cast<std::size_t>(i)]);
        }
        GameStatus& status = bot.status();
        for (auto _ : state) {
            updateMotion(status, 0);
            benchmark::ClobberMemory();
        }
        state.counters["objects"] = status.asteroidCount + status.shotCount +
                                    status.explosionCount + status.asteroidManager.count() +
                                    status.shotManager.count();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

}  // namespace

BENCHMARK(TrackerUpdate)->Name("TrackerUpdate/busy")->UseManualTime();
BENCHMARK(MotionUpdate)->Name("MotionUpdate/busy");
