// The game's step as a player that looks ahead uses it: a copy of the host's state stepped
// by the rules alone runs exactly as the host's game, pass for pass, whatever the keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "connection.h"
#include "hostgame.h"
#include "rules/arithmetic.h"
#include "rules/step.h"

namespace {

// Passes added to the minimum length that each game below has to reach.
const int START_DELAY = 128;

// What a difference between the two games would show first.
void ExpectSame(const rules::GameState& a, const rules::GameState& b, int pass) {
    // A failed ASSERT leaves only this function, so the caller has to look at HasFatalFailure to
    // stop as well.
    ASSERT_EQ(a.frame, b.frame) << "pass " << pass;
    // The random generator's state is compared early: a draw too many or too few shows here before
    // it shows in the objects.
    ASSERT_EQ(a.generator.state, b.generator.state) << "pass " << pass;
    ASSERT_EQ(a.score, b.score) << "pass " << pass;
    ASSERT_EQ(a.ships, b.ships) << "pass " << pass;
    ASSERT_EQ(a.inGame, b.inGame) << "pass " << pass;
    ASSERT_EQ(a.saucerSteps, b.saucerSteps) << "pass " << pass;
    ASSERT_EQ(a.waveTimer, b.waveTimer) << "pass " << pass;
    const rules::Ship& sa = a.objects.ship;
    const rules::Ship& sb = b.objects.ship;
    // The state is cast to int so that a failure can be printed as a number.
    ASSERT_EQ(static_cast<int>(sa.state), static_cast<int>(sb.state)) << "pass " << pass;
    ASSERT_EQ(sa.x, sb.x) << "pass " << pass;
    ASSERT_EQ(sa.vx, sb.vx) << "pass " << pass;
    ASSERT_EQ(sa.direction, sb.direction) << "pass " << pass;
    ASSERT_EQ(a.objects.saucer.used, b.objects.saucer.used) << "pass " << pass;
    ASSERT_EQ(a.objects.saucer.y, b.objects.saucer.y) << "pass " << pass;
    // All slots are compared, used or not, so even the values left behind in a free slot must
    // agree.
    for (int i = 0; i < rules::ASTEROID_SLOTS; ++i) {
        const rules::Asteroid& x = a.objects.asteroids[i];
        const rules::Asteroid& y = b.objects.asteroids[i];
        ASSERT_EQ(x.used, y.used) << "pass " << pass << " slot " << i;
        ASSERT_EQ(x.x, y.x) << "pass " << pass << " slot " << i;
        ASSERT_EQ(x.y, y.y) << "pass " << pass << " slot " << i;
        ASSERT_EQ(x.vx, y.vx) << "pass " << pass << " slot " << i;
        ASSERT_EQ(x.explosion, y.explosion) << "pass " << pass << " slot " << i;
    }
    for (int i = 0; i < rules::SHOT_SLOTS; ++i) {
        ASSERT_EQ(a.objects.shots[i].used, b.objects.shots[i].used) << "pass " << pass;
        ASSERT_EQ(a.objects.shots[i].x, b.objects.shots[i].x) << "pass " << pass;
        ASSERT_EQ(a.objects.shots[i].life, b.objects.shots[i].life) << "pass " << pass;
    }
}

// The keys are a pure function of the pass number. The member is a plain function pointer, so the
// lambdas must not capture anything.
struct KeyPattern {
    const char* name;
    std::uint8_t (*keys)(int pass);
    int revision;
};

TEST(RulesStep, ACopyOfTheHostsStateSteppedByTheRulesRunsAsTheHostsGame) {
    const KeyPattern patterns[] = {
        {"idle", [](int) -> std::uint8_t { return 0; }, 4},
        {"turn and fire",
         [](int p) -> std::uint8_t {
             return static_cast<std::uint8_t>(rules::keys::LEFT | (p % 2 ? rules::keys::FIRE : 0));
         },
         4},
        {"thrust, turn and fire, early revision",
         [](int p) -> std::uint8_t {
             // Turns right for passes 0 to 89, left for 90 to 179, and so on. Thrust is held in
             // each seventh pass, fire in two of three.
             const std::uint8_t turn = (p / 90) % 2 ? rules::keys::LEFT : rules::keys::RIGHT;
             const std::uint8_t thrust = p % 7 == 0 ? rules::keys::THRUST : 0;
             return static_cast<std::uint8_t>(turn | thrust | (p % 3 ? rules::keys::FIRE : 0));
         },
         2},
        {"jumps now and then",
         [](int p) -> std::uint8_t {
             // Hyperspace comes alone at passes 399, 799 and so on; fire is pressed in the other
             // odd passes.
             return static_cast<std::uint8_t>(p % 400 == 399 ? rules::keys::HYPERSPACE
                                                             : rules::keys::FIRE * (p % 2));
         },
         4},
    };
    const int PASSES = 6000;
    int secondWaves = 0, shipsLost = 0, saucers = 0, jumps = 0;
    for (const KeyPattern& pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        host::HostSettings settings;
        settings.seed = 11;
        settings.revision = pattern.revision;
        host::HostGame game(settings);
        // The copy is taken after the start key has been handled, so both games begin in play with
        // the same generator state. It is not refreshed later, so a difference would carry on from
        // pass to pass.
        game.step(rules::keys::START);
        rules::GameState copy = game.state;
        // The host game gets the revision through its settings; the bare rules need the matching
        // variant passed at each step.
        const rules::Variant variant = rules::VariantOfRevision(pattern.revision);
        int pass = 0;
        // Stops after 6000 passes or as soon as the host's game leaves play, whichever comes
        // first.
        for (; pass < PASSES && game.phase == host::Phase::PLAY; ++pass) {
            const std::uint8_t keys = pattern.keys(pass);
            game.step(keys);
            rules::Step(copy, keys, variant);
            ExpectSame(game.state, copy, pass);
            if (HasFatalFailure()) {
                return;
            }
        }
        // A game that ended almost at once would prove little, so each must last more than 1128
        // passes.
        EXPECT_GT(pass, START_DELAY + 1000);
        // The totals run over all patterns, since no single one has to reach all of these
        // situations.
        secondWaves += game.record.waves > 1 ? 1 : 0;
        shipsLost += game.record.shipsLost;
        saucers += game.record.saucersDestroyed;
        jumps += game.record.hyperspaceJumps;
    }
    // The games went through what the step must get right beyond motion.
    EXPECT_GT(secondWaves, 0);
    EXPECT_GT(shipsLost, 0);
    EXPECT_GT(saucers, 0);
    EXPECT_GT(jumps, 0);
}

// felsbot keeps the key bits its own module names; the game's must be the same bits.
TEST(RulesStep, TheBotsKeyBitsAreTheGames) {
    // The braces make a temporary int. EXPECT_EQ takes its arguments by reference, which would
    // otherwise require a definition of the class constant.
    EXPECT_EQ(int{KeysPacket::KEY_HYPERSPACE}, int{rules::keys::HYPERSPACE});
    EXPECT_EQ(int{KeysPacket::KEY_FIRE}, int{rules::keys::FIRE});
    EXPECT_EQ(int{KeysPacket::KEY_THRUST}, int{rules::keys::THRUST});
    EXPECT_EQ(int{KeysPacket::KEY_RIGHT}, int{rules::keys::RIGHT});
    EXPECT_EQ(int{KeysPacket::KEY_LEFT}, int{rules::keys::LEFT});
    EXPECT_EQ(int{KeysPacket::KEY_START}, int{rules::keys::START});
}

// The table is written out by hand; it must be the game's round(127 sin(2 pi d / 256)).
TEST(RulesStep, TheSineTableIsTheGames) {
    const double pi = 3.14159265358979323846;
    for (int d = 0; d < rules::DIRECTIONS; ++d) {
        const double turn = 2.0 * pi * d / rules::DIRECTIONS;
        // By the formula above, direction 32 is an eighth of a turn: 127 times 0.7071 is 89.8, so
        // the entry must be 90. lround rounds halves away from zero, which treats both signs
        // alike.
        EXPECT_EQ(rules::Sine(d), static_cast<int>(std::lround(rules::SINE_ONE * std::sin(turn))))
            << "direction " << d;
        EXPECT_EQ(rules::Cosine(d), static_cast<int>(std::lround(rules::SINE_ONE * std::cos(turn))))
            << "direction " << d;
    }
}

}  // namespace
