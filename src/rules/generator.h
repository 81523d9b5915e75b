// The game's random generator and what each of its calls decides: a wave's asteroid, a
// fragment, a saucer's entry, its steering and its aim, a hyperspace jump. The generator is
// one 16-bit shift register, cleared by a reset and never reseeded, stepped once a pass and
// once for every random value, so every value follows from the reset and from what the
// player does.
#pragma once

#include <cstdint>

namespace rules {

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
    // One call: the new low byte, 0 .. 255.
    int next() {
        const unsigned STATE_MASK = 0xFFFF;
        const unsigned TOP_BIT = 0x8000;
        const unsigned FEEDBACK_BIT = 0x0002;
        const unsigned LOW_BYTE = 0xFF;
        ++calls;
        unsigned s = (static_cast<unsigned>(state) << 1) & STATE_MASK;
        if ((s & TOP_BIT) != 0) {
            s |= 1u;
        }
        if ((s & FEEDBACK_BIT) != 0) {
            s ^= 1u;
        }
        if (s == 0) {
            s = 1;
        }
        state = static_cast<std::uint16_t>(s);
        return static_cast<int>(s & LOW_BYTE);
    }
    void skip(int count) {
        for (int i = 0; i < count; ++i) {
            next();
        }
    }
};

// Calls of each draw.
const int WAVE_ASTEROID_CALLS = 7;
const int FRAGMENT_CALLS = 6;
const int HYPERSPACE_CALLS = 6;

// -16 .. 15 from bit 7 (the sign) and bits 0-3: a random value's part of a velocity or aim.
int RandomPart(int value);
// An asteroid's speed per axis: at least 6 and at most 31 either way, the sign of the sum kept.
int ClampAsteroidSpeed(int v);
// A random high byte of Y: rows 24 .. 31 do not exist and fold into 16 .. 23.
int RandomRow(int value);

// Asteroids in the n-th wave of a game (1: the first).
int WaveSize(int wave);

// A new wave's asteroid as its 7 calls make it: the shape, the velocity, and the edge it
// enters at with the high byte of its other coordinate (whose low byte the slot keeps).
struct WaveAsteroidDraw {
    int shape = 0;  // 0..3
    int vx = 0, vy = 0;
    bool leftEdge = false;  // X = 0, else Y = 0
    int high = 0;           // Y high byte on the left edge (0..23), else X high byte (0..31)
};
WaveAsteroidDraw NextWaveAsteroid(Generator& g);

// A fragment's 6 calls: its shape and its velocity from the parent's.
struct FragmentDraw {
    int shape = 0;
    int vx = 0, vy = 0;
};
FragmentDraw NextFragment(Generator& g, int parentVx, int parentVy);
// Where the n-th fragment (0 or 1) of a split starts from its parent's place: the first is set
// off across, the second up, by its own velocity's low bits, doubled.
void OffsetFragment(int n, const FragmentDraw& f, int& x, int& y);

// A saucer's entry: the height's call, the side from the state after it, and the size's call
// where the reload value and the score leave the size open.
struct SaucerEntryDraw {
    int yHigh = 0;
    int yLowTop = 0;  // bits 5-7 of the Y low byte; bits 0-4 come from the slot's old low byte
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
// half the saucer's velocity, through an arctangent.
int SmallSaucerAim(int toShipX, int toShipY, int saucerVx, int saucerVy, bool shortestWay);
// The small saucer's error from its call's value at the game's `score`.
int RandomAimError(int value, int score);

}  // namespace rules
