// The game's random generator as the pilot knows it: one 16-bit state, stepped once a pass and
// once for every random value, and what each of its calls decides (a wave's asteroids, a
// fragment, a saucer's entry and steering, a hyperspace jump). Plain functions of a state; the
// lock (pilotlock.h) keeps the count.
#pragma once

#include <cstdint>

namespace pilot {

// Bits 0-14 are a maximal shift register; bit 15 copies the bit 14 before it.
const int GENERATOR_CYCLE = 32767;
const unsigned GENERATOR_CYCLE_MASK = 0x7FFF;
const unsigned GENERATOR_SIDE_BIT = 0x4000;  // a saucer's side, right after its height's call

struct Generator {
    std::uint16_t state = 0;
    std::uint32_t calls = 0;  // made since this generator was set
    // Bit 15 never feeds back: states that differ only there have the same future.
    bool sameAs(const Generator& o) const {
        return ((state ^ o.state) & GENERATOR_CYCLE_MASK) == 0;
    }
    // One call: the new low byte.
    int next() {
        ++calls;
        unsigned s = (static_cast<unsigned>(state) << 1) & 0xFFFFu;
        if ((s & 0x8000u) != 0) {
            s |= 1u;
        }
        if ((s & 2u) != 0) {
            s ^= 1u;
        }
        if (s == 0) {
            s = 1;
        }
        state = static_cast<std::uint16_t>(s);
        return static_cast<int>(s & 0xFFu);
    }
    void skip(int calls) {
        for (int i = 0; i < calls; ++i) {
            next();
        }
    }
};

const int WAVE_ROCK_CALLS = 7;
const int FRAGMENT_CALLS = 6;
const int HYPERSPACE_CALLS = 6;
const int WAVE_SIZE_FIRST = 4;
const int WAVE_SIZE_STEP = 2;
const int WAVE_SIZE_MAX = 11;

// -16..15 from bit 7 (the sign) and bits 0-3.
int RandomPart(int value);
// A rock's speed per axis: at least 6 and at most 31 either way, the sign of the sum kept.
int ClampRockSpeed(int v);

// Rocks in the n-th wave of a game (1: the first).
int WaveSize(int wave);

// A new wave's asteroid as its 7 calls make it: the shape, the velocity, and the edge it
// enters at with the high byte of its other coordinate (whose low byte the slot keeps).
struct WaveRock {
    int shape = 0;  // 0..3
    int vx = 0, vy = 0;
    bool leftEdge = false;  // X = 0, else Y = 0
    int high = 0;           // Y high byte on the left edge (0..23), else X high byte (0..31)
};
WaveRock NextWaveRock(Generator& g);

// A fragment's 6 calls: its shape and its velocity from the parent's.
struct FragmentDraw {
    int shape = 0;
    int vx = 0, vy = 0;
};
FragmentDraw NextFragment(Generator& g, int parentVx, int parentVy);

// A saucer's entry: the height's call, the side from the state after it, and the size's call
// where the reload value and the score leave the size open.
const int SAUCER_RELOAD_START = 146;
const int SAUCER_RELOAD_STEP = 6;
const int SAUCER_RELOAD_MIN = 32;
const int SAUCER_LARGE_RELOAD = 128;  // large while the reload value is at least this
const int SAUCER_SMALL_SCORE = 30000;
struct SaucerEntryDraw {
    int yHigh = 0;
    int yLowTop = 0;  // bits 5-7 of the Y low byte; bits 0-4 are left from the slot
    bool left = false;
    bool small = false;
};
// `reload` is the value after this entry's drop; `score` the game's (below 100 000).
SaucerEntryDraw NextSaucerEntry(Generator& g, int reload, int score);
// The reload value once `entries` saucers have entered in this game.
int SaucerReload(int entries);

// Steering: the new vertical speed in internal units per frame.
int NextSaucerSteering(Generator& g);

// A jump's 6 calls: the landing's high bytes and, for a tested row, the test value that the
// asteroid count (explosions included) must exceed for the ship to survive its return.
struct HyperspaceDraw {
    int xHigh = 0;
    int yHigh = 0;
    bool tested = false;
    int test = 0;
    bool dies(int asteroidCount) const { return tested && test >= asteroidCount; }
};
HyperspaceDraw NextHyperspace(Generator& g);

// The small saucer's aim at the ship (`toShip` the distance, internal units), before its
// error: the distance (the shortest way round the edges in the later revision) over 64, less
// half the saucer's velocity, through an arctangent; and the error its call draws at
// `score`.
int SmallSaucerAim(int toShipX, int toShipY, int saucerVx, int saucerVy, bool shortestWay);
int RandomAimError(int value, int score);

}  // namespace pilot
