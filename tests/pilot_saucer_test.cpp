// The saucer's clock: its count from a game's start, a wave and a saucer gone, the count
// rule of its tries, and a contradiction.
#include <gtest/gtest.h>

#include "pilotsaucer.h"

namespace {

using pilot::SaucerClock;
using pilot::SaucerPass;

// A pass that is a saucer step with the ship in play and `count` asteroids.
SaucerPass Step(int count, bool entered = false) {
    SaucerPass p;
    p.step = true;
    p.shipAlive = true;
    p.count = count;
    p.entered = entered;
    return p;
}

// Steps until the clock says a saucer comes; -1 if it does not within `limit`.
int StepsToEntry(SaucerClock clock, int count, int limit = 400) {
    for (int s = 1; s <= limit; ++s) {
        SaucerClock probe = clock;
        if (probe.pass(Step(count, true)) && probe.known()) {
            return s;
        }
        clock.pass(Step(count));
    }
    return -1;
}

TEST(SaucerClock, CountsItsStepsFromEachEvent) {
    SaucerClock start;
    start.reset();
    EXPECT_EQ(StepsToEntry(start, 4), rules::SAUCER_ENTRY_FIRST);

    SaucerClock wave = start;
    SaucerPass w = Step(11);
    w.waveBefore = true;
    wave.pass(w);  // this pass's step counts already
    EXPECT_EQ(StepsToEntry(wave, 11) + 1, rules::SAUCER_ENTRY_WAVE);
    EXPECT_EQ(wave.limit, rules::SAUCER_LIMIT_FIRST + 1);

    SaucerClock gone = start;
    gone.reload = 98;
    SaucerPass g;
    g.slotFreed = true;
    gone.pass(g);
    EXPECT_EQ(StepsToEntry(gone, 3), 98);

    // Steps without the ship in play, or with a saucer in the slot, do not count.
    SaucerClock idle = start;
    SaucerPass away = Step(4);
    away.shipAlive = false;
    SaucerPass held = Step(4);
    held.slotUsed = true;
    idle.pass(away);
    idle.pass(held);
    EXPECT_EQ(StepsToEntry(idle, 4), rules::SAUCER_ENTRY_FIRST);
}

TEST(SaucerClock, ARecentHitNeedsACountBelowTheLimit) {
    SaucerClock clock;
    clock.reset();
    clock.limit = 10;
    SaucerPass hit;
    hit.asteroidHit = true;
    clock.pass(hit);  // the timer runs 80 steps, longer than the count to the first try
    clock.countdown = 5;
    // Tries at steps 5, 23, 41, ...; the timer is out after 80 steps, so the try at 95 lets
    // any count through.
    const int lurking = 5 + 5 * rules::SAUCER_RETRY;
    struct Case {
        int count;
        int steps;  // to the entry
    };
    const Case cases[] = {{9, 5}, {1, 5}, {10, lurking}, {0, lurking}, {25, lurking}};
    for (const Case& c : cases) {
        EXPECT_EQ(StepsToEntry(clock, c.count), c.steps) << "count " << c.count;
    }
}

TEST(SaucerClock, AnEntryItDidNotForeseeMakesItUnknownUntilTheNextEvent) {
    SaucerClock clock;
    clock.reset();
    EXPECT_FALSE(clock.pass(Step(4, true)));  // 145 steps too early
    EXPECT_FALSE(clock.known());
    EXPECT_EQ(clock.missed, 1);
    EXPECT_EQ(clock.reload, 140);  // the entry counts all the same
    SaucerPass gone;
    gone.slotFreed = true;
    clock.pass(gone);
    EXPECT_TRUE(clock.known());
    EXPECT_EQ(StepsToEntry(clock, 4), 140);
}

TEST(SaucerClock, FramesToEntryFollowTheFrameCounter) {
    SaucerClock clock;
    clock.reset();
    clock.countdown = 3;
    // Steps come at counter 0, 4, 8, ...: from counter 1 the third is at 12, 11 frames on.
    EXPECT_EQ(clock.framesToEntry(1, 4, 100), 11);
    EXPECT_EQ(clock.framesToEntry(1, 4, 10), -1);
    EXPECT_EQ(clock.framesToEntry(-1, 4, 100), -1);
    clock.countKnown = false;
    EXPECT_EQ(clock.framesToEntry(1, 4, 100), -1);
}

}  // namespace
