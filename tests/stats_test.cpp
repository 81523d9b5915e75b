// The statistics collector: sampling, rates, timings, refresh rule and the console table.
#include "stats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console.h"
#include "fake_platform.h"

namespace {

// A fake clock and console under every test, and a fresh collector built on them.
class StatsTest : public ::testing::Test {
protected:
    // The 80 by 300 buffer gives 24000 cells, the count that TableLayout expects in its clear.
    // screensize is a global, so it is put back to its default both before and after each test to
    // keep one test's value from reaching the next.
    StatsTest() : console_(80, 300) { screensize = ConsoleScreenSize(); }
    ~StatsTest() override { screensize = ConsoleScreenSize(); }

    // Starting well above 1000 ms matters: a new collector has sampleTime 0, so its first frame is
    // already more than a second past it and takes a sample.
    fake::FakeClock clock_{10000};
    fake::FakeConsole console_;
};

TEST_F(StatsTest, ConstructionTurnsTheTextGreenAndStartsFromZero) {
    const Stats s;
    EXPECT_EQ(console_.output(), "[attr 0x0A]");
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.locks, 0);
    EXPECT_EQ(s.frames, 0);
    EXPECT_EQ(s.samples, 0);
    EXPECT_EQ(s.interpretTimes.total, 0u);
}

// The single UpdateStats call takes a sample at 10000 ms, so samples and sampleTime are nonzero
// before Reset and the zero checks below mean something.
TEST_F(StatsTest, ResetLeavesLocksAndTimings) {
    Stats s;
    s.UpdateLocks(1.0f, 2.0f);
    s.UpdateLocks(1.0f, 2.0f);
    s.UpdateStats(4, 10);
    s.UpdateMakeTurnPerformance(6);
    s.IncShots();
    s.Reset();
    EXPECT_EQ(s.locks, 2);
    EXPECT_EQ(s.interpretTimes.total, 4u);
    EXPECT_EQ(s.makeTurnTimes.max, 6u);
    EXPECT_EQ(s.frames, 0);
    EXPECT_EQ(s.shotsFired, 0);
    EXPECT_EQ(s.currentScore, 0);
    EXPECT_EQ(s.samples, 0);
    EXPECT_EQ(s.sampleTime, 0u);
}

// The first score is compared with the initial 0, and a drop counts like a rise: 5, 0, 5 makes
// three changes, while 10, 10, 10 makes one.
TEST_F(StatsTest, HitsCountScoreChanges) {
    const struct {
        std::vector<int> scores;
        int hits;
    } cases[] = {
        {{0, 0, 10, 20}, 2},
        {{0, 0, 0, 0}, 0},
        {{10, 10, 10}, 1},
        {{5, 0, 5}, 3},
    };
    for (const auto& c : cases) {
        Stats s;
        for (const int score : c.scores) {
            s.UpdateStats(0, score);
        }
        EXPECT_EQ(s.hits, c.hits);
        EXPECT_EQ(s.currentScore, c.scores.back());
    }
}

TEST_F(StatsTest, SamplesOncePerSecondAcrossTheClockWrap) {
    // The second start lies 500 ms before a 32-bit millisecond count wraps. After 999 ms the low
    // 32 bits read 499, and only unsigned subtraction from sampleTime still yields 999.
    const std::uint64_t WRAP_MS = std::uint64_t(1) << 32;
    for (const std::uint64_t startMs : {std::uint64_t(10000), WRAP_MS - 500}) {
        clock_.setMs(startMs);
        Stats s;
        s.UpdateStats(1, 10);  // sampleTime starts at 0: the first frame samples at once
        EXPECT_EQ(s.samples, 1);
        EXPECT_EQ(s.sampledGain, 10);
        EXPECT_EQ(s.sampleTime, static_cast<std::uint32_t>(startMs));

        clock_.advanceMs(999);
        s.UpdateStats(1, 30);
        EXPECT_EQ(s.samples, 1) << "999 ms after the last sample";

        clock_.advanceMs(1);
        s.UpdateStats(1, 50);
        EXPECT_EQ(s.samples, 2) << "1000 ms after the last sample";
        // The gain adds up over samples: 10 from the first, then 40 more, which includes the
        // points from the unsampled frame at 30. The rate is that sum over the sample count, 50 /
        // 2 = 25.
        EXPECT_EQ(s.sampledGain, 50);
        EXPECT_EQ(s.sampleScore, 50);
        EXPECT_FLOAT_EQ(s.scorePerSecond, 25.0f);
    }
}

TEST_F(StatsTest, FrameRateCountsFromStart) {
    Stats s;
    s.Start();
    EXPECT_EQ(s.startTime, 10000u);
    clock_.advanceMs(500);
    for (int frame = 0; frame < 10; ++frame) {
        s.UpdateStats(0, 0);
    }
    // Ten frames in 0.5 s since Start give 20 per second.
    EXPECT_NEAR(s.framesPerSecond, 20.0f, 1e-3f);
}

TEST_F(StatsTest, TimingsKeepTotalMaxAndAveragePerFrame) {
    Stats s;
    s.UpdateMakeTurnPerformance(4);
    EXPECT_EQ(s.makeTurnTimes.avg, 0.0f) << "no frame counted yet: no average";
    // Drops the 4 ms recorded above, which would otherwise make the later total 12 instead of 8.
    s.makeTurnTimes.Clear();

    for (const unsigned long elapsed : {3ul, 7ul, 2ul}) {
        s.UpdateStats(elapsed, 0);
    }
    EXPECT_EQ(s.interpretTimes.total, 12u);
    EXPECT_EQ(s.interpretTimes.max, 7u);
    EXPECT_FLOAT_EQ(s.interpretTimes.avg, 4.0f);

    s.UpdateMakeTurnPerformance(5);
    s.UpdateMakeTurnPerformance(3);
    EXPECT_EQ(s.makeTurnTimes.max, 5u);
    EXPECT_EQ(s.makeTurnTimes.total, 8u);
    // The divisor is the three frames counted by UpdateStats, not the two timing calls.
    EXPECT_FLOAT_EQ(s.makeTurnTimes.avg, 8.0f / 3.0f);
}

TEST_F(StatsTest, DisplayOffDrawsNothing) {
    Stats s;
    // Discards the colour change written by the constructor, so that any remaining output would
    // come from the updates.
    console_.reset();
    for (int frame = 0; frame < 40; ++frame) {
        s.UpdateStats(1, frame);
    }
    EXPECT_EQ(s.frames, 40);
    EXPECT_EQ(console_.output(), "");
}

TEST_F(StatsTest, DisplayOnRedrawsEveryTwentiethFrame) {
    Stats s;
    s.on();
    const struct {
        int frame;
        int redraws;
    } checkpoints[] = {{19, 0}, {20, 1}, {21, 1}, {39, 1}, {40, 2}};
    int frame = 0;
    for (const auto& checkpoint : checkpoints) {
        // The frame count carries over between checkpoints, so each row adds only the missing
        // frames and the clear count is cumulative.
        while (frame < checkpoint.frame) {
            s.UpdateStats(0, 0);
            ++frame;
        }
        EXPECT_EQ(console_.clears(), checkpoint.redraws) << "after frame " << frame;
    }
    s.off();
    // Twenty more frames pass frame 60, where a redraw would be due if the display were still on.
    for (int more = 0; more < 20; ++more) {
        s.UpdateStats(0, 0);
    }
    EXPECT_EQ(console_.clears(), 2);
}

TEST_F(StatsTest, TableLayout) {
    Stats s;
    // Fields are set directly, without updates, so no clock or sampling can alter the printed
    // numbers.
    s.frames = 40;
    s.framesPerSecond = 59.5f;
    s.currentScore = 1230;
    s.scorePerSecond = 12.5f;
    s.interpretTimes.avg = 0.25f;
    s.interpretTimes.max = 3;
    s.interpretTimes.total = 10;
    s.makeTurnTimes.avg = 1.5f;
    s.makeTurnTimes.max = 7;
    s.makeTurnTimes.total = 60;
    s.shotsFired = 8;
    s.hits = 2;
    s.smallAsteroids = 5;
    s.mediumAsteroids = 6;
    s.largeAsteroids = 7;
    s.on();
    console_.reset();
    s.PrintStats();
    // The ratio is a percentage, 100 * 2 / 8 = 25, and floats print with six decimals. The final
    // cursor move leaves later output below the table.
    EXPECT_EQ(console_.output(),
              "[clear 24000 0x0A][at 0,0]"
              "[at 0,0]---------- Stats ----------"
              "[at 15,2]Total[at 30,2]Per sec\r\n"
              "[at 0,3]Frames[at 15,3]40[at 30,3]59.500000\r\n"
              "[at 0,4]Score[at 15,4]1230[at 30,4]12.500000\r\n"
              "[at 15,6]Avg[at 30,6]Max[at 45,6]Total\r\n"
              "[at 0,7]Intprt[at 15,7]0.250000[at 30,7]3[at 45,7]10\r\n"
              "[at 0,8]MkTurn[at 15,8]1.500000[at 30,8]7[at 45,8]60\r\n"
              "[at 15,10]Total[at 30,10]Hits[at 45,10]Ratio\r\n"
              "[at 0,11]Shots[at 15,11]8[at 30,11]2[at 45,11]25.000000\r\n"
              "[at 15,13]Small[at 30,13]Medium[at 45,13]Large\r\n"
              "[at 0,14]Asteroids[at 15,14]5[at 30,14]6[at 45,14]7\r\n"
              "[at 0,15]Saucer[at 15,15]0[at 30,15]--[at 45,15]0\r\n"
              "[at 0,17]");
}

TEST_F(StatsTest, RatioWithoutShotsShowsDashes) {
    Stats s;
    s.hits = 3;
    s.on();
    console_.reset();
    s.PrintStats();
    // With no shots the ratio has no divisor, so dashes replace it even though hits is 3.
    EXPECT_NE(console_.output().find("[at 0,11]Shots[at 15,11]0[at 30,11]3[at 45,11]--\r\n"),
              std::string::npos)
        << console_.output();
}

TEST_F(StatsTest, StreamOperatorsWriteOnlyTheNewValue) {
    Stats s;
    console_.reset();
    s << 12;
    EXPECT_EQ(console_.output(), "12");
    console_.reset();
    s << 34;
    // A result of 1234 here would mean that earlier text was kept and written again.
    EXPECT_EQ(console_.output(), "34");
    console_.reset();
    s << 0.5f << " ms";
    EXPECT_EQ(console_.output(), "0.5 ms");
}

}  // namespace
