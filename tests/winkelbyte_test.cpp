// The ship's heading model: counter arithmetic, heading angles, the table of drawn
// directions and the calibration against the drawn ship.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

#include "gameobject.h"

namespace {

// These tests pin down the ship's heading counter, in which each count turns the ship by 3/256 of
// a turn, so a count w points at heading (3 * w) % 256. They check the counter's arithmetic and
// the angle of a count first, then the wbyte table that lists the counts drawn alike for each view
// step, and last the calibration that picks one count from such a list. The table is global and
// must be built by initialize_winkelbyte() before wbyte is read or a ship is calibrated.
const int COUNTS = 256;

// Builds the wbyte table anew before each test that uses this fixture, so those tests pass alone
// and in any order.
class Heading : public ::testing::Test {
protected:
    Heading() { initialize_winkelbyte(); }
};

TEST(HeadingCounter, ChangeWinkelbyteStaysInOneCycle) {
    struct Case {
        int start;
        int steps;
        int result;
    };
    // A step of 0 is expected to give 0 whatever the start, as with 100 and -5. Otherwise the
    // result is the sum taken into 0 to 255: 10 - 300 = -290, plus 512 is 222. The last case would
    // overflow an int if added directly; 2147483647 is 255 modulo 256, and 200 + 255 - 256 = 199.
    const Case cases[] = {
        {255, 1, 0},     {0, -1, 255},       {10, 300, 54},          {10, -300, 222}, {100, 0, 0},
        {-5, 0, 0},      {260, 1, 5},        {-3, 1, 254},  // calibrated values
        {7, 1 << 30, 7}, {7, -(1 << 30), 7}, {200, 2147483647, 199},
    };
    for (const Case& c : cases) {
        Ship ship;
        ship.winkelbyte = c.start;
        ship.ChangeWinkelbyte(c.steps);
        EXPECT_EQ(ship.winkelbyte, c.result) << c.start << " + " << c.steps;
    }
}

TEST(HeadingCounter, AngleOfACount) {
    struct Case {
        int count;
        float angle;
    };
    // Count 64 has heading 192, three quarters of a turn, which comes out as -Pi / 2. Count 85 has
    // heading 255, one 256th short of a full turn, hence -Pi / 128.
    const Case cases[] = {
        {0, 0.0f},
        {64, -Pi / 2.0f},
        {192, Pi / 2.0f},
        {85, -Pi / 128.0f},
        {1, ROTATION_ANGLE},
        {-1, -ROTATION_ANGLE},  // no reduction from below
        {-50, -50 * ROTATION_ANGLE},
        {256 + 64, -Pi / 2.0f},
    };
    const Ship ship;
    for (const Case& c : cases) {
        EXPECT_NEAR(ship.winkel(c.count), c.angle, 2e-6f) << c.count;
    }
    // Count 128 has heading 384 - 256 = 128, exactly half a turn. It must come out as +Pi, since
    // the range is open at -Pi and closed at +Pi.
    EXPECT_FLOAT_EQ(ship.winkel(128), Pi);
    for (int w = 0; w < COUNTS; ++w) {
        const float a = ship.winkel(w);
        EXPECT_GT(a, -Pi) << w;
        EXPECT_LE(a, Pi) << w;
    }
    // Huge counts are reduced by whole cycles first and still end.
    EXPECT_NEAR(ship.winkel(2147483647), ship.winkel(255), 1e-5f);

    Ship turned;
    turned.winkelbyte = 192;
    // Count 192 has heading 576 - 512 = 64, a quarter turn.
    EXPECT_FLOAT_EQ(turned.omega(), Pi / 2.0f);
}

// The view step s stands for the drawn angle s * 2pi/64; the headings drawn as s lie within
// a 64th of a turn of it, in 256ths of a turn.
int circularDistance(int a, int b) {
    // The % of a negative number is negative or zero in C++, so COUNTS is added and the remainder
    // taken again. For 253 and 0 this gives 253, and the shorter way round is 3.
    const int d = ((a - b) % COUNTS + COUNTS) % COUNTS;
    return std::min(d, COUNTS - d);
}

TEST_F(Heading, TableCoversEveryCountOnceInAscendingLists) {
    std::vector<int> seen(COUNTS, 0);
    for (int s = 0; s < VIEWSTEP_COUNT; ++s) {
        ASSERT_NE(wbyte[s], nullptr) << s;
        const WinkelbyteList& entry = *wbyte[s];
        // The sizes add up to 2 * 7 + 2 * 1 + 60 * 4 = 256, one place for every count. Steps 0 and
        // 32 take three headings on either side of their own, which leaves steps 16 and 48 with
        // just one.
        const std::size_t expectedSize = (s == 0 || s == 32) ? 7u : (s == 16 || s == 48) ? 1u : 4u;
        EXPECT_EQ(entry.size(), expectedSize) << "step " << s;
        EXPECT_TRUE(std::is_sorted(entry.begin(), entry.end())) << "step " << s;
        for (const int w : entry) {
            ASSERT_GE(w, 0);
            ASSERT_LT(w, COUNTS);
            ++seen[w];
            // As 3 is odd, multiplying by it modulo 256 gives each count a heading of its own. A
            // view step is four headings wide, hence 4 * s.
            const int heading = (3 * w) % COUNTS;
            EXPECT_LE(circularDistance(heading, 4 * s), 3) << "step " << s << " count " << w;
        }
    }
    for (int w = 0; w < COUNTS; ++w) {
        EXPECT_EQ(seen[w], 1) << "count " << w;
    }
}

TEST_F(Heading, TableMatchesTheBoundariesAndSampleEntries) {
    // Which side of a boundary a heading falls on: upward of 4s in quarters 1 and 3,
    // downward in 2 and 4, with the axes taking the leftovers.
    for (int s = 1; s < VIEWSTEP_COUNT; ++s) {
        // The four axis steps do not follow the one-sided rule checked below.
        if (s % 16 == 0) {
            continue;
        }
        const bool upward = (s < 16) || (s > 32 && s < 48);
        for (const int w : *wbyte[s]) {
            // Wraps a heading below 4 * s to the top of the cycle. Count 22 in step 17 has heading
            // 66 against 68, so the offset is 254, which means two below.
            const int offset = ((3 * w) % COUNTS - 4 * s + COUNTS) % COUNTS;
            if (upward) {
                EXPECT_LE(offset, 3) << "step " << s;
            } else {
                EXPECT_TRUE(offset == 0 || offset >= COUNTS - 3) << "step " << s << " " << offset;
            }
        }
    }
    const std::map<int, std::vector<int>> samples = {
        {0, {0, 1, 85, 86, 170, 171, 255}},
        {1, {2, 87, 172, 173}},
        {2, {3, 88, 89, 174}},
        {15, {20, 21, 106, 191}},
        {16, {192}},
        {17, {22, 107, 108, 193}},
        {31, {41, 126, 211, 212}},
        {32, {42, 43, 127, 128, 129, 213, 214}},
        {33, {44, 45, 130, 215}},
        {48, {64}},
        {49, {65, 150, 235, 236}},
        {63, {83, 84, 169, 254}},
    };
    for (const auto& sample : samples) {
        EXPECT_EQ(*wbyte[sample.first], sample.second) << "step " << sample.first;
    }
}

TEST_F(Heading, RebuildingGivesTheSameTable) {
    std::vector<WinkelbyteList> before;
    // Copies the lists themselves, as the pointers in wbyte no longer hold after the rebuild.
    for (const WinkelbyteList* entry : wbyte) {
        before.push_back(*entry);
    }
    initialize_winkelbyte();  // the old lists are freed: the leak checker stays silent
    for (int s = 0; s < VIEWSTEP_COUNT; ++s) {
        EXPECT_EQ(*wbyte[s], before[static_cast<std::size_t>(s)]) << s;
    }
}

TEST(HeadingTable, AssignKeepsTheFirstN) {
    struct Case {
        int n;
        std::vector<int> values;
    };
    const Case cases[] = {
        {1, {5}},
        {4, {5, 6, 7, 8}},
        {7, {5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case& c : cases) {
        // Seven values are passed every time and only the first n may end up in the list. The
        // caller owns the list and deletes it.
        WinkelbyteList* const list = assign(c.n, 5, 6, 7, 8, 9, 10, 11);
        EXPECT_EQ(*list, c.values) << c.n;
        delete list;
    }
}

TEST_F(Heading, CalibrationPicksTheNearestConsistentCount) {
    struct Case {
        const char* name;
        Vector2 view;
        int counter;
        int pending;
        int result;
    };
    // The view selects the step, the count of that step nearest to the counter is taken, and
    // pending is added without wrapping. With view (1, 0) and counter 2 the nearest count in step
    // 0 is 1, and pending -3 makes it -2. Counter 43 is 42 away from both 1 and 85, so the smaller
    // wins.
    const Case cases[] = {
        {"single candidate", {0, 1}, 5, 0, 192},
        {"single candidate, far counter", {0, 100}, 250, 0, 192},
        {"single candidate plus pending", {0, 1}, 5, 1, 193},
        {"plain difference, not circular", {1, 0}, 250, 0, 255},
        {"tie goes to the smaller count", {1, 0}, 43, 0, 1},
        {"pending below zero", {1, 0}, 2, -3, -2},
        {"step 32 at +pi", {-1, 0}, 128, 0, 128},
        {"step 32 just below -pi", {-100, -1}, 40, 0, 42},
        {"zero view is step 0", {0, 0}, 84, 0, 85},
        {"step 48", {0, -7}, 0, 0, 64},
        {"a 64th below zero is step 63", {100, -10}, 84, 0, 84},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ship ship;
        ship.view = c.view;
        ship.winkelbyte = c.counter;
        EXPECT_EQ(ship.calibrateWinkelbyteByView(c.pending), c.result);
    }
}

TEST(HeadingTable, NonFiniteViewGivesStepZero) {
    // This test has no fixture, so it builds the table itself.
    initialize_winkelbyte();
    Ship ship;
    ship.view.set(std::numeric_limits<float>::infinity(), 1.0f);
    // The nearest count to 84 in the list of step 0 is 85, as for the zero view above.
    ship.winkelbyte = 84;
    EXPECT_EQ(ship.calibrateWinkelbyteByView(0), 85);
}

}  // namespace
