// The pilot's lock on the game's random generator against the simulated host: found within
// the first wave and held over whole games, dropped and found again after a contradiction,
// and harmless against a host whose randomness is not the game's.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "pilot_testgame.h"
#include "pilotforesight.h"
#include "pilotlock.h"
#include "pilotplayer.h"
#include "rules/generator.h"
#include "test_loopback.h"

namespace {

const char* const ADDRESS = testnet::loopback("127.0.0.93");
const int MAX_PASS_CALLS = 200;  // more than a pass can make: fragments and a wave of 11

// Calls from `from` to `to`, or -1 when `to` is not within a pass's calls.
int CallsBetween(rules::Generator from, std::uint16_t to) {
    for (int k = 0; k <= MAX_PASS_CALLS; ++k) {
        if (((from.state ^ to) & rules::GENERATOR_CYCLE_MASK) == 0) {
            return k;
        }
        from.next();
    }
    return -1;
}

struct LockRun {
    int firstWaveFrame = -1;
    int lockFrame = -1;
    int locked = 0;   // frames played with the lock
    int onTrack = 0;  // of them, frames whose state the host reaches within its pass
    int drops = 0;
    // Each drop's frame and the frame the lock was found again after it (-1: not again).
    std::vector<std::pair<int, int>> dropsAndRelocks;
    int frames = 0;
    int score = 0;
    int entriesForeseen = 0;      // saucer entries the saucer's clock foresaw
    int entriesMissed = 0;        // entries it did not, or foresaw wrongly
    int saucerShots = 0;          // shots the host's saucer fired while the pilot was locked
    int saucerShotsForeseen = 0;  // of them, shots the lock had foreseen for that pass
};

int SaucerShotsInFlight(const host::HostGame& host) {
    int n = 0;
    for (const rules::Shot& s : host.state.objects.saucerShots) {
        n += s.used ? 1 : 0;
    }
    return n;
}
const int SHOT_LOOKAHEAD = 60;

// The pilot plays a game; `change(game, lock)` runs after each host step, before the frame is
// read, with the lock as the pilot's last turn left it.
using Change = std::function<void(PilotTestGame&, const pilot::GeneratorLock&)>;
// `lostEvery` > 0: the first `lostLength` frames of every `lostEvery` never reach the pilot.
LockRun Play(std::uint64_t seed, int frames, int knowRandom, const Change& change,
             int lostEvery = 0, int lostLength = 1) {
    LockRun run;
    PilotTestGame game(ADDRESS, seed, 2, frames);
    PilotPlayer player;
    player.planWeights().knowRandom = knowRandom;
    player.Prepare(game.status());
    KeysPacket keys;
    rules::Generator before;
    bool lockedBefore = false;
    int foreseenShot = -1;         // the frame of the saucer's next shot, as the lock foresaw it
    pilot::plan::GameAhead ahead;  // the game stepped ahead from the belief
    int shotsBefore = 0;
    while (game.playing() && game.frame() < frames) {
        GameStatus& status = game.step();
        if (change) {
            change(game, player.model().lock);
        }
        // The lock of the frame before has counted that pass up to its saucer; the host has
        // made the rest of its calls since (fragments, the idle call, the wave) and this pass.
        if (lockedBefore) {
            ++run.locked;
            run.onTrack += CallsBetween(before, game.host().state.generator.state) >= 0 ? 1 : 0;
        }
        keys.clear();
        if (lostEvery > 0 && game.frame() % lostEvery < lostLength) {
            // The datagram never arrives: no turn, and the keys before stay held.
            game.answer(keys.keys);
            lockedBefore = false;
            ++run.frames;
            continue;
        }
        const int shotsNow = SaucerShotsInFlight(game.host());
        const bool shotFired = shotsNow > shotsBefore;
        shotsBefore = shotsNow;
        player.MakeTurn(status, keys);
        game.answer(keys.keys);
        const pilot::GeneratorLock& lock = player.model().lock;
        // A saucer shot of this pass: foreseen on the turn before?
        if (lock.locked() && shotFired) {
            ++run.saucerShots;
            run.saucerShotsForeseen += foreseenShot == player.model().frame ? 1 : 0;
        }
        if (lock.locked()) {
            const pilot::PilotModel& model = player.model();
            pilot::plan::StepGameAhead(model, model.world(), model.frame + 1, SHOT_LOOKAHEAD,
                                       ahead);
            foreseenShot = ahead.saucerShotFrame;
        } else {
            foreseenShot = -1;
        }
        if (run.firstWaveFrame < 0 && !player.model().asteroids.empty()) {
            run.firstWaveFrame = game.frame();
        }
        if (run.lockFrame < 0 && lock.locked()) {
            run.lockFrame = game.frame();
        }
        if (lock.drops() > static_cast<int>(run.dropsAndRelocks.size())) {
            run.dropsAndRelocks.emplace_back(game.frame(), -1);
        }
        if (!run.dropsAndRelocks.empty() && run.dropsAndRelocks.back().second < 0 &&
            lock.locked()) {
            run.dropsAndRelocks.back().second = game.frame();
        }
        lockedBefore = lock.locked();
        before = lock.generator();
        ++run.frames;
    }
    run.drops = player.model().lock.drops();
    run.entriesForeseen = player.model().saucerClock.checked;
    run.entriesMissed = player.model().saucerClock.missed;
    run.score = static_cast<int>(game.host().record.score);
    return run;
}

TEST(PilotLock, FoundWithinTheFirstWaveAndHeldOverWholeGames) {
    int drops = 0;
    int foreseen = 0, missed = 0;
    int shots = 0, shotsForeseen = 0;
    for (const std::uint64_t seed : {1, 2, 3, 4, 5, 6}) {
        const LockRun run = Play(seed, 18000, 1, nullptr);
        std::printf(
            "seed %llu: first wave in frame %d, locked in %d, held %d of %d frames, "
            "%d drop(s)\n",
            static_cast<unsigned long long>(seed), run.firstWaveFrame, run.lockFrame, run.locked,
            run.frames, run.drops);
        // The first frame of the wave leaves a few states; the lock is declared once three of
        // the velocities it foretold are pinned down by the sightings.
        EXPECT_GE(run.lockFrame, run.firstWaveFrame) << "seed " << seed;
        EXPECT_LE(run.lockFrame - run.firstWaveFrame, 12) << "seed " << seed;
        // Whenever it says it is locked, the host's generator is where it says.
        EXPECT_EQ(run.onTrack, run.locked) << "seed " << seed;
        EXPECT_GT(run.locked, run.frames * 85 / 100) << "seed " << seed;
        drops += run.drops;
        foreseen += run.entriesForeseen;
        missed += run.entriesMissed;
        shots += run.saucerShots;
        shotsForeseen += run.saucerShotsForeseen;
    }
    // The saucer's clock runs from the lock's frame counter: the first saucer of a game,
    // which shows it, is not foreseen, and now and then a count is off by a step.
    std::printf("saucer entries foreseen %d, missed %d\n", foreseen, missed);
    EXPECT_GE(foreseen, 4 * missed);
    // Each saucer shot in the pass the lock foresaw it in (its steps and its shot countdown);
    // a few come where the lock was only just found again.
    std::printf("saucer shots %d, foreseen %d\n", shots, shotsForeseen);
    EXPECT_GE(shotsForeseen * 10, shots * 9);
    // A drop comes from a pass the screen leaves open (asteroids of one picture on one spot),
    // and the lock is found again at the next split or wave: about one in two games over a
    // hundred, so six games may see a few more.
    EXPECT_LE(drops, 9);
}

// Two wave asteroids side by side, split in one pass: their fragments' places do not tell
// which pair is whose. Taken with the wrong parents the velocities the lock foretells are
// contradicted at once; the other way of pairing them keeps it.
TEST(PilotLock, FragmentsOfAsteroidsSplitSideBySideKeepTheLockWithTheRightParents) {
    const int WAVE = 4;
    const int FRAGMENT_ID = 100;
    const int SCREEN_X = rules::FIELD_X >> rules::UNIT_SHIFT;
    const int SCREEN_Y = rules::FIELD_Y >> rules::UNIT_SHIFT;
    const int MID_BAND = 16;  // screen units into the band of the drawn high byte
    rules::Generator made;
    made.state = 0x2468;
    pilot::LockFrame wave;
    wave.frame = 1;
    wave.wave = true;
    std::vector<rules::WaveAsteroidDraw> draws;
    for (int i = 0; i < WAVE; ++i) {
        const rules::WaveAsteroidDraw d = rules::NextWaveAsteroid(made);
        draws.push_back(d);
        pilot::BornAsteroid b;
        b.id = i + 1;
        b.size = rules::SIZE_LARGE;
        b.shape = d.shape;
        const int across = rules::Wrap(d.vx >> rules::UNIT_SHIFT, SCREEN_X);
        const int up = rules::Wrap(d.vy >> rules::UNIT_SHIFT, SCREEN_Y);
        const int band = (d.high << (rules::BYTE_SHIFT - rules::UNIT_SHIFT)) + MID_BAND;
        b.sx = d.leftEdge ? across : rules::Wrap(band + (d.vx >> rules::UNIT_SHIFT), SCREEN_X);
        b.sy = d.leftEdge ? rules::Wrap(band + (d.vy >> rules::UNIT_SHIFT), SCREEN_Y) : up;
        wave.born.push_back(b);
    }
    // The screen pins down every velocity the game drew, and rules out any other.
    std::vector<std::pair<int, std::pair<int, int>>> truth;
    for (int i = 0; i < WAVE; ++i) {
        truth.push_back({i + 1, {draws[i].vx, draws[i].vy}});
    }
    const auto allows = [&truth](int id, int vx, int vy) {
        for (const auto& t : truth) {
            if (t.first == id) {
                return t.second == std::make_pair(vx, vy) ? pilot::GeneratorLock::Fit::PINNED
                                                          : pilot::GeneratorLock::Fit::CONTRADICTS;
            }
        }
        return pilot::GeneratorLock::Fit::GONE;
    };
    // Asteroids 1 and 2 split in the next pass, in that order, two fragments each.
    pilot::LockFrame split;
    split.frame = 2;
    std::vector<pilot::BornAsteroid> right;
    const auto fragmentsOf = [&](rules::Generator g) {
        right.clear();
        for (int parent = 1; parent <= 2; ++parent) {
            for (int k = 0; k < 2; ++k) {
                const rules::FragmentDraw d =
                    rules::NextFragment(g, draws[parent - 1].vx, draws[parent - 1].vy);
                pilot::BornAsteroid b;
                b.id = FRAGMENT_ID + static_cast<int>(right.size());
                b.size = rules::SIZE_MEDIUM;
                b.shape = d.shape;
                b.parent = parent;
                right.push_back(b);
                truth.push_back({b.id, {d.vx, d.vy}});
            }
        }
    };
    // The nearest parents as the screen left them: the middle two swapped.
    const auto wrong = [&right]() {
        std::vector<pilot::BornAsteroid> born = right;
        born[1].parent = 2;
        born[2].parent = 1;
        return born;
    };
    for (const bool otherWays : {false, true}) {
        SCOPED_TRACE(otherWays ? "with the other way" : "nearest parents only");
        truth.resize(WAVE);
        pilot::GeneratorLock lock;
        lock.reset();
        lock.update(wave, allows);
        ASSERT_TRUE(lock.locked());
        fragmentsOf(lock.generator());
        split.born = wrong();
        split.otherParents.clear();
        if (otherWays) {
            split.otherParents.push_back(right);
        }
        lock.update(split, allows);
        EXPECT_EQ(lock.locked(), otherWays);
        EXPECT_EQ(lock.drops(), otherWays ? 0 : 1);
        int vx = 0, vy = 0;
        if (otherWays) {
            ASSERT_TRUE(lock.velocityOf(FRAGMENT_ID + 1, vx, vy));
            EXPECT_EQ(std::make_pair(vx, vy), truth[WAVE + 1].second);
        }
    }
}

TEST(PilotLock, KeepsCountingOverLostDatagrams) {
    // Every 97th frame is lost: its pass is counted from the frame numbers all the same.
    const LockRun run = Play(3, 6000, 1, nullptr, 97);
    EXPECT_LE(run.lockFrame - run.firstWaveFrame, 12);
    EXPECT_EQ(run.onTrack, run.locked);
    // A split or a saucer step in a lost pass can leave the order of its calls open: the
    // lock may drop there and is found again.
    std::printf("held %d of %d frames, %d drop(s)\n", run.locked, run.frames, run.drops);
    EXPECT_GT(run.locked, run.frames * 70 / 100);
}

TEST(PilotLock, FindsTheGameAgainAfterBurstsOfLostFrames) {
    // 30 frames in a row lost every 600: the lock counts the unseen passes, or drops where
    // their splits and saucer steps leave the calls open, and the next split or wave finds
    // it again; whenever it says it is locked it is right.
    const LockRun run = Play(5, 6000, 1, nullptr, 600, 30);
    EXPECT_EQ(run.onTrack, run.locked);
    std::printf("held %d of %d frames, %d drop(s)\n", run.locked, run.frames, run.drops);
    for (const auto& drop : run.dropsAndRelocks) {
        EXPECT_GE(drop.second, 0) << "not found again after the drop in frame " << drop.first;
    }
    EXPECT_GT(run.locked, run.frames * 60 / 100);
}

TEST(PilotLock, DropsOnAContradictionAndIsFoundAgain) {
    // The first frame from 3000 on in which the pilot holds one state: a call made while it
    // still weighs several may be one its guesses allow for.
    const int disturbed = 3000;
    bool done = false;
    const LockRun run =
        Play(2, 6000, 1, [disturbed, &done](PilotTestGame& game, const pilot::GeneratorLock& lock) {
            if (!done && game.frame() >= disturbed && lock.locked()) {
                game.hostToChange().state.generator.next();  // a call the game never makes
                done = true;
            }
        });
    EXPECT_LT(run.lockFrame, disturbed);
    // The first drop after the extra call, and the lock found again within about a wave.
    int drop = -1, relock = -1;
    for (const auto& d : run.dropsAndRelocks) {
        if (d.first > disturbed) {
            drop = d.first;
            relock = d.second;
            break;
        }
    }
    EXPECT_GT(drop, disturbed);
    EXPECT_GT(relock, drop);
    EXPECT_LT(relock, disturbed + 1500) << "found again within about a wave";
    EXPECT_EQ(run.onTrack, run.locked);
}

TEST(PilotLock, AHostWithOtherRandomnessGetsThePilotsPlayWithoutIt) {
    // Every pass draws once more than the game would, now and then: nothing the screen shows
    // can be counted on, and the pilot must play at least as it does without the lock.
    std::uint32_t noise = 12345;
    auto change = [&noise](PilotTestGame& game, const pilot::GeneratorLock&) {
        noise = noise * 1103515245u + 12345u;
        if ((noise >> 16) % 3 == 0) {
            game.hostToChange().state.generator.next();
        }
    };
    int with = 0, without = 0;
    int locked = 0, frames = 0;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        noise = 12345;
        const LockRun on = Play(seed, 6000, 1, change);
        noise = 12345;
        const LockRun off = Play(seed, 6000, 0, change);
        locked += on.locked;
        frames += on.frames;
        with += on.score;
        without += off.score;
    }
    std::printf("scores with the lock %d, without %d; locked %d of %d frames\n", with, without,
                locked, frames);
    // Now and then a state holds for the few passes between two extra calls.
    EXPECT_LT(locked, frames / 10);
    // The two games of a seed part at their first different key, so their sums differ by
    // chance: by about 1 % over ten games (forty games put the difference at -0.5 ± 1.2 %).
    // A lock that misled the play would cost far more than the 3 % allowed here.
    EXPECT_GE(with, without - without * 3 / 100);
}

}  // namespace
