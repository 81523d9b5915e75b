// Rules of the simulated game in small scenarios from the host's reset: the random source,
// controls, shots, asteroids, the saucer, scoring, hyperspace, death and respawn,
// collisions, phases and the initials entry.
#include <gtest/gtest.h>

#include <cstdint>

#include "hostgame.h"

using namespace host;
using namespace rules;

namespace {

const std::uint8_t NONE = 0;
const std::uint8_t LEFT = keys::LEFT;
const std::uint8_t RIGHT = keys::RIGHT;
const std::uint8_t THRUST = keys::THRUST;
const std::uint8_t FIRE = keys::FIRE;
const std::uint8_t HYPER = keys::HYPERSPACE;
const std::uint8_t START = keys::START;
const int START_DELAY = 128;

void steps(HostGame& game, int count, std::uint8_t held = NONE) {
    for (int i = 0; i < count; ++i) {
        game.step(held);
    }
}

// Removes the asteroids and holds off waves and the saucer, for scenarios of their own.
void clearField(HostGame& game) {
    for (Asteroid& a : game.state.objects.asteroids) {
        a = Asteroid();
    }
    game.state.objects.saucer = Saucer();
    game.state.waveTimer = 1000000;
    game.state.saucerSteps = 1000000;
}

// A game past its start delay with the ship alive at the centre and an empty field.
HostGame playing(std::uint64_t seed = 0) {
    HostSettings settings;
    settings.seed = seed;
    HostGame game(settings);
    game.step(START);
    steps(game, START_DELAY);
    clearField(game);
    return game;
}

Asteroid& placeAsteroid(HostGame& game, int slot, int size, int x, int y) {
    Asteroid& a = game.state.objects.asteroids[slot];
    a = Asteroid();
    a.used = true;
    a.size = size;
    a.x = x;
    a.y = y;
    return a;
}

Shot& placeShot(Shot& shot, int x, int y) {
    shot = Shot();
    shot.used = true;
    shot.x = x;
    shot.y = y;
    shot.life = 10;
    return shot;
}

int usedShots(const HostGame& game) {
    int n = 0;
    for (const Shot& s : game.state.objects.shots) {
        n += s.used ? 1 : 0;
    }
    return n;
}

int intactAsteroids(const HostGame& game, int size) {
    int n = 0;
    for (const Asteroid& a : game.state.objects.asteroids) {
        n += a.used && a.explosion == 0 && a.size == size ? 1 : 0;
    }
    return n;
}

TEST(HostRules, TheGeneratorRunsFromZeroThroughItsWholeCycle) {
    Generator r;
    for (const int expected : {1, 3, 7, 15, 31, 63, 127, 255}) {
        EXPECT_EQ(r.next(), expected);
    }
    // Bits 0 .. 14 form a maximal shift register: back to the same state after 32 767 calls.
    const std::uint16_t start = r.state;
    int period = 0;
    do {
        r.next();
        ++period;
    } while ((r.state & 0x7FFF) != (start & 0x7FFF) && period < 70000);
    EXPECT_EQ(period, 32767);
}

TEST(HostRules, TheResetBuildsTheFirstAttractWaveFromTheFirst28Calls) {
    const HostGame game{HostSettings()};
    struct Slot {
        int shape, vx, vy, x, y;
    } const expected[] = {{0, 6, 15, 0, 23 * 256},
                          {3, -6, -6, 0, 23 * 256},
                          {3, -6, -6, 0, 10 * 256},
                          {1, 6, 6, 21 * 256, 0}};
    for (int i = 0; i < 4; ++i) {
        const Asteroid& a = game.state.objects.asteroids[ASTEROID_SLOTS - 1 - i];
        const Slot& e = expected[i];
        EXPECT_TRUE(a.used && a.size == SIZE_LARGE);
        EXPECT_EQ(a.shape, e.shape) << i;
        EXPECT_EQ(a.vx, e.vx) << i;
        EXPECT_EQ(a.vy, e.vy) << i;
        EXPECT_EQ(a.x, e.x) << i;
        EXPECT_EQ(a.y, e.y) << i;
    }
    EXPECT_EQ(game.asteroidCount(), 4);
    Generator after;
    for (int i = 0; i < 28; ++i) {
        after.next();
    }
    EXPECT_EQ(game.state.generator.state, after.state);
    EXPECT_EQ(game.state.frame, 0);
}

TEST(HostRules, SeedsAreAttractPassesAfterTheReset) {
    EXPECT_EQ(seedPasses(0), 0);
    HostSettings settings;
    settings.seed = 3;
    const HostGame seeded(settings);
    HostGame played{HostSettings()};
    steps(played, static_cast<int>(seedPasses(3)));
    EXPECT_EQ(seeded.state.generator.state, played.state.generator.state);
    EXPECT_EQ(seeded.state.frame, played.state.frame);
    EXPECT_EQ(seeded.asteroidCount(), played.asteroidCount());
    // Neighbouring seeds start far apart, at all phases of the frame counter.
    bool phases[4] = {false, false, false, false};
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        EXPECT_NE(seedPasses(seed), seedPasses(seed + 1));
        EXPECT_GT(seedPasses(seed), 0);
        EXPECT_LT(seedPasses(seed), 1 << 18);
        phases[seedPasses(seed) % 4] = true;
    }
    EXPECT_TRUE(phases[0] && phases[1] && phases[2] && phases[3]);
}

// The start pass makes no call and writes no list; the ship appears in the 128th pass after
// it, the first wave is built at the end of that pass and drawn, moved once, in the next.
TEST(HostRules, StartPassThenShipAndFirstWaveOneMoveLater) {
    HostGame game{HostSettings()};
    steps(game, 301);  // the frame counter runs on across the start
    const std::uint16_t before = game.state.generator.state;
    game.step(START);
    EXPECT_EQ(game.phase, Phase::PLAY);
    EXPECT_EQ(game.state.ships, 3);
    EXPECT_EQ(game.state.frame, 302 & 0xFF);
    EXPECT_FALSE(game.listWritten);
    EXPECT_EQ(game.state.generator.state, before);
    EXPECT_EQ(game.record.seed, before);
    EXPECT_EQ(game.asteroidCount(), 0);

    steps(game, START_DELAY - 1);
    EXPECT_TRUE(game.listWritten);
    EXPECT_EQ(game.state.objects.ship.state, ShipState::NONE);
    EXPECT_EQ(game.asteroidCount(), 0);
    Generator expected;
    expected.state = before;
    for (int i = 0; i < START_DELAY - 1; ++i) {
        expected.next();  // the idle calls of the start delay
    }
    EXPECT_EQ(game.state.generator.state, expected.state);

    game.step(NONE);
    EXPECT_EQ(game.state.objects.ship.state, ShipState::ALIVE);
    EXPECT_EQ(game.state.objects.ship.x, SHIP_START_X);
    EXPECT_EQ(game.state.objects.ship.y, SHIP_START_Y);
    EXPECT_EQ(game.asteroidCount(), 4);
    for (const Asteroid& a : game.drawn.asteroids) {
        EXPECT_FALSE(a.used) << "built after the pass drew its objects";
    }
    const Objects built = game.state.objects;
    game.step(NONE);
    for (int i = ASTEROID_SLOTS - 4; i < ASTEROID_SLOTS; ++i) {
        const Asteroid& a = built.asteroids[i];
        EXPECT_TRUE(a.used && a.size == SIZE_LARGE);
        EXPECT_TRUE(a.x == 0 || a.y == 0) << "enters at the left or bottom edge";
        EXPECT_GE(std::abs(a.vx), 6);
        EXPECT_LE(std::abs(a.vx), 16);
        EXPECT_EQ(game.drawn.asteroids[i].x, (a.x + a.vx + FIELD_X) % FIELD_X);
        EXPECT_EQ(game.drawn.asteroids[i].y, (a.y + a.vy + FIELD_Y) % FIELD_Y);
    }
}

TEST(HostRules, RotationStepsThreeUnitsAndLeftWins) {
    struct Case {
        std::uint8_t held;
        int frames;
        int direction;
    } const cases[] = {{LEFT, 1, 3}, {LEFT, 86, 2}, {RIGHT, 1, 253}, {LEFT | RIGHT, 2, 6}};
    for (const Case& c : cases) {
        HostGame game = playing();
        steps(game, c.frames, c.held);
        EXPECT_EQ(game.state.objects.ship.direction, c.direction)
            << int(c.held) << " x" << c.frames;
    }
}

TEST(HostRules, ThrustOnEvenFramesWithClampAndFriction) {
    HostGame game = playing();
    game.state.frame = 1;  // the next step is an even frame
    game.step(THRUST);
    EXPECT_EQ(game.state.objects.ship.vx, 254);  // 2 * cos(0)
    EXPECT_EQ(game.state.objects.ship.vy, 0);
    game.step(THRUST);  // odd frame: no change
    EXPECT_EQ(game.state.objects.ship.vx, 254);
    steps(game, 400, THRUST);
    EXPECT_EQ(game.state.objects.ship.vx, 16383);  // high byte held at +63

    struct Case {
        int v, after;
    } const friction[] = {{1000, 993}, {-1000, -992}, {1, 0}, {-1, 1}, {0, 0}};
    for (const Case& c : friction) {
        HostGame g = playing();
        g.state.objects.ship.vx = c.v;
        g.state.frame = 1;
        g.step(NONE);
        EXPECT_EQ(g.state.objects.ship.vx, c.after) << c.v;
    }

    HostGame left = playing();
    left.state.objects.ship.direction = 128;
    steps(left, 400, THRUST);
    EXPECT_EQ(left.state.objects.ship.vx, -16383);  // -64 + 1/256
}

TEST(HostRules, ShotSpeedPositionAndLifetime) {
    HostGame game = playing();
    game.step(FIRE);
    const Shot& shot = game.state.objects.shots[SHOT_SLOTS - 1];  // highest free slot
    ASSERT_TRUE(shot.used);
    EXPECT_EQ(shot.vx, 63);
    EXPECT_EQ(shot.vy, 0);
    EXPECT_EQ(game.record.shotsFired, 1);

    // Drawn for 69 to 72 frames: the life counts down every 4th frame from 18, and the
    // first count-down comes one to four frames after the frame the shot was fired in.
    const int drawnLife[4] = {72, 71, 70, 69};  // by the fire frame's phase of the count
    for (int phase = 0; phase < 4; ++phase) {
        HostGame g = playing();
        g.state.frame = (phase - 1) & 0xFF;  // the next step is a frame of this phase
        g.step(FIRE);
        int drawn = 0;
        while (g.drawn.shots[SHOT_SLOTS - 1].used && drawn < 100) {
            ++drawn;
            g.step(NONE);
        }
        EXPECT_EQ(drawn, drawnLife[phase]) << "fired in a frame of phase " << phase;
    }

    // The ship's velocity (high byte) adds to the shot's, clamped to 111.
    HostGame fast = playing();
    fast.state.objects.ship.vx = 60 * 256;
    fast.step(FIRE);
    EXPECT_EQ(fast.state.objects.shots[SHOT_SLOTS - 1].vx, 111);
}

TEST(HostRules, FireNeedsAnEdgeAndFourShotsAtMost) {
    HostGame game = playing();
    steps(game, 5, FIRE);
    EXPECT_EQ(usedShots(game), 1) << "held fire shoots once";
    for (int i = 0; i < 6; ++i) {
        game.step(NONE);
        game.step(FIRE);
    }
    EXPECT_EQ(usedShots(game), 4);
    EXPECT_EQ(game.record.shotsFired, 4);
}

TEST(HostRules, SplittingScoresAndFragments) {
    struct Case {
        int size, points, fragments, fragmentSize;
    } const cases[] = {{SIZE_LARGE, 20, 2, SIZE_MEDIUM},
                       {SIZE_MEDIUM, 50, 2, SIZE_SMALL},
                       {SIZE_SMALL, 100, 0, 0}};
    for (const Case& c : cases) {
        HostGame game = playing();
        Asteroid& a = placeAsteroid(game, 0, c.size, 1000, 1000);
        a.vx = 10;
        a.vy = -7;
        placeShot(game.state.objects.shots[0], 1010, 993);
        game.step(NONE);
        EXPECT_NE(game.state.objects.asteroids[0].explosion, 0);
        EXPECT_EQ(game.state.objects.asteroids[0].vx, 0);
        EXPECT_FALSE(game.state.objects.shots[0].used);
        EXPECT_EQ(game.record.score, static_cast<std::uint64_t>(c.points));
        EXPECT_EQ(game.record.hits, 1);
        EXPECT_EQ(game.asteroidCount(), 1 + c.fragments);
        if (c.fragments > 0) {
            EXPECT_EQ(intactAsteroids(game, c.fragmentSize), 2);
            const Asteroid& first = game.state.objects.asteroids[ASTEROID_SLOTS - 1];
            const Asteroid& second = game.state.objects.asteroids[ASTEROID_SLOTS - 2];
            EXPECT_LE(std::abs(first.x - 1010), 62);
            EXPECT_LE(std::abs(second.y - 993), 62);
            for (const Asteroid* f : {&first, &second}) {
                EXPECT_GE(std::abs(f->vx), 6);
                EXPECT_LE(std::abs(f->vx), 31);
            }
        }
    }
}

TEST(HostRules, NoFragmentsWithoutFreeSlotsButTheHitStillScores) {
    for (int freeSlots : {0, 1}) {
        HostGame game = playing();
        for (int i = 0; i < ASTEROID_SLOTS - freeSlots; ++i) {
            placeAsteroid(game, i, SIZE_SMALL, 100 + 200 * (i % 9), 5000 - 400 * (i / 9));
        }
        placeAsteroid(game, 0, SIZE_LARGE, 1000, 1000);
        placeShot(game.state.objects.shots[0], 1000, 1000);
        Generator expected = game.state.generator;
        for (int i = 0; i < 6 * freeSlots + 1; ++i) {
            expected.next();  // six a fragment, one idle
        }
        game.step(NONE);
        EXPECT_EQ(game.asteroidCount(), ASTEROID_SLOTS);
        EXPECT_EQ(intactAsteroids(game, SIZE_MEDIUM), freeSlots);
        EXPECT_EQ(game.record.score, 20u);
        EXPECT_EQ(game.state.generator.state, expected.state) << freeSlots << " free";
    }
}

TEST(HostRules, ExplosionsLast37FramesAndFreeTheirSlot) {
    HostGame game = playing();
    placeAsteroid(game, 5, SIZE_SMALL, 1000, 1000);
    placeShot(game.state.objects.shots[0], 1000, 1000);
    game.step(NONE);
    int shown = 0;
    for (int i = 0; i < 60; ++i) {
        game.step(NONE);
        shown += game.drawn.asteroids[5].used ? 1 : 0;
    }
    EXPECT_EQ(shown, 37);
    EXPECT_FALSE(game.state.objects.asteroids[5].used);
}

TEST(HostRules, WaveSizesGrowByTwoUpToEleven) {
    HostGame game = playing();
    game.state.waveTimer = 0;
    const int expected[] = {6, 8, 10, 11, 11};  // after the first wave of 4
    for (const int size : expected) {
        game.state.objects.saucer = Saucer();
        game.state.saucerSteps = 1000000;
        game.step(NONE);
        EXPECT_EQ(game.asteroidCount(), size);
        EXPECT_EQ(game.state.waveTimer, 127);
        for (Asteroid& a : game.state.objects.asteroids) {
            a = Asteroid();
        }
        game.state.objects.ship.state = ShipState::NONE;  // out of the asteroids' way
        steps(game, 127);
        EXPECT_EQ(game.asteroidCount(), 0);
    }
    EXPECT_EQ(game.record.waves, 6);  // the first wave included

    // No new wave while a saucer is there.
    game.state.objects.saucer.used = true;
    game.state.objects.saucer.vx = 0;
    game.state.objects.saucer.fireSteps = 1000;
    steps(game, 3);
    EXPECT_EQ(game.asteroidCount(), 0);
}

TEST(HostRules, SaucerTimingSizeAndFiring) {
    HostGame game = playing();
    placeAsteroid(game, 0, SIZE_LARGE, 100, 100);  // one asteroid: the saucer may come
    game.state.saucerSteps = 2;
    game.state.frame = 0;
    steps(game, 7);
    EXPECT_FALSE(game.state.objects.saucer.used);
    game.step(NONE);
    ASSERT_TRUE(game.state.objects.saucer.used);
    EXPECT_EQ(game.state.saucerReload, 140);
    EXPECT_FALSE(game.state.objects.saucer.small);  // the first three are large
    EXPECT_EQ(std::abs(game.state.objects.saucer.vx), 16);

    // First shot after 18 steps, then every 10; the asteroid out of the way, and the ship
    // too, in attract mode, where nothing holds the shots back.
    game.state.objects.asteroids[0] = Asteroid();
    game.state.objects.ship.state = ShipState::NONE;
    game.phase = Phase::ATTRACT;
    game.state.inGame = false;
    int shotFrames[2] = {0, 0};
    int shots = 0;
    for (int f = 1; f <= 120 && shots < 2; ++f) {
        const bool before[2] = {game.state.objects.saucerShots[0].used,
                                game.state.objects.saucerShots[1].used};
        game.step(NONE);
        for (int s = 0; s < SAUCER_SHOT_SLOTS; ++s) {
            if (!before[s] && game.state.objects.saucerShots[s].used) {
                shotFrames[shots++] = f;
            }
        }
    }
    EXPECT_EQ(shotFrames[0], 72);
    EXPECT_EQ(shotFrames[1], 112);
    // The saucer fires in the count-down's frames, so its shots are drawn for 72: the
    // first one (highest slot) has been drawn in frames 72 to 112 so far.
    int drawn = 112 - 72 + 1;
    for (game.step(NONE); game.drawn.saucerShots[SAUCER_SHOT_SLOTS - 1].used && drawn < 100;
         game.step(NONE)) {
        ++drawn;
    }
    EXPECT_EQ(drawn, 72);

    // Reload values 140, 134, 128 give large saucers; from 30 000 points always small.
    game.phase = Phase::PLAY;
    game.state.inGame = true;
    game.state.objects.ship.state = ShipState::ALIVE;
    int large = 0;
    for (int i = 0; i < 8; ++i) {
        game.state.objects.saucer = Saucer();
        game.state.saucerSteps = 1;
        game.state.asteroidHitSteps = 0;
        game.state.frame = 3;
        game.state.score = i >= 2 ? 30000 : 0;
        game.step(NONE);
        ASSERT_TRUE(game.state.objects.saucer.used);
        large += game.state.objects.saucer.small ? 0 : 1;
        if (i >= 2) {
            EXPECT_TRUE(game.state.objects.saucer.small);
        }
    }
    EXPECT_EQ(large, 2);  // the two after the first one
}

TEST(HostRules, TheProductionSmallSaucerFiresOnEnteringAndAimsAcrossTheEdges) {
    struct Case {
        int revision;
        int firstShotFrames;  // after the frame the saucer appeared in
        bool aimsAcross;
    } const cases[] = {{4, 4, true}, {2, 72, false}};
    for (const Case& c : cases) {
        HostSettings settings;
        settings.revision = c.revision;
        HostGame game(settings);
        game.step(START);
        steps(game, START_DELAY);
        clearField(game);
        // The ship near the right edge; a small saucer enters at the left edge.
        game.state.objects.ship.x = FIELD_X - 192;
        game.state.asteroidHitSteps = 0;
        game.state.score = 30000;
        game.state.saucerReload = 100;
        game.state.saucerSteps = 1;
        game.state.frame = 3;
        game.step(NONE);
        Saucer& saucer = game.state.objects.saucer;
        ASSERT_TRUE(saucer.used && saucer.small);
        saucer.x = 0;
        saucer.vx = 16;
        saucer.y = game.state.objects.ship.y;
        saucer.vy = 0;
        int frames = 0;
        while (!game.state.objects.saucerShots[SAUCER_SHOT_SLOTS - 1].used && frames < 200) {
            game.step(NONE);
            ++frames;
        }
        EXPECT_EQ(frames, c.firstShotFrames) << "revision " << c.revision;
        // Across the left edge the ship is 12 screen units away, straight across 1000.
        const Shot& shot = game.state.objects.saucerShots[SAUCER_SHOT_SLOTS - 1];
        EXPECT_EQ(shot.vx < 0, c.aimsAcross) << "revision " << c.revision << ", vx " << shot.vx;
    }
}

// The height's call gives the row and the Y low byte's top bits; bit 14 of the state right
// after it the side; vy starts at 0 and the saucer moves in the pass it enters.
TEST(HostRules, SaucerEntersWhereTheHeightsCallLeavesTheGenerator) {
    struct Case {
        std::uint16_t state;  // before the entry's call
        bool fromLeft;
        int yHigh, yLow;
    } const cases[] = {
        {0x2000, true, 0, 0x00 | (0xA8 >> 3)},    // call 0x00, state 0x4000
        {0x20FF, true, 23, 0xE0 | (0xA8 >> 3)},   // call 0xFF: row 31 folds into 23
        {0x00C4, false, 17, 0x00 | (0xA8 >> 3)},  // call 0x88, state 0x0188
    };
    for (const Case& c : cases) {
        HostGame game = playing();
        game.state.objects.saucer.y = 0x3A8;  // a low byte left in the slot
        game.state.asteroidHitSteps = 0;
        game.state.saucerSteps = 1;
        game.state.frame = 3;
        game.state.generator.state = c.state;
        Generator idle;
        idle.state = c.state;
        idle.next();  // the height
        game.step(NONE);
        const Saucer& saucer = game.state.objects.saucer;
        ASSERT_TRUE(saucer.used);
        EXPECT_FALSE(saucer.small);
        EXPECT_EQ(saucer.vx, c.fromLeft ? 16 : -16) << c.state;
        EXPECT_EQ(saucer.x, c.fromLeft ? 16 : FIELD_X - 1 - 16) << c.state;
        EXPECT_EQ(saucer.vy, 0);
        EXPECT_EQ(saucer.y, (c.yHigh << 8) | c.yLow) << c.state;
        EXPECT_TRUE(game.drawn.saucer.used) << "drawn in the pass it enters";
        idle.next();
        EXPECT_EQ(game.state.generator.state, idle.state) << "a large saucer: no size call";
    }
}

// While the ship is gone the shot countdown stands still; once it is back the shot's call is
// made even with both saucer-shot slots in use.
TEST(HostRules, SaucerShotCountdownWaitsWhileTheShipExplodes) {
    HostGame game = playing();
    placeShot(game.state.objects.saucerShots[0], SHIP_START_X, SHIP_START_Y);
    game.step(NONE);
    ASSERT_EQ(game.state.objects.ship.state, ShipState::EXPLODING);
    Saucer& saucer = game.state.objects.saucer;
    saucer.used = true;
    saucer.x = 100;
    saucer.y = 5000;
    saucer.vx = 0;
    saucer.fireSteps = 1;
    for (int i = 0; i < 100; ++i) {
        game.step(NONE);
        ASSERT_EQ(saucer.fireSteps, 1) << "frame " << i;
    }
    EXPECT_FALSE(game.state.objects.saucerShots[0].used || game.state.objects.saucerShots[1].used);
    game.state.objects.ship.state = ShipState::ALIVE;
    game.state.objects.ship.x = 7000;
    game.state.objects.ship.y = 300;
    for (Shot& shot : game.state.objects.saucerShots) {
        placeShot(shot, 3000, 3000).life = 100;
    }
    while ((game.state.frame & 3) != 3 || (game.state.frame & 127) == 127) {
        game.step(NONE);
    }
    Generator expected = game.state.generator;
    expected.next();  // the shot
    expected.next();  // idle
    game.step(NONE);
    EXPECT_EQ(saucer.fireSteps, 10);
    EXPECT_EQ(game.state.generator.state, expected.state);
}

TEST(HostRules, SaucerWaitsWhileAsteroidsAreManyUnlessThePlayerLurks) {
    for (int hitSteps : {80, 0}) {
        HostGame game = playing();
        // In wave 1 the saucer comes only while fewer than 6 asteroids are left.
        for (int i = 0; i < 6; ++i) {
            placeAsteroid(game, i, SIZE_LARGE, 100 + 300 * i, 100);
        }
        game.state.asteroidHitSteps = hitSteps;
        game.state.saucerSteps = 1;
        game.state.frame = 3;
        game.step(NONE);
        EXPECT_EQ(game.state.objects.saucer.used, hitSteps == 0) << hitSteps;
        if (hitSteps != 0) {
            EXPECT_EQ(game.state.saucerSteps, 18);
        }
    }
}

TEST(HostRules, SaucerScoresByShotAndByRamming) {
    struct Case {
        bool small;
        bool ram;
        int points;
    } const cases[] = {{false, false, 200}, {true, false, 1000}, {true, true, 1000}};
    for (const Case& c : cases) {
        HostGame game = playing();
        Saucer& saucer = game.state.objects.saucer;
        saucer.used = true;
        saucer.small = c.small;
        saucer.fireSteps = 1000;
        saucer.x = c.ram ? SHIP_START_X + 40 : 2000;
        saucer.y = c.ram ? SHIP_START_Y : 2000;
        if (!c.ram) {
            placeShot(game.state.objects.shots[0], 2000, 2000);
        }
        game.step(NONE);
        EXPECT_NE(saucer.explosion, 0);
        EXPECT_EQ(game.record.score, static_cast<std::uint64_t>(c.points));
        EXPECT_EQ(game.record.saucersDestroyed, 1);
        EXPECT_EQ(game.state.objects.ship.state, c.ram ? ShipState::EXPLODING : ShipState::ALIVE);
    }
}

TEST(HostRules, OnlyThePlayerScoresAsteroids) {
    HostGame game = playing();
    placeAsteroid(game, 0, SIZE_LARGE, 1000, 1000);
    placeShot(game.state.objects.saucerShots[0], 1000, 1000);
    game.step(NONE);
    EXPECT_NE(game.state.objects.asteroids[0].explosion, 0);
    EXPECT_EQ(game.record.score, 0u);

    HostGame ram = playing();
    placeAsteroid(ram, 0, SIZE_MEDIUM, SHIP_START_X + 150, SHIP_START_Y);
    ram.step(NONE);
    EXPECT_EQ(ram.record.score, 50u);
    EXPECT_EQ(ram.state.objects.ship.state, ShipState::EXPLODING);
    EXPECT_EQ(ram.state.ships, 2);
}

TEST(HostRules, ExtraShipEveryTenThousandAndTheScoreWraps) {
    struct Case {
        std::uint64_t before;
        int points;
        int displayed;
        int extraShips;
    } const cases[] = {
        {9980, 20, 10000, 1}, {9900, 50, 9950, 0}, {99990, 20, 10, 1}, {199900, 100, 0, 1}};
    for (const Case& c : cases) {
        HostGame game = playing();
        game.state.score = c.before;
        const int ships = game.state.ships;
        placeAsteroid(game, 0,
                      c.points == 20   ? SIZE_LARGE
                      : c.points == 50 ? SIZE_MEDIUM
                                       : SIZE_SMALL,
                      1000, 1000);
        placeShot(game.state.objects.shots[0], 1000, 1000);
        game.step(NONE);
        EXPECT_EQ(game.record.score, c.before + c.points);
        EXPECT_EQ(game.displayScore(), c.displayed);
        EXPECT_EQ(game.state.ships, ships + c.extraShips) << c.before;
    }
}

TEST(HostRules, HyperspaceReturnsAfter48FramesInsideTheLimits) {
    HostGame game = playing();
    game.step(HYPER);
    ASSERT_EQ(game.state.objects.ship.state, ShipState::HYPERSPACE);
    EXPECT_EQ(game.state.objects.ship.vx, 0);
    const int lowX = SHIP_START_X & 0xFF;
    EXPECT_EQ(game.state.objects.ship.x & 0xFF, lowX);
    EXPECT_GE(game.state.objects.ship.x >> 8, 3);
    EXPECT_LE(game.state.objects.ship.x >> 8, 28);
    EXPECT_GE(game.state.objects.ship.y >> 8, 3);
    EXPECT_LE(game.state.objects.ship.y >> 8, 20);
    game.state.objects.ship.hyperspaceFails = false;
    steps(game, 5, FIRE);
    EXPECT_EQ(usedShots(game), 0) << "no shots during the countdown";
    steps(game, 42);
    EXPECT_EQ(game.state.objects.ship.state, ShipState::HYPERSPACE);
    game.step(NONE);
    EXPECT_EQ(game.state.objects.ship.state, ShipState::ALIVE);
}

// A held key jumps again only once the ship is back; the start delay takes no jump.
TEST(HostRules, HyperspaceJumpsCountTheDepartures) {
    HostGame game{HostSettings()};
    game.step(START);
    steps(game, START_DELAY, HYPER);
    EXPECT_EQ(game.record.hyperspaceJumps, 0) << "start delay";
    clearField(game);
    game.step(HYPER);
    EXPECT_EQ(game.record.hyperspaceJumps, 1);
    game.state.objects.ship.hyperspaceFails = false;
    steps(game, 48, HYPER);  // the countdown, and back on the last frame
    EXPECT_EQ(game.record.hyperspaceJumps, 1) << "held through the countdown";
    ASSERT_EQ(game.state.objects.ship.state, ShipState::ALIVE);
    game.step(HYPER);
    EXPECT_EQ(game.record.hyperspaceJumps, 2);
}

// Over the generator's whole cycle: the first call gives the column, the sixth the row or
// the test, so rows 3 and 20 come 4 times in 32 and failures need a tested row above N.
TEST(HostRules, HyperspaceRowsAndFailuresOverTheWholeCycle) {
    struct Case {
        int asteroids;
        double failures;  // share
    } const cases[] = {{0, 8.0 / 32}, {10, 8.0 / 32 * 5 / 8}, {19, 0.0}};
    for (const Case& c : cases) {
        HostGame game = playing();
        for (int i = 0; i < c.asteroids; ++i) {
            placeAsteroid(game, i, SIZE_SMALL, 200 + 300 * (i % 10), 200 + 2000 * (i / 10));
        }
        int rows[32] = {0};
        int failures = 0;
        const int cycle = 32767;
        Generator r;
        for (int t = 0; t < cycle; ++t) {
            r.next();
            HostGame jump = game;
            jump.state.generator = r;
            jump.state.frame = 0;  // an odd next frame: no thrust step, no saucer step
            jump.step(HYPER);
            const Ship& ship = jump.state.objects.ship;
            ASSERT_EQ(ship.state, ShipState::HYPERSPACE);
            EXPECT_GE(ship.x >> 8, 3);
            EXPECT_LE(ship.x >> 8, 28);
            EXPECT_EQ(ship.x & 0xFF, SHIP_START_X & 0xFF);
            EXPECT_EQ(ship.y & 0xFF, SHIP_START_Y & 0xFF);
            ++rows[ship.y >> 8];
            failures += ship.hyperspaceFails ? 1 : 0;
            // Six calls for the jump, one idle call.
            Generator expected = r;
            for (int i = 0; i < 7; ++i) {
                expected.next();
            }
            ASSERT_EQ(jump.state.generator.state, expected.state);
        }
        const double tolerance = 0.002;
        EXPECT_NEAR(static_cast<double>(failures) / cycle, c.failures, tolerance) << c.asteroids;
        EXPECT_NEAR(static_cast<double>(rows[3]) / cycle, 4.0 / 32, tolerance);
        EXPECT_NEAR(static_cast<double>(rows[20]) / cycle, 4.0 / 32, tolerance);
        EXPECT_NEAR(static_cast<double>(rows[19]) / cycle, 1.0 / 32, tolerance);
        EXPECT_NEAR(static_cast<double>(rows[18]) / cycle, 2.0 / 32, tolerance);
        EXPECT_EQ(rows[2] + rows[21], 0);
    }
}

TEST(HostRules, DeathRespawnTakes209FramesWhenTheCentreIsClear) {
    HostGame game = playing();
    placeShot(game.state.objects.saucerShots[0], SHIP_START_X, SHIP_START_Y);
    game.step(NONE);
    ASSERT_EQ(game.state.objects.ship.state, ShipState::EXPLODING);
    EXPECT_EQ(game.state.ships, 2);
    EXPECT_EQ(game.record.shipsLost, 1);
    int frames = 0;
    while (game.state.objects.ship.state != ShipState::ALIVE && frames < 1000) {
        game.step(NONE);
        ++frames;
    }
    EXPECT_NEAR(frames, 209, 2);
    EXPECT_EQ(game.state.objects.ship.x, SHIP_START_X);
    EXPECT_EQ(game.state.objects.ship.vx, 0);
}

TEST(HostRules, RespawnWaitsForTheCentreBox) {
    // The box spans high bytes 12..19 by 8..15: screen 384..639 in both axes.
    struct Case {
        int x, y;
        bool blocks;
    } const cases[] = {{12 * 256, 8 * 256, true},
                       {19 * 256 + 255, 15 * 256 + 255, true},
                       {11 * 256 + 255, 12 * 256, false},
                       {16 * 256, 16 * 256, false}};
    for (const Case& c : cases) {
        HostGame game = playing();
        game.state.objects.ship.state = ShipState::SPAWNING;
        game.state.objects.ship.countdown = 1;
        Asteroid& a = placeAsteroid(game, 0, SIZE_SMALL, c.x, c.y);
        a.explosion = 0xA0;  // exploding ones count as well
        game.step(NONE);
        EXPECT_EQ(game.state.objects.ship.state == ShipState::ALIVE, !c.blocks)
            << c.x << "," << c.y;
    }
}

TEST(HostRules, CollisionBoxesByTheGamesTest) {
    // dx, dy from the target; T = 132 for a shot and a large asteroid, 160 for the ship.
    struct Case {
        bool ship;
        int dx, dy;
        bool hit;
    } const cases[] = {
        {false, 265, 0, true},   {false, 266, 0, false},   {false, 0, -265, true},
        {false, 196, 196, true}, {false, 198, 198, false}, {true, 321, 0, true},
        {true, 322, 0, false},   {true, 238, 238, true},   {true, 240, 240, false},
    };
    for (const Case& c : cases) {
        HostGame game = playing();
        if (c.ship) {
            placeAsteroid(game, 0, SIZE_LARGE, SHIP_START_X + c.dx, SHIP_START_Y + c.dy);
        } else {
            placeAsteroid(game, 0, SIZE_LARGE, 1500, 1500);
            placeShot(game.state.objects.shots[0], 1500 + c.dx, 1500 + c.dy);
        }
        game.step(NONE);
        EXPECT_EQ(game.state.objects.asteroids[0].explosion != 0, c.hit)
            << (c.ship ? "ship " : "shot ") << c.dx << "," << c.dy;
    }
}

TEST(HostRules, TheShipCanBeHitByItsOwnShot) {
    HostGame game = playing();
    placeShot(game.state.objects.shots[0], SHIP_START_X + 50, SHIP_START_Y);
    game.step(NONE);
    EXPECT_EQ(game.state.objects.ship.state, ShipState::EXPLODING);
}

TEST(HostRules, GameEndsAfterTheLastExplosionOrAtTheFrameLimit) {
    HostSettings settings;
    settings.frameLimit = 500;
    HostGame game(settings);
    game.step(START);
    int frames = 1;
    while (game.history.empty() && frames < 5000) {
        game.step(NONE);
        ++frames;
    }
    ASSERT_EQ(game.history.size(), 1u);
    const GameRecord& r = game.history[0];
    EXPECT_EQ(r.frames, frames);
    EXPECT_GE(r.frames, 500);
    EXPECT_LE(r.frames, 500 + 200);
    EXPECT_EQ(game.state.ships, 0);
    EXPECT_TRUE(game.record.finished);
    EXPECT_FALSE(game.keysMatter());
    game.step(NONE);
    EXPECT_EQ(game.phase, r.score > 0 ? Phase::ENTRY : Phase::ATTRACT);
}

// The limit that comes while the ship waits to come back: no ship comes, and the game over
// shows as long as after a last explosion, so a player sees the game end before the attract
// mode (a player that missed it would take the attract mode for the start of another game).
TEST(HostRules, AFrameLimitWhileTheShipWaitsShowsTheGameOverAsAfterAnExplosion) {
    HostSettings settings;
    settings.frameLimit = 400;
    HostGame game(settings);
    game.step(START);
    steps(game, START_DELAY);
    clearField(game);
    while (game.record.frames < settings.frameLimit - 1) {
        game.step(NONE);
    }
    Ship& ship = game.state.objects.ship;
    ship.state = ShipState::SPAWNING;
    ship.countdown = 16;
    game.step(NONE);
    ASSERT_TRUE(game.history.empty());
    int shown = 0;
    while (game.history.empty() && shown < 1000) {
        game.step(NONE);
        EXPECT_NE(ship.state, ShipState::ALIVE);
        shown += game.gameOverShown() ? 1 : 0;
    }
    ASSERT_EQ(game.history.size(), 1u);
    EXPECT_EQ(game.history[0].ended, "time limit");
    EXPECT_GE(shown, 190);
    EXPECT_LE(game.history[0].frames, settings.frameLimit + 200);
}

TEST(HostRules, GamesRepeatForTheSameSeedAndPassesBeforeTheStart) {
    auto play = [](std::uint64_t seed, int attractFrames) {
        HostSettings settings;
        settings.seed = seed;
        settings.frameLimit = 3000;
        HostGame game(settings);
        for (int g = 0; g < 2; ++g) {
            steps(game, attractFrames);
            game.step(START);
            for (int f = 0; game.phase == Phase::PLAY; ++f) {
                // A fixed key pattern: turn, thrust and fire.
                game.step(static_cast<std::uint8_t>((f % 7 == 0 ? FIRE : 0) |
                                                    (f % 50 < 20 ? LEFT : 0) |
                                                    (f % 90 < 10 ? THRUST : 0)));
            }
            steps(game, 5000);  // through the entry's time-out
        }
        return game.history;
    };
    const std::vector<GameRecord> a = play(42, 50);
    const std::vector<GameRecord> b = play(42, 50);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    for (int g = 0; g < 2; ++g) {
        EXPECT_EQ(a[g].seed, b[g].seed);
        EXPECT_EQ(a[g].score, b[g].score);
        EXPECT_EQ(a[g].frames, b[g].frames);
        EXPECT_EQ(a[g].hits, b[g].hits);
    }
    // Nothing is reseeded: one more attract pass starts each game elsewhere on the cycle.
    const std::vector<GameRecord> c = play(42, 51);
    EXPECT_NE(a[0].seed, c[0].seed);
    EXPECT_NE(a[1].seed, c[1].seed);
    EXPECT_NE(a[0].seed, a[1].seed);
}

TEST(HostRules, GameOverShowsFromTheFrameAfterTheFatalHit) {
    HostGame game = playing();
    game.state.ships = 1;
    placeShot(game.state.objects.saucerShots[0], SHIP_START_X, SHIP_START_Y);
    game.step(NONE);
    ASSERT_EQ(game.state.objects.ship.state, ShipState::EXPLODING);
    EXPECT_EQ(game.state.ships, 0);
    EXPECT_FALSE(game.gameOverShown()) << "the prompts are written before the collisions";
    game.step(NONE);
    EXPECT_TRUE(game.gameOverShown());
}

// A finished game with the given score, one frame before the entry opens.
HostGame finishedGame(int score) {
    HostGame game = playing();
    game.state.score = static_cast<std::uint64_t>(score);
    game.state.ships = 1;
    placeShot(game.state.objects.saucerShots[0], SHIP_START_X, SHIP_START_Y);
    for (int i = 0; i < 400 && game.history.empty(); ++i) {
        game.step(NONE);
    }
    game.step(NONE);
    return game;
}

TEST(HostRules, InitialsEntryWithHeldKeys) {
    HostGame game = finishedGame(1230);
    ASSERT_EQ(game.phase, Phase::ENTRY);
    ASSERT_EQ(game.entryRow, 0);
    const HighscoreEntry& row = game.table[0];
    EXPECT_EQ(row.score, 1230);
    EXPECT_EQ(row.initials[0], 1);  // "A__"
    EXPECT_EQ(row.initials[1], 0);

    steps(game, 16, LEFT);  // two letter steps: A -> C
    EXPECT_EQ(row.initials[0], 3);
    steps(game, 32, RIGHT);  // four back: C -> B -> A -> blank -> Z
    EXPECT_EQ(row.initials[0], 26);
    steps(game, 2, NONE);
    steps(game, 2, HYPER);
    EXPECT_EQ(game.entryIndex, 0) << "accepts on the third frame held";
    game.step(HYPER);
    EXPECT_EQ(game.entryIndex, 1);
    EXPECT_EQ(row.initials[1], 1);
    steps(game, 20, HYPER);
    EXPECT_EQ(game.entryIndex, 1) << "one accept per press";
    steps(game, 2, NONE);
    steps(game, 3, HYPER);
    steps(game, 2, NONE);
    steps(game, 3, HYPER);
    EXPECT_EQ(game.phase, Phase::ATTRACT);
    EXPECT_TRUE(game.tableShown());
    EXPECT_EQ(row.initials[0], 26);
    EXPECT_EQ(row.initials[1], 1);
    EXPECT_EQ(row.initials[2], 1);
}

TEST(HostRules, InitialsEntryByDatagramsAndTimeouts) {
    HostGame game = finishedGame(500);
    ASSERT_EQ(game.phase, Phase::ENTRY);
    game.entryPress(LEFT);
    game.entryPress(LEFT);
    game.entryPress(RIGHT);
    EXPECT_EQ(game.table[0].initials[0], 2);  // B
    game.entryPress(HYPER);
    EXPECT_EQ(game.entryIndex, 1);
    steps(game, 12 * 256 - 1);
    EXPECT_EQ(game.phase, Phase::ENTRY);
    game.step(NONE);
    EXPECT_EQ(game.phase, Phase::ATTRACT) << "time-out after an accepted letter";

    HostGame idle = finishedGame(500);
    steps(idle, 16 * 256 - 2);  // finishedGame stepped the entry once
    EXPECT_EQ(idle.phase, Phase::ENTRY);
    idle.step(NONE);
    EXPECT_EQ(idle.phase, Phase::ATTRACT);
}

TEST(HostRules, OnlyScoresAboveATableEntryQualify) {
    HostGame zero = finishedGame(0);
    EXPECT_EQ(zero.phase, Phase::ATTRACT);

    HostGame full = finishedGame(300);
    for (int i = 0; i < HIGHSCORE_ENTRIES; ++i) {
        full.table[i].score = 1000 - 50 * i;  // lowest 550
    }
    full.phase = Phase::ENDING;
    full.state.score = 550;
    full.step(NONE);
    EXPECT_EQ(full.phase, Phase::ATTRACT) << "equal to the lowest does not qualify";
    full.phase = Phase::ENDING;
    full.state.score = 560;
    full.step(NONE);
    ASSERT_EQ(full.phase, Phase::ENTRY);
    EXPECT_EQ(full.entryRow, 9);
    EXPECT_EQ(full.table[9].score, 560);
}

}  // namespace
