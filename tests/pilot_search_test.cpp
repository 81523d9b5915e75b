// The search over the pilot's own keys on copies of the game's state: it finds the cheapest
// escape of a scene set up by hand, what it approves keeps the ship in the host's own game,
// and it gives the same answer every time.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hostgame.h"
#include "pilotsearch.h"
#include "rules/step.h"

namespace {

const int PLAN_FRAMES = 160;  // the scenes' asteroids pass the ship well within this

// A game in play with the ship at rest in the middle, no saucer due, and one large asteroid
// at (dx, dy) from the ship with velocity (vx, vy).
pilot::Belief Scene(int direction, int dx, int dy, int vx, int vy) {
    pilot::Belief b;
    rules::GameState& s = b.state;
    s.inGame = true;
    s.ships = 3;
    s.saucerSteps = 1000;
    rules::Ship& ship = s.objects.ship;
    ship.state = rules::ShipState::ALIVE;
    ship.direction = direction;
    rules::Asteroid& a = s.objects.asteroids[rules::ASTEROID_SLOTS - 1];
    a.used = true;
    a.size = rules::SIZE_LARGE;
    a.x = ship.x + dx;
    a.y = ship.y + dy;
    a.vx = vx;
    a.vy = vy;
    b.exact = true;
    b.variant = rules::VariantOfRevision(4);
    return b;
}

// Every plan the search may try, cheapest first in its own order.
std::vector<pilot::KeyPlan> AllPlans() {
    std::vector<pilot::KeyPlan> plans;
    const int costMax = pilot::SEARCH_TURN_MAX + pilot::SEARCH_THRUST_MAX;
    for (int cost = 0; cost <= costMax; cost += pilot::SEARCH_STEP) {
        for (int turn = 0; turn <= cost && turn <= pilot::SEARCH_TURN_MAX;
             turn += pilot::SEARCH_STEP) {
            if (cost - turn > pilot::SEARCH_THRUST_MAX) {
                continue;
            }
            for (int sign = 1; sign >= -1; sign -= 2) {
                if (turn == 0 && sign < 0) {
                    continue;
                }
                pilot::KeyPlan p;
                p.turnFrames = turn;
                p.sign = turn > 0 ? sign : 0;
                p.thrustFrames = cost - turn;
                plans.push_back(p);
            }
        }
    }
    return plans;
}

TEST(PilotSearch, FindsTheCheapestEscapeOfAHandSetScene) {
    struct Case {
        const char* name;
        int direction, dx, dy, vx, vy;
        int expectedCost;  // -1: anything but coasting
    };
    const Case cases[] = {
        {"nothing comes: coasting keeps it", 64, 3000, 2000, 0, 0, 0},
        {"an asteroid from the side, the nose across its course", 64, 2000, 0, -20, 0, -1},
        {"an asteroid head-on, the nose on it", 0, 2400, 0, -20, 0, -1},
        {"an asteroid from behind", 0, -2400, 0, 20, 0, -1},
    };
    const std::vector<pilot::KeyPlan> plans = AllPlans();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pilot::Belief start = Scene(c.direction, c.dx, c.dy, c.vx, c.vy);
        const pilot::SearchResult r = pilot::SearchEscape(start, PLAN_FRAMES, 1000000);
        // The best by brute force: the first plan in the order that keeps the ship.
        int best = -1;
        for (std::size_t i = 0; i < plans.size() && best < 0; ++i) {
            int passes = 0;
            if (pilot::PlanKeepsShip(start, plans[i], PLAN_FRAMES, passes)) {
                best = static_cast<int>(i);
            }
        }
        ASSERT_GE(best, 0);
        ASSERT_TRUE(r.found);
        const pilot::KeyPlan& want = plans[static_cast<std::size_t>(best)];
        EXPECT_EQ(r.plan.turnFrames, want.turnFrames);
        EXPECT_EQ(r.plan.sign, want.sign);
        EXPECT_EQ(r.plan.thrustFrames, want.thrustFrames);
        if (c.expectedCost >= 0) {
            EXPECT_EQ(r.plan.cost(), c.expectedCost);
        } else {
            EXPECT_GT(r.plan.cost(), 0);
        }
    }
}

// A wave about to enter whose low bytes along its edge the screen never showed: the ship is
// put where the wave's one asteroid enters with the highest of those bytes but not with the
// middle the belief holds. Coasting keeps it in the belief alone; the search that must also
// keep it at both ends of the range finds a plan that does.
TEST(PilotSearch, AWaveAboutToEnterIsEscapedWhereverItsUnseenLowBytesPutIt) {
    const int WAVE_IN = 60;    // frames till the wave is built: time to get away
    const int OFF_EDGE = 200;  // internal units: the ship's place off the entry edge
    pilot::Belief base = Scene(64, 0, 0, 0, 0);
    rules::GameState& s = base.state;
    s.objects.asteroids[rules::ASTEROID_SLOTS - 1] = rules::Asteroid();
    s.waveSize = 1;
    s.waveTimer = WAVE_IN;
    ASSERT_TRUE(pilot::WaveWithin(base, PLAN_FRAMES));
    // Where the asteroid enters with the highest low bytes.
    pilot::Belief probe = base;
    pilot::SetLeftoverLowBytes(probe, pilot::ENTRY_LOW_BYTES[pilot::ENTRY_VARIANTS - 1]);
    for (int t = 0; t <= WAVE_IN && probe.state.asteroidCount() == 0; ++t) {
        pilot::StepBelief(probe, 0);
    }
    const rules::Asteroid& entered = probe.state.objects.asteroids[rules::ASTEROID_SLOTS - 1];
    ASSERT_TRUE(entered.used);
    const bool leftEdge = entered.x < rules::FIELD_X / 2 && entered.x < entered.y;

    // The ship along the edge from there, step by step, till the middle misses it.
    auto keeps = [](const pilot::Belief& b) {
        int passes = 0;
        return pilot::PlanKeepsShip(b, pilot::KeyPlan(), b.frame + PLAN_FRAMES, passes);
    };
    pilot::Belief start;
    bool placed = false;
    // The game's hit test does not wrap: the ship waits on the side the asteroid moves to.
    for (int along = 0; along < rules::LOW_BYTE_MASK * 2 && !placed; along += 16) {
        for (const int off : {OFF_EDGE, -OFF_EDGE}) {
            start = base;
            rules::Ship& ship = start.state.objects.ship;
            ship.x = rules::Wrap(entered.x + (leftEdge ? off : along), rules::FIELD_X);
            ship.y = rules::Wrap(entered.y + (leftEdge ? along : off), rules::FIELD_Y);
            pilot::Belief high = start;
            pilot::SetLeftoverLowBytes(high, pilot::ENTRY_LOW_BYTES[pilot::ENTRY_VARIANTS - 1]);
            placed = keeps(start) && !keeps(high);
            if (placed) {
                break;
            }
        }
    }
    ASSERT_TRUE(placed);

    const int until = start.frame + PLAN_FRAMES;
    pilot::Belief variants[pilot::ENTRY_VARIANTS];
    ASSERT_EQ(pilot::EntryVariants(start, PLAN_FRAMES, variants), pilot::ENTRY_VARIANTS);
    EXPECT_EQ(pilot::SearchEscape(start, until, 1000000).plan.cost(), 0);
    const pilot::SearchResult r =
        pilot::SearchEscape(start, variants, pilot::ENTRY_VARIANTS, until, 1000000);
    ASSERT_TRUE(r.found);
    EXPECT_GT(r.plan.cost(), 0);
    int passes = 0;
    EXPECT_TRUE(pilot::PlanKeepsShip(start, r.plan, until, passes));
    for (const pilot::Belief& v : variants) {
        EXPECT_TRUE(pilot::PlanKeepsShip(v, r.plan, until, passes));
    }
}

TEST(PilotSearch, StopsAtItsBudgetAndFindsTheSameEveryTime) {
    const pilot::Belief start = Scene(0, 2400, 0, -20, 0);
    const pilot::SearchResult once = pilot::SearchEscape(start, PLAN_FRAMES, 1000000);
    const pilot::SearchResult again = pilot::SearchEscape(start, PLAN_FRAMES, 1000000);
    ASSERT_TRUE(once.found);
    EXPECT_EQ(once.passes, again.passes);
    EXPECT_EQ(once.plan.turnFrames, again.plan.turnFrames);
    EXPECT_EQ(once.plan.thrustFrames, again.plan.thrustFrames);
    // Fewer passes than it took: it gives up rather than run over.
    const pilot::SearchResult short_ = pilot::SearchEscape(start, PLAN_FRAMES, once.passes - 1);
    EXPECT_FALSE(short_.found);
    EXPECT_LT(short_.passes, once.passes);
}

// From the host's own state at points of a game, each plan the search approves is played in
// a copy of the host's game: the ship is never lost.
TEST(PilotSearch, AFlightItApprovesMeetsNothingInTheHostsGame) {
    host::HostSettings settings;
    settings.seed = 5;
    host::HostGame game(settings);
    game.step(rules::keys::START);
    const int LOOK = 60;
    int approved = 0, flights = 0;
    for (int pass = 0; pass < 9000 && game.phase == host::Phase::PLAY; ++pass) {
        // The ship sits still and fires now and then; asteroids and saucers come by.
        game.step(pass % 40 == 0 ? rules::keys::FIRE : 0);
        if (pass % 25 != 0 || game.state.objects.ship.state != rules::ShipState::ALIVE) {
            continue;
        }
        pilot::Belief start;
        start.state = game.state;
        start.variant = rules::VariantOfRevision(settings.revision);
        start.exact = true;
        const pilot::SearchResult r = pilot::SearchEscape(start, LOOK, 200000);
        if (!r.found) {
            continue;
        }
        ++approved;
        flights += r.plan.cost() > 0 ? 1 : 0;
        host::HostGame copy = game;
        for (int t = 0; t < LOOK; ++t) {
            copy.step(r.plan.keysAt(t));
            ASSERT_EQ(copy.state.objects.ship.state == rules::ShipState::ALIVE ||
                          copy.phase != host::Phase::PLAY,
                      true)
                << "pass " << pass << ", frame " << t << " of the plan";
        }
    }
    EXPECT_GT(approved, 100);
    EXPECT_GT(flights, 0);
}

}  // namespace
