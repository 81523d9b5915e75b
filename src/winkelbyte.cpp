// The ship's heading model: the rotation-step counter, its angle, and the calibration of
// the counter against the ship's drawn direction through the table of drawn directions.
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "gameobject.h"

WinkelbyteList* wbyte[VIEWSTEP_COUNT] = {};

namespace {

const int COUNTS_PER_CYCLE = 256;  // the counter runs modulo 256
const int HEADING_STEPS = 256;     // headings in units of a 256th of a turn
const int STEPS_PER_COUNT = 3;     // one rotation step turns by 3/256 of a turn
const int COUNT_OF_HEADING = 171;  // inverse of 3 modulo 256
const int HEADINGS_PER_VIEW = 4;   // an ordinary view step covers four headings
const int MAX_ENTRY_LENGTH = 7;    // the widest view steps (0 and 32) cover seven headings
const int UNUSED_VALUE = -1;       // filler for assign's unused arguments
const int NO_CANDIDATE_DISTANCE = 1000;
// Beyond this many counts the count is first reduced by whole cycles; the stepwise
// reduction of the angle would otherwise take long or stall once the float spacing
// exceeds a turn.
const int LARGE_COUNT = 1 << 12;

// Frees the heading table's lists when the program ends.
struct WinkelbyteTableOwner {
    ~WinkelbyteTableOwner() {
        for (WinkelbyteList*& entry : wbyte) {
            delete entry;
            entry = nullptr;
        }
    }
};
WinkelbyteTableOwner tableOwner;

// The headings (in 256ths of a turn, possibly negative for step 0) drawn as view step s.
void headingRange(int s, int* first, int* last) {
    const int quarter = VIEWSTEP_COUNT / 4;  // view steps per quarter turn
    if (s == 0) {
        *first = -3;
        *last = 3;
    } else if (s == 2 * quarter) {
        *first = 125;
        *last = 131;
    } else if (s == quarter || s == 3 * quarter) {
        *first = HEADINGS_PER_VIEW * s;
        *last = *first;
    } else if ((s > 0 && s < quarter) || (s > 2 * quarter && s < 3 * quarter)) {
        *first = HEADINGS_PER_VIEW * s;
        *last = *first + HEADINGS_PER_VIEW - 1;
    } else {
        *first = HEADINGS_PER_VIEW * s - HEADINGS_PER_VIEW + 1;
        *last = HEADINGS_PER_VIEW * s;
    }
}

// The counts whose heading is drawn as view step s, ascending, built with assign.
WinkelbyteList* buildEntry(int s) {
    int first = 0;
    int last = 0;
    headingRange(s, &first, &last);
    int values[MAX_ENTRY_LENGTH];
    int n = 0;
    for (int d = first; d <= last; ++d) {
        const int heading = (d + HEADING_STEPS) % HEADING_STEPS;
        const int count = (COUNT_OF_HEADING * heading) % COUNTS_PER_CYCLE;
        // Insertion keeps the list ascending; at most seven values.
        int i = n;
        while (i > 0 && values[i - 1] > count) {
            values[i] = values[i - 1];
            --i;
        }
        values[i] = count;
        ++n;
    }
    for (int i = n; i < MAX_ENTRY_LENGTH; ++i) {
        values[i] = UNUSED_VALUE;
    }
    return assign(n, values[0], values[1], values[2], values[3], values[4], values[5], values[6]);
}

// View step of a drawn direction: its phase in 64ths of a turn, rounded, halves away from
// zero, then brought into 0 to 63.
int viewStep(const Vector2& view) {
    const float steps = view.phase() * static_cast<float>(VIEWSTEP_COUNT) / (2.0f * Pi);
    if (!std::isfinite(steps)) {
        return 0;  // an infinite component gives no direction
    }
    int s = static_cast<int>(std::lround(steps));
    if (s < 0) {
        s += VIEWSTEP_COUNT;
    }
    if (s >= VIEWSTEP_COUNT) {
        s -= VIEWSTEP_COUNT;
    }
    return s;
}

}  // namespace

WinkelbyteList* assign(int n, int a, int b, int c, int d, int e, int f, int g) {
    const int all[MAX_ENTRY_LENGTH] = {a, b, c, d, e, f, g};
    const int used = n < 0 ? 0 : (n > MAX_ENTRY_LENGTH ? MAX_ENTRY_LENGTH : n);
    return new WinkelbyteList(all, all + used);
}

void initialize_winkelbyte() {
    for (int s = 0; s < VIEWSTEP_COUNT; ++s) {
        WinkelbyteList* const entry = buildEntry(s);
        delete wbyte[s];
        wbyte[s] = entry;
    }
}

void Ship::ChangeWinkelbyte(int steps) {
    if (steps == 0) {
        winkelbyte = 0;
        return;
    }
    // The same result as adding or subtracting 256 until the counter lies in 0 to 255,
    // without overflow or long loops for large values.
    const long long sum = static_cast<long long>(winkelbyte) + steps;
    winkelbyte = static_cast<int>(((sum % COUNTS_PER_CYCLE) + COUNTS_PER_CYCLE) % COUNTS_PER_CYCLE);
}

float Ship::winkel(int w) const {
    int count = w;
    if (count > LARGE_COUNT) {
        // 256 counts are exactly three turns, so the angle repeats every 256 counts.
        // Negative counts are not reduced at all, so they need no such guard.
        count %= COUNTS_PER_CYCLE;
    }
    float a = (static_cast<float>(count) / static_cast<float>(COUNTS_PER_CYCLE)) *
              static_cast<float>(2 * STEPS_PER_COUNT) * Pi;
    while (a > Pi) {
        a -= 2.0f * Pi;
    }
    return a;
}

int Ship::calibrateWinkelbyteByView(int pending) const {
    const int s = viewStep(view);
    if (wbyte[s] == nullptr) {
        initialize_winkelbyte();  // a calibration before the first game start
    }
    int best = NO_CANDIDATE_DISTANCE;
    int result = -1;
    for (const int t : *wbyte[s]) {
        const int k = pending + t;
        const int e = std::abs(winkelbyte - k);
        if (e < best) {
            best = e;
            result = k;
        }
    }
    return result;
}
