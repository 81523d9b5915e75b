// The pilot's belief as the game's state: stepped with the keys the game takes, it must
// foretell the host's game, slot for slot as far as the screen tells slots apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "pilot_testgame.h"
#include "pilotbelief.h"
#include "pilotplan.h"
#include "test_loopback.h"

namespace {

using namespace pilot;

const char* const ADDRESS = testnet::loopback("127.0.0.96");
const int DELAY = 2;  // the game's frame cycle

struct Pending {
    Belief belief;
    int until = 0;  // the frame to compare in
    // A wave entered: its asteroids take the low bytes of their slots' last tenants, which
    // the screen never showed.
    bool wave = false;
};

// Asteroids as (size, vx, vy, x, y), for a comparison that does not hang on the slots.
struct Rock {
    int size, vx, vy, x, y;
};

std::vector<Rock> RocksOf(const rules::GameState& s) {
    std::vector<Rock> out;
    for (const rules::Asteroid& a : s.objects.asteroids) {
        if (a.used && a.explosion == 0) {
            out.push_back({a.size, a.vx, a.vy, a.x, a.y});
        }
    }
    return out;
}

// Every asteroid of `host` is in `belief` to within `slack` internal units, and no more.
bool SameRocks(const rules::GameState& host, const rules::GameState& belief, int slack) {
    std::vector<Rock> a = RocksOf(host), b = RocksOf(belief);
    if (a.size() != b.size()) {
        return false;
    }
    for (const Rock& r : a) {
        auto it = std::find_if(b.begin(), b.end(), [&](const Rock& q) {
            return q.size == r.size && q.vx == r.vx && q.vy == r.vy &&
                   std::abs(WrapDelta(q.x, r.x, rules::FIELD_X)) <= slack &&
                   std::abs(WrapDelta(q.y, r.y, rules::FIELD_Y)) <= slack;
        });
        if (it == b.end()) {
            return false;
        }
        b.erase(it);
    }
    return true;
}

TEST(PilotBelief, SteppedWithTheGamesKeysItForetellsTheHost) {
    const int FRAMES = 6000;
    const int HORIZON = 40;  // frames
    const int EVERY = 23;
    int checked = 0, foretold = 0;
    int missed[4] = {};  // asteroids, generator, counter, ship
    for (std::uint64_t seed : {3u, 11u}) {
        PilotTestGame game(ADDRESS, seed, DELAY, FRAMES);
        PilotModel model;
        Planner planner;
        // The ship at rest: under thrust the screen gives its place to the unit only, and
        // what the belief makes of a flying ship is another question than this one.
        planner.weights.approachSpeed = 0;
        // And its shots weighed as a ship at rest weighs them.
        planner.weights.lockedOpportunity = planner.weights.opportunity;
        planner.weights.lockedFlightPercent = planner.weights.flightPercent;
        // And the lock's word taken as late as when the scene was written.
        planner.weights.foresightTrust = 120;
        model.reset();
        std::vector<std::uint8_t> answers(1, 0);  // by the frame answered
        std::vector<Pending> pending;
        while (game.playing()) {
            GameStatus& status = game.step();
            const int f = game.frame();
            const int answered = f - DELAY;
            const std::uint8_t held = answered >= 1 && answered < static_cast<int>(answers.size())
                                          ? answers[answered]
                                          : 0;
            for (Pending& p : pending) {
                if (p.belief.frame < f) {
                    p.wave = StepBelief(p.belief, held).waveStarted || p.wave;
                }
            }
            for (auto it = pending.begin(); it != pending.end();) {
                if (it->wave) {
                    --checked;
                    it = pending.erase(it);
                    continue;
                }
                if (it->until != f) {
                    ++it;
                    continue;
                }
                const rules::GameState& h = game.host().state;
                const rules::GameState& b = it->belief.state;
                const bool rocks = SameRocks(h, b, 8);
                const bool generator = h.generator.sameAs(b.generator);
                const int known =
                    it->belief.steeringKnown ? rules::SAUCER_TURN_MASK : rules::SHOT_COUNT_MASK;
                const bool counter = (h.frame & known) == (b.frame & known);
                const bool ship = h.objects.ship.state == b.objects.ship.state;
                missed[0] += rocks ? 0 : 1;
                missed[1] += generator ? 0 : 1;
                missed[2] += counter ? 0 : 1;
                missed[3] += ship ? 0 : 1;
                foretold += rocks && generator && counter && ship ? 1 : 0;
                it = pending.erase(it);
            }
            if (status.state != GameStatus::STATE_PLAYING) {
                game.answer(0);
                answers.push_back(0);
                continue;
            }
            model.update(status);
            if (f % EVERY == 0) {
                Belief b = BeliefOf(model);
                if (b.exact && model.shipPresent) {
                    ++checked;
                    pending.push_back({b, f + HORIZON});
                }
            }
            const PlanChoice choice = planner.decide(model);
            model.answered(choice.keys);
            game.answer(choice.keys);
            answers.push_back(choice.keys);
        }
    }
    EXPECT_GT(checked, 100);
    // What the screen never shows to the unit (the lowest bits of a few places) makes a shot
    // meet or miss a frame apart now and then, and the fragments differ from there.
    EXPECT_GE(foretold * 100, checked * 80)
        << foretold << " of " << checked << "; missed asteroids " << missed[0] << ", generator "
        << missed[1] << ", counter " << missed[2] << ", ship " << missed[3];
}

}  // namespace
