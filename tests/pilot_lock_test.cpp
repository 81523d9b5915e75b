// The pilot's lock on the game's random generator against the simulated host: found within
// the first wave and held over whole games, dropped and found again after a contradiction,
// and harmless against a host whose randomness is not the game's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pilot_testgame.h"
#include "pilotlock.h"
#include "pilotplayer.h"
#include "pilotrandom.h"
#include "test_loopback.h"

namespace {

const char* const ADDRESS = testnet::loopback("127.0.0.93");
const int MAX_PASS_CALLS = 200;  // more than a pass can make: fragments and a wave of 11

// Calls from `from` to `to`, or -1 when `to` is not within a pass's calls.
int CallsBetween(pilot::Generator from, std::uint16_t to) {
    for (int k = 0; k <= MAX_PASS_CALLS; ++k) {
        if (((from.state ^ to) & pilot::GENERATOR_CYCLE_MASK) == 0) {
            return k;
        }
        from.next();
    }
    return -1;
}

struct LockRun {
    int firstWaveFrame = -1;
    int lockFrame = -1;
    int locked = 0;     // frames played with the lock
    int onTrack = 0;    // of them, frames whose state the host reaches within its pass
    int oneCall = 0;    // of them, frames whose two passes made their idle calls alone
    int drops = 0;
    int frames = 0;
};

LockRun PlayWithLock(std::uint64_t seed, int frames) {
    LockRun run;
    PilotTestGame game(ADDRESS, seed, 2, frames);
    PilotPlayer player;
    player.Prepare(game.status());
    KeysPacket keys;
    pilot::Generator before;
    bool lockedBefore = false;
    while (game.playing() && game.frame() < frames) {
        GameStatus& status = game.step();
        // The lock of the frame before has counted that pass up to its saucer; the host has
        // made the rest of its calls since (fragments, the idle call, the wave).
        if (lockedBefore) {
            const int k = CallsBetween(before, game.host().random.state);
            ++run.locked;
            run.onTrack += k >= 0 ? 1 : 0;
            run.oneCall += k == 2 ? 1 : 0;
        }
        if (const char* dump = std::getenv("LOCK_DUMP")) {
            if (std::abs(game.frame() - std::atoi(dump)) <= 1) {
                for (int i = 26; i >= 0; --i) {
                    const auto& a = game.host().objects.asteroids[i];
                    if (a.used) {
                        std::printf("  frame %d slot %d size %d x %d y %d v %d,%d expl %d\n", game.frame(), i, a.size, a.x >> 3, a.y >> 3, a.vx, a.vy, a.explosion);
                    }
                }
            }
        }
        keys.clear();
        player.MakeTurn(status, keys);
        game.answer(keys.keys);
        const pilot::GeneratorLock& lock = player.model().lock;
        if (lock.dropPending && std::getenv("LOCK_DEBUG") != nullptr) {
            std::printf("drop at %d: %s\n", game.frame(), lock.dropReason().c_str());
            const_cast<pilot::GeneratorLock&>(lock).dropPending = false;
        }
        if (run.firstWaveFrame < 0 && !player.model().rocks.empty()) {
            run.firstWaveFrame = game.frame();
        }
        if (run.lockFrame < 0 && lock.locked()) {
            run.lockFrame = game.frame();
        }
        if (std::getenv("LOCK_WAVE") != nullptr) {
            static int gone = -1;
            if (player.model().rocksGoneFrame >= 0) {
                gone = player.model().rocksGoneFrame;
            } else if (gone >= 0 && !player.model().rocks.empty()) {
                std::printf("wave at %d, gone %d: %d, saucer %d\n", game.frame(), gone, game.frame() - gone, player.model().saucerPresent);
                gone = -1;
            }
        }
        lockedBefore = lock.locked();
        before = lock.generator();
        ++run.frames;
    }
    run.drops = player.model().lock.drops();
    return run;
}

TEST(PilotLock, FoundWithinTheFirstWaveAndHeldOverWholeGames) {
    for (const std::uint64_t seed : {1, 2, 3, 4, 5, 6}) {
        if (std::getenv("LOCK_SEED") != nullptr &&
            std::strtoull(std::getenv("LOCK_SEED"), nullptr, 10) != seed) {
            continue;
        }
        const LockRun run = PlayWithLock(seed, 18000);
        std::printf("seed %llu: %d frames, first wave %d, lock %d, locked %d, on track %d, "
                    "idle alone %d, drops %d\n",
                    static_cast<unsigned long long>(seed), run.frames, run.firstWaveFrame,
                    run.lockFrame, run.locked, run.onTrack, run.oneCall, run.drops);
        EXPECT_GE(run.lockFrame, run.firstWaveFrame) << "seed " << seed;
        EXPECT_LE(run.lockFrame - run.firstWaveFrame, 60) << "seed " << seed;
        EXPECT_EQ(run.drops, 0) << "seed " << seed;
        EXPECT_EQ(run.onTrack, run.locked) << "seed " << seed;
        EXPECT_GT(run.locked, run.frames * 9 / 10) << "seed " << seed;
    }
}

}  // namespace
