// The pilot's model of the game, kept up to date from the decoded frames and the keys sent.
#include "pilotmodel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gamestatus.h"
#include "pilotbelief.h"
#include "rules/arithmetic.h"
#include "rules/generator.h"
#include "rules/ship.h"

namespace pilot {

using rules::DIRECTIONS;
using rules::FIELD_X;
using rules::FIELD_Y;
using rules::Generator;
using rules::HighByte;
using rules::LowestSetBit;
using rules::NextWaveAsteroid;
using rules::RandomAimError;
using rules::SAUCER_SPEED;
using rules::SAUCER_STEP_MASK;
using rules::SCORE_WRAP;
using rules::SCREEN_Y_OFFSET;
using rules::ScreenX;
using rules::SHIP_START_X;
using rules::SHIP_START_Y;
using rules::SHOT_LIFE_MAX;
using rules::SHOT_LIFE_PHASES;
using rules::SHOT_SLOTS;
using rules::SHOT_SPEED_LIMIT;
using rules::SIZE_LARGE;
using rules::SIZE_MEDIUM;
using rules::SIZE_SMALL;
using rules::SmallSaucerAim;
using rules::UNIT_SHIFT;
using rules::WaveAsteroidDraw;
using rules::WaveSize;
using rules::WithHighByte;
using rules::Wrap;
namespace keys = rules::keys;

namespace {

const int SCREEN_X = FIELD_X >> UNIT_SHIFT;  // 1024
const int SCREEN_Y = FIELD_Y >> UNIT_SHIFT;  // 768
const int LARGE_SCALE = 0;                   // drawing scale of a large asteroid
const int MEDIUM_SCALE = 15;
const int LARGE_SAUCER_SCALE = 15;
const int EXACT_TOLERANCE = 1;       // screen units between a prediction and its sighting
const int SHOT_TOLERANCE = 1;        // for an own shot predicted exactly
const int LOOSE_SHOT_TOLERANCE = 4;  // for an own shot while the direction is not exact
const int ENEMY_SHOT_REACH = 14;     // screen units a shot can move in a frame
const int EXPIRY_AGE = 60;           // an own shot gone after this many frames has expired
const int KEY_SEARCH = 16;           // frames back to look for the answer in effect
const int ECHO_WINDOW = 32;          // the last frames whose echoes are counted
const int ECHOES_TRUSTED = 16;       // of them echoing the answer before: the echo is taken
const int HIGH_OF_SCREEN_SHIFT = rules::BYTE_SHIFT - UNIT_SHIFT;  // screen unit >> 5 = high byte
const int PARENT_REACH = 16;  // screen units from a parent's last place to its fragment's first
// Ways of pairing a pass's fragments with their parents handed to the lock where that is in
// doubt, and the cost of a fragment whose sibling was not drawn, in screen units.
const int MAX_PARENTINGS = 8;
const int LONE_FRAGMENT_COST = PARENT_REACH;
const int MAX_PARENTING_STEPS = 4096;  // the search over the pairings stops there
const std::size_t MAX_PARENTS = 64;    // asteroids gone in one pass that may be parents: a bit each
const int AIM_SLACK = 2;               // direction units the small saucer's coarse aim may be off
// Frames from the last asteroid gone to the next wave drawn: the wave timer's passes, then
// the pass that builds it.
const int WAVE_DELAY = rules::WAVE_DELAY_FRAMES + 1;
const int EXPLOSION_FRAMES = 37;  // an asteroid's explosion is drawn this long, its slot kept
// The frames from the saucer's last intact sighting to the pass its explosion frees the slot.
const int SAUCER_EXPLOSION_FRAMES = 36;
const int CROSSING_REACH = 4;  // screen units: tracks this close may take each other's sightings
const int UNREACHABLE_COST = 1 << 16;  // added to the distance of a pairing a fit rules out

// The two long ship vectors' difference for the 17 pictures of a quarter turn, as drawn in
// the ship's pictures 0 (pointing +x) to 16 (pointing +y).
const int VIEW_TABLE[17][2] = {
    {1536, 0},   {1528, 152}, {1504, 296},  {1472, 440}, {1416, 584}, {1360, 720},
    {1280, 856}, {1192, 976}, {1088, 1088}, {976, 1192}, {856, 1280}, {720, 1360},
    {584, 1416}, {440, 1472}, {296, 1504},  {152, 1528}, {0, 1536},
};

int ScreenDelta(int a, int b, int period) {
    int d = (a - b) % period;
    if (d < 0) {
        d += period;
    }
    return d > period / 2 ? period - d : d;
}

int SizeOfScale(int scale) {
    return scale == LARGE_SCALE ? SIZE_LARGE : scale == MEDIUM_SCALE ? SIZE_MEDIUM : SIZE_SMALL;
}

int PopCount(std::uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_popcountll(v);
#else
    int n = 0;
    while (v != 0) {
        v &= v - 1;
        ++n;
    }
    return n;
#endif
}

DirectionSet Rotated(const DirectionSet& set, int by) {
    DirectionSet out;
    for (int d = 0; d < DIRECTIONS; ++d) {
        if (set.has(d)) {
            out.add((d + by) & (DIRECTIONS - 1));
        }
    }
    return out;
}

DirectionSet Intersect(const DirectionSet& a, const DirectionSet& b) {
    DirectionSet out;
    for (int i = 0; i < 4; ++i) {
        out.bits[i] = a.bits[i] & b.bits[i];
    }
    return out;
}

// The turn a frame of these keys makes, either way: the model undoes turns as well.
int RotationOf(std::uint8_t k) {
    return rules::ShortestWay(rules::Turn(0, k), DIRECTIONS);
}

}  // namespace

// ---- AxisFit ----

void AxisFit::start(int coord, int frame, int period) {
    base_ = coord << UNIT_SHIFT;
    frame0_ = frame;
    lastDt_ = 0;
    period_ = period;
    for (int w = 0; w < WORDS; ++w) {
        bits_[w] = ~std::uint64_t{0};
    }
    const int spare = WORDS * 64 - PAIRS;
    bits_[WORDS - 1] >>= spare;
    summarize();
}

bool AxisFit::observe(int coord, int frame) {
    const int dt = frame - frame0_;
    std::uint64_t kept[WORDS] = {};
    int n = 0;
    // The pairs of one velocity lie side by side: one wrap serves all their offsets.
    int wrappedV = V_MAX + 1;
    int start = 0;
    for (int w = 0; w < WORDS; ++w) {
        std::uint64_t b = bits_[w];
        while (b != 0) {
            const int bit = LowestSetBit(b);
            b &= b - 1;
            const int index = w * 64 + bit;
            const int v = index / OFFSETS - V_MAX;
            const int o = index % OFFSETS;
            if (v != wrappedV) {
                wrappedV = v;
                start = Wrap(base_ + v * dt, period_);
            }
            const int at = start + o < period_ ? start + o : start + o - period_;
            if ((at >> UNIT_SHIFT) == coord) {
                kept[w] |= std::uint64_t{1} << bit;
                ++n;
            }
        }
    }
    if (n == 0) {
        return false;
    }
    std::copy(kept, kept + WORDS, bits_);
    lastDt_ = std::max(lastDt_, dt);
    summarize();
    return true;
}

void AxisFit::summarize() {
    count_ = 0;
    sumV_ = sumO_ = 0;
    vmin_ = V_MAX;
    vmax_ = -V_MAX;
    omin_ = OFFSETS;
    omax_ = -1;
    for (int w = 0; w < WORDS; ++w) {
        std::uint64_t b = bits_[w];
        while (b != 0) {
            const int index = w * 64 + LowestSetBit(b);
            b &= b - 1;
            const int v = index / OFFSETS - V_MAX;
            ++count_;
            sumV_ += v;
            sumO_ += index % OFFSETS;
            vmin_ = std::min(vmin_, v);
            vmax_ = std::max(vmax_, v);
            omin_ = std::min(omin_, index % OFFSETS);
            omax_ = std::max(omax_, index % OFFSETS);
        }
    }
}

bool AxisFit::accepts(int coord, int frame) const {
    const int dt = frame - frame0_;
    for (int w = 0; w < WORDS; ++w) {
        std::uint64_t b = bits_[w];
        while (b != 0) {
            const int index = w * 64 + LowestSetBit(b);
            b &= b - 1;
            const int v = index / OFFSETS - V_MAX;
            if ((Wrap(base_ + index % OFFSETS + v * dt, period_) >> UNIT_SHIFT) == coord) {
                return true;
            }
        }
    }
    return false;
}

bool AxisFit::allows(int v) const {
    if (v < -V_MAX || v > V_MAX) {
        return false;
    }
    for (int o = 0; o < OFFSETS; ++o) {
        const int index = (v + V_MAX) * OFFSETS + o;
        if (((bits_[index / 64] >> (index % 64)) & 1) != 0) {
            return true;
        }
    }
    return false;
}

bool AxisFit::restrictTo(int v) {
    if (!allows(v)) {
        return false;
    }
    std::uint64_t kept[WORDS] = {};
    for (int o = 0; o < OFFSETS; ++o) {
        const int index = (v + V_MAX) * OFFSETS + o;
        kept[index / 64] |= bits_[index / 64] & (std::uint64_t{1} << (index % 64));
    }
    std::copy(kept, kept + WORDS, bits_);
    summarize();
    return true;
}

int AxisFit::position(int frame) const {
    if (count_ == 0) {
        return base_;
    }
    const long dt = frame - frame0_;
    const long total = static_cast<long>(base_) * count_ + sumO_ + sumV_ * dt;
    const long mean =
        total >= 0 ? (total + count_ / 2) / count_ : -((-total + count_ / 2) / count_);
    return Wrap(static_cast<int>(mean % period_), period_);
}

int AxisFit::velocity() const {
    if (count_ == 0) {
        return 0;
    }
    const long s = sumV_;
    return static_cast<int>(s >= 0 ? (s + count_ / 2) / count_ : -((-s + count_ / 2) / count_));
}

Body AsteroidTrack::at(int frame) const {
    Body b;
    b.x = x.position(frame);
    b.y = y.position(frame);
    b.vx = x.velocity();
    b.vy = y.velocity();
    return b;
}

// ---- directions ----

int DirectionSet::count() const {
    return PopCount(bits[0]) + PopCount(bits[1]) + PopCount(bits[2]) + PopCount(bits[3]);
}

int DirectionSet::first() const {
    for (int i = 0; i < 4; ++i) {
        if (bits[i] != 0) {
            return i * 64 + LowestSetBit(bits[i]);
        }
    }
    return -1;
}

void ViewOfDirection(int direction, int& dx, int& dy) {
    int a = direction & (DIRECTIONS - 1);
    bool flipY = false;
    bool flipX = false;
    if (a >= DIRECTIONS / 2) {
        flipY = true;
        a = (DIRECTIONS - a) & (DIRECTIONS - 1);
    }
    if (a >= DIRECTIONS / 4) {
        flipX = true;
        a = DIRECTIONS / 2 - a;
    }
    const int step = a / 4;
    dx = flipX ? -VIEW_TABLE[step][0] : VIEW_TABLE[step][0];
    dy = flipY ? -VIEW_TABLE[step][1] : VIEW_TABLE[step][1];
}

DirectionSet DirectionsOfView(int dx, int dy) {
    struct Table {
        int dx[DIRECTIONS], dy[DIRECTIONS];
        Table() {
            for (int d = 0; d < DIRECTIONS; ++d) {
                ViewOfDirection(d, dx[d], dy[d]);
            }
        }
    };
    static const Table table;
    DirectionSet set;
    for (int d = 0; d < DIRECTIONS; ++d) {
        if (table.dx[d] == dx && table.dy[d] == dy) {
            set.add(d);
        }
    }
    return set;
}

// ---- the model ----

void PilotModel::reset() {
    // The direction byte is kept by the game from one game to the next; so are the sets.
    const ShipState keepShip = ship;
    frame = 0;
    shipPresent = false;
    ship = ShipState();
    ship.direction = keepShip.direction;
    saucerPresent = false;
    asteroids.clear();
    ownShots.clear();
    saucerShots.clear();
    std::fill(shotLifeByPhase, shotLifeByPhase + SHOT_LIFE_PHASES, 0);
    framesWithoutShip = 0;
    for (EchoRecord& e : echoes_) {
        e = EchoRecord();
    }
    echoesKept_ = 0;
    echoCount_ = 0;
    for (KeyRecord& k : keys_) {
        k = KeyRecord();
    }
    previousFrame_ = 0;
    previousShipPresent_ = false;
    lock.reset();
    saucerClock.reset();
    countBefore_ = 0;
    saucerFreeFrame_ = -1;
    born_.clear();
    vanished_.clear();
    previousAsteroidCount_ = 0;
    previousExplosions_ = -1;
    lastExplosionFrame_ = -1;
    explosionEnds_.clear();
    asteroidsGoneFrame = -1;
    wavesSeen = 0;
    comingWave.clear();
    saucerGoneFrame_ = -1;
    waveIds_.clear();
    livesBefore_[0] = livesBefore_[1] = 0;
    saucerBefore_ = false;
    saucerShotsBefore_ = 0;
    saucerShotBorn_ = false;
    // Which frames thrust is learnt anew in each game, the last game's parity the first
    // guess: the frame numbers need not keep step with the game's frame counter from one
    // game to the next, and a whole game's count of misses would hold a wrong parity.
    parityMisses_[0] = parityMisses_[1] = 0;
}

void PilotModel::answered(std::uint8_t k, int tag) {
    keys_[frame & 255].frame = frame;
    keys_[frame & 255].keys = k;
    keys_[frame & 255].tag = tag;
}

// A host that keeps pace echoes, in nearly every frame, the answer to the frame before; one
// whose echo is something else (a fixed byte, another count) is not taken at its word, where
// one of the last answers' tags would now and then match it by chance.
void PilotModel::takeEcho(std::uint8_t tag) {
    echoes_[frame & 255] = EchoRecord{frame, tag};
    const KeyRecord& before = keys_[(frame - 1) & 255];
    const bool kept = before.frame == frame - 1 && before.tag == tag;
    const std::uint32_t bit = std::uint32_t{1} << (frame % ECHO_WINDOW);
    const bool wasKept = (echoesKept_ & bit) != 0;
    echoesKept_ = kept ? echoesKept_ | bit : echoesKept_ & ~bit;
    echoCount_ += (kept ? 1 : 0) - (wasKept ? 1 : 0);
}

std::uint8_t PilotModel::keysInEffect(int f) const {
    // The pass shown in frame f is the one the host ran `delay - 1` frames before, and that
    // frame's datagram echoes the key datagram the pass went by.
    const int pass = f - delay_ + 1;
    const EchoRecord& echo = echoes_[pass & 255];
    if (echo.frame == pass && echo.tag >= 0 && echoCount_ >= ECHOES_TRUSTED) {
        for (int n = pass - 1; n > pass - 1 - KEY_SEARCH; --n) {
            const KeyRecord& r = keys_[n & 255];
            if (r.frame == n && r.tag == echo.tag) {
                return r.keys;
            }
        }
    }
    for (int n = f - delay_; n > f - delay_ - KEY_SEARCH; --n) {
        const KeyRecord& r = keys_[n & 255];
        if (r.frame == n) {
            return r.keys;
        }
    }
    return 0;
}

void PilotModel::update(const GameStatus& status) {
    update(status, status.frameno);
}

void PilotModel::update(const GameStatus& status, int frameNumber) {
    previousFrame_ = frame;
    frame = frameNumber;
    if (previousFrame_ == 0 || frame <= previousFrame_) {
        previousFrame_ = frame - 1;
    }
    takeEcho(status.echoedPing);
    previousShipPresent_ = shipPresent;
    shipBefore_ = ship;
    shipPresent = status.ship.present;
    updateDirection(status);
    updateShip(status);
    addFiredShots();
    previousAsteroidCount_ = static_cast<int>(asteroids.size());
    countBefore_ = asteroidCount();
    waveThisFrame_ = hyperspaceThisFrame_ = false;
    saucerBefore_ = saucerPresent;
    saucerSyBefore_ = saucerPresent ? saucerY.position(previousFrame_) >> UNIT_SHIFT : 0;
    saucerShotsBefore_ = static_cast<int>(saucerShots.size());
    updateAsteroids(status);
    updateShots(status);
    updateSaucer(status);
    updateLock(status);
    updateSaucerClock();
    if (!vanished_.empty()) {
        lastExplosionFrame_ = frame + EXPLOSION_FRAMES - 1;
    }
    explosionEnds_.erase(std::remove_if(explosionEnds_.begin(), explosionEnds_.end(),
                                        [this](int end) { return end < frame; }),
                         explosionEnds_.end());
    explosionEnds_.insert(explosionEnds_.end(), vanished_.size(), frame + EXPLOSION_FRAMES - 1);
    if (!asteroids.empty() || frame <= lastExplosionFrame_) {
        asteroidsGoneFrame = -1;
    } else if (asteroidsGoneFrame < 0) {
        asteroidsGoneFrame = lastExplosionFrame_ >= 0 ? lastExplosionFrame_ + 1 : frame;
    }
    if (saucerPresent) {
        saucerGoneFrame_ = frame;
    }
    predictWave();
    previousExplosions_ = static_cast<int>(status.explosionCount);
    livesBefore_[1] = livesBefore_[0];
    livesBefore_[0] = lives;
    lives = static_cast<int>(status.lives);
    score = static_cast<int>(status.score % SCORE_WRAP);
}

void PilotModel::updateShip(const GameStatus& status) {
    shipPresent = status.ship.present;
    ship.alive = shipPresent;
    if (!shipPresent) {
        ++framesWithoutShip;
        return;
    }
    const int sx = static_cast<int>(status.ship.sighting.x);
    const int sy = static_cast<int>(status.ship.sighting.y) - SCREEN_Y_OFFSET;
    auto snap = [sx, sy](ShipState& s) {
        // Whatever was assumed, the screen has the last word on the whole units.
        const int fine = (1 << UNIT_SHIFT) - 1;
        const bool agrees = (s.x >> UNIT_SHIFT) == sx && (s.y >> UNIT_SHIFT) == sy;
        if ((s.x >> UNIT_SHIFT) != sx) {
            s.x = (sx << UNIT_SHIFT) | (s.x & fine);
        }
        if ((s.y >> UNIT_SHIFT) != sy) {
            s.y = (sy << UNIT_SHIFT) | (s.y & fine);
        }
        return agrees;
    };
    if (!previousShipPresent_) {
        ship.vx = ship.vy = 0;
        if (sx == ScreenX(SHIP_START_X) && sy == (SHIP_START_Y >> UNIT_SHIFT)) {
            ship.x = SHIP_START_X;
            ship.y = SHIP_START_Y;
        } else {
            // Back from hyperspace: new high bytes, the low bytes kept.
            ship.x = WithHighByte(ship.x, sx >> HIGH_OF_SCREEN_SHIFT);
            ship.y = WithHighByte(ship.y, sy >> HIGH_OF_SCREEN_SHIFT);
        }
        snap(ship);
        parityShip_[0] = parityShip_[1] = ship;
    } else {
        // Thrust and friction from the keys in effect since the last frame, under either
        // parity of the game's frame counter; the one the screen contradicts less wins.
        for (int p = 0; p < 2; ++p) {
            ShipState& s = parityShip_[p];
            for (int f = previousFrame_ + 1; f <= frame; ++f) {
                const std::uint8_t k = keysInEffect(f);
                s.direction = ship.direction;
                for (int g = f + 1; g <= frame; ++g) {
                    s.direction = (s.direction - RotationOf(keysInEffect(g))) & (DIRECTIONS - 1);
                }
                if ((f & 1) == p) {
                    rules::ApplyThrust(s.vx, s.vy, s.direction, (k & rules::keys::THRUST) != 0);
                }
                rules::MoveShip(s.x, s.y, s.vx, s.vy);
            }
            if (!snap(s)) {
                ++parityMisses_[p];
            }
        }
        if (parityMisses_[1 - thrustParity] < parityMisses_[thrustParity]) {
            thrustParity = 1 - thrustParity;
        }
        const int direction = ship.direction;
        ship = parityShip_[thrustParity];
        ship.direction = direction;
    }
    framesWithoutShip = 0;
}

void PilotModel::updateDirection(const GameStatus& status) {
    if (!shipPresent) {
        return;
    }
    const DirectionSet view = DirectionsOfView(static_cast<int>(status.ship.view.x),
                                               static_cast<int>(status.ship.view.y));
    if (view.empty()) {
        return;
    }
    const int keptDelay = delay_;
    bool anyValid = false;
    for (int d = MIN_DELAY; d <= MAX_DELAY; ++d) {
        DirectionSet set = hypotheses_[d];
        if (previousShipPresent_ && hypothesisValid_[d]) {
            delay_ = d;
            int turn = 0;
            for (int f = previousFrame_ + 1; f <= frame; ++f) {
                turn += RotationOf(keysInEffect(f));
            }
            set = Rotated(set, turn);
        }
        DirectionSet next = Intersect(set, view);
        if (!previousShipPresent_ && next.empty()) {
            next = view;  // a new game or a host that does not keep the direction
        }
        hypotheses_[d] = next;
        hypothesisValid_[d] = !next.empty();
        anyValid = anyValid || hypothesisValid_[d];
    }
    delay_ = keptDelay;
    if (!anyValid) {
        for (int d = MIN_DELAY; d <= MAX_DELAY; ++d) {
            hypotheses_[d] = view;
            hypothesisValid_[d] = true;
        }
    }
    if (!hypothesisValid_[delay_]) {
        for (int d = MIN_DELAY; d <= MAX_DELAY; ++d) {
            if (hypothesisValid_[d]) {
                delay_ = d;
                break;
            }
        }
    }
    const DirectionSet& chosen = hypotheses_[delay_];
    directionKnown = chosen.count() == 1;
    if (directionKnown || !chosen.has(ship.direction)) {
        // The middle of the candidates when there are several.
        int best = chosen.first();
        const int n = chosen.count();
        if (n > 1) {
            int seen = 0;
            for (int d = 0; d < DIRECTIONS; ++d) {
                if (chosen.has(d) && seen++ == n / 2) {
                    best = d;
                    break;
                }
            }
        }
        ship.direction = best;
    }
}

void PilotModel::addFiredShots() {
    if (!shipPresent || !previousShipPresent_) {
        return;
    }
    for (int f = previousFrame_ + 1; f <= frame; ++f) {
        const std::uint8_t k = keysInEffect(f);
        if ((k & rules::keys::FIRE) == 0 || (keysInEffect(f - 1) & rules::keys::FIRE) != 0 ||
            (k & rules::keys::HYPERSPACE) != 0) {
            continue;
        }
        // Whether a slot was free shows on the screen: a shot that does not appear is
        // dropped when the dots are matched.
        // The direction in frame f: the one now less the turns after f.
        int direction = ship.direction;
        for (int g = f + 1; g <= frame; ++g) {
            direction -= RotationOf(keysInEffect(g));
        }
        // The game fires before it moves the ship: from where the ship was the frame before,
        // with the velocity it had then.
        ShipState from = shipBefore_;
        for (int g = previousFrame_ + 1; g < f; ++g) {
            rules::MoveShip(from.x, from.y, from.vx, from.vy);
        }
        const rules::Shot start = rules::ShotFrom(from.x, from.y, HighByte(from.vx),
                                                  HighByte(from.vy), direction & (DIRECTIONS - 1));
        OwnShot shot;
        shot.body = Advance(Body{start.x, start.y, start.vx, start.vy}, 1);
        shot.frame = f;
        shot.firstFrame = f;
        shot.lastFrame = f + shotLifeMax - 1;
        ownShots.push_back(shot);
    }
}

void PilotModel::updateAsteroids(const GameStatus& status) {
    struct Sighting {
        int x, y, size, shape;
        bool taken;
    };
    Sighting seen[MAX_ASTEROIDS * 3];
    int n = 0;
    const int total =
        static_cast<int>(std::min<std::uint32_t>(status.asteroidCount, MAX_ASTEROIDS * 3));
    for (int i = 0; i < total; ++i) {
        const Asteroid& a = status.asteroids[i];
        seen[n++] = Sighting{static_cast<int>(a.sighting.x),
                             static_cast<int>(a.sighting.y) - SCREEN_Y_OFFSET, SizeOfScale(a.scale),
                             a.shape - 1, false};
    }
    struct Pair {
        int distance, track, sighting;
    };
    std::vector<Pair> pairs;
    pairs.reserve(asteroids.size() * 4);
    const int dt = frame - previousFrame_;
    for (int t = 0; t < static_cast<int>(asteroids.size()); ++t) {
        const AsteroidTrack& r = asteroids[static_cast<std::size_t>(t)];
        const int px = r.x.position(frame) >> UNIT_SHIFT;
        const int py = r.y.position(frame) >> UNIT_SHIFT;
        const int tolX = r.x.exact() ? EXACT_TOLERANCE : 2 + (r.x.spread() * dt + 15) / 16;
        const int tolY = r.y.exact() ? EXACT_TOLERANCE : 2 + (r.y.spread() * dt + 15) / 16;
        for (int s = 0; s < n; ++s) {
            // An asteroid keeps its size and its picture.
            if (seen[s].size != r.size || seen[s].shape != r.shape) {
                continue;
            }
            const int ex = ScreenDelta(seen[s].x, px, SCREEN_X);
            const int ey = ScreenDelta(seen[s].y, py, SCREEN_Y);
            if (ex <= tolX && ey <= tolY) {
                // A sighting the track's motion cannot reach goes to it only when no other
                // track takes it: close asteroids of one size and picture cross each other.
                const bool reachable =
                    r.x.accepts(seen[s].x, frame) && r.y.accepts(seen[s].y, frame);
                pairs.push_back(Pair{ex + ey + (reachable ? 0 : UNREACHABLE_COST), t, s});
            }
        }
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const Pair& a, const Pair& b) { return a.distance < b.distance; });
    std::vector<char> trackTaken(asteroids.size(), 0);
    std::vector<Pair> chosen;
    chosen.reserve(asteroids.size());
    auto take = [&](const Pair& p) {
        trackTaken[static_cast<std::size_t>(p.track)] = 1;
        seen[p.sighting].taken = true;
        chosen.push_back(p);
    };
    auto reaches = [&](int track, int sighting) {
        const AsteroidTrack& r = asteroids[static_cast<std::size_t>(track)];
        return r.x.accepts(seen[sighting].x, frame) && r.y.accepts(seen[sighting].y, frame);
    };
    // First the sightings each track's motion can reach, nearest first.
    for (const Pair& p : pairs) {
        if (p.distance < UNREACHABLE_COST && trackTaken[static_cast<std::size_t>(p.track)] == 0 &&
            !seen[p.sighting].taken) {
            take(p);
        }
    }
    // Close asteroids of one size and picture cross each other: a track left over takes the
    // sighting of a neighbour that can reach another one still free.
    for (const Pair& p : pairs) {
        if (p.distance >= UNREACHABLE_COST || trackTaken[static_cast<std::size_t>(p.track)] != 0) {
            continue;
        }
        for (Pair& q : chosen) {
            if (q.sighting != p.sighting) {
                continue;
            }
            for (const Pair& alt : pairs) {
                if (alt.track == q.track && alt.distance < UNREACHABLE_COST &&
                    !seen[alt.sighting].taken) {
                    seen[alt.sighting].taken = true;
                    q.sighting = alt.sighting;
                    q.distance = alt.distance;
                    trackTaken[static_cast<std::size_t>(p.track)] = 1;
                    chosen.push_back(p);
                    break;
                }
            }
            break;
        }
    }
    // Two close tracks that could each take either sighting keep the order they had in the
    // display list, which is the order of their slots.
    for (Pair& p : chosen) {
        for (Pair& q : chosen) {
            const AsteroidTrack& a = asteroids[static_cast<std::size_t>(p.track)];
            const AsteroidTrack& b = asteroids[static_cast<std::size_t>(q.track)];
            if (a.order < b.order && p.sighting > q.sighting &&
                ScreenDelta(seen[p.sighting].x, seen[q.sighting].x, SCREEN_X) <= CROSSING_REACH &&
                ScreenDelta(seen[p.sighting].y, seen[q.sighting].y, SCREEN_Y) <= CROSSING_REACH &&
                reaches(p.track, q.sighting) && reaches(q.track, p.sighting)) {
                std::swap(p.sighting, q.sighting);
            }
        }
    }
    // Then whatever is left, nearest first: the track's fit starts again.
    for (const Pair& p : pairs) {
        if (trackTaken[static_cast<std::size_t>(p.track)] == 0 && !seen[p.sighting].taken) {
            take(p);
        }
    }
    std::vector<AsteroidTrack> kept;
    kept.reserve(asteroids.size() + 8);
    for (const Pair& p : chosen) {
        AsteroidTrack r = asteroids[static_cast<std::size_t>(p.track)];
        const Sighting& s = seen[p.sighting];
        r.order = p.sighting;
        if (!r.x.observe(s.x, frame)) {
            r.lockContradicted = r.lockContradicted || r.velocityFromLock;
            r.x.start(s.x, frame, FIELD_X);
        }
        if (!r.y.observe(s.y, frame)) {
            r.lockContradicted = r.lockContradicted || r.velocityFromLock;
            r.y.start(s.y, frame, FIELD_Y);
        }
        kept.push_back(r);
    }
    vanished_.clear();
    for (std::size_t t = 0; t < asteroids.size(); ++t) {
        if (trackTaken[t] == 0) {
            vanished_.push_back(asteroids[t]);
        }
    }
    born_.clear();
    for (int s = 0; s < n; ++s) {
        if (seen[s].taken) {
            continue;
        }
        AsteroidTrack r;
        r.id = nextAsteroidId_++;
        r.size = seen[s].size;
        r.shape = seen[s].shape;
        r.firstFrame = frame;
        r.order = s;
        born_.push_back(r.id);
        r.x.start(seen[s].x, frame, FIELD_X);
        r.y.start(seen[s].y, frame, FIELD_Y);
        kept.push_back(r);
    }
    asteroids.swap(kept);
}

void PilotModel::updateShots(const GameStatus& status) {
    const int n = static_cast<int>(std::min<std::uint32_t>(status.shotCount, MAX_SHOTS));
    bool taken[MAX_SHOTS] = {};
    int dotX[MAX_SHOTS], dotY[MAX_SHOTS];
    for (int i = 0; i < n; ++i) {
        dotX[i] = static_cast<int>(status.shots[i].sighting.x);
        dotY[i] = static_cast<int>(status.shots[i].sighting.y) - SCREEN_Y_OFFSET;
    }
    auto nearest = [&](int x, int y, int tolerance) {
        int best = -1;
        int bestDistance = 1 << 30;
        for (int i = 0; i < n; ++i) {
            const int ex = ScreenDelta(dotX[i], x, SCREEN_X);
            const int ey = ScreenDelta(dotY[i], y, SCREEN_Y);
            if (!taken[i] && ex <= tolerance && ey <= tolerance && ex + ey < bestDistance) {
                best = i;
                bestDistance = ex + ey;
            }
        }
        return best;
    };
    // A shot that goes while something else goes too may have hit it: its age is no life.
    // Taken as one, a late hit would cut every later shot's life short for the whole game.
    const bool somethingHit =
        !vanished_.empty() ||
        status.explosionCount > static_cast<std::uint32_t>(previousExplosions_) ||
        (saucerPresent && !status.saucer.IsPresent());
    std::vector<OwnShot> kept;
    for (OwnShot s : ownShots) {
        const Body now = Advance(s.body, frame - s.frame);
        int dot = nearest(now.x >> UNIT_SHIFT, now.y >> UNIT_SHIFT, SHOT_TOLERANCE);
        bool exact = dot >= 0;
        if (dot < 0) {
            dot = nearest(now.x >> UNIT_SHIFT, now.y >> UNIT_SHIFT, LOOSE_SHOT_TOLERANCE);
        }
        if (dot < 0) {
            const int drawn = frame - s.firstFrame;
            if (drawn >= EXPIRY_AGE && frame - s.frame == 1 && !somethingHit) {
                shotLifeMin = std::min(shotLifeMin, drawn);
                shotLifeMax = std::max(shotLifeMax, drawn);
                shotLifeByPhase[s.firstFrame & (SHOT_LIFE_PHASES - 1)] = drawn;
            }
            continue;
        }
        taken[dot] = true;
        s.body = now;
        if (!exact) {
            s.body.x = (dotX[dot] << UNIT_SHIFT) + (1 << (UNIT_SHIFT - 1));
            s.body.y = (dotY[dot] << UNIT_SHIFT) + (1 << (UNIT_SHIFT - 1));
        }
        s.frame = frame;
        kept.push_back(s);
    }
    ownShots.swap(kept);

    // The other dots are the saucer's shots.
    saucerShotBorn_ = false;
    std::vector<SaucerShot> enemies;
    std::vector<char> oldTaken(saucerShots.size(), 0);
    for (int i = 0; i < n; ++i) {
        if (taken[i]) {
            continue;
        }
        SaucerShot e;
        e.sx = dotX[i];
        e.sy = dotY[i];
        e.firstFrame = e.lastFrame = frame;
        int bestDistance = 1 << 30;
        int bestOld = -1;
        for (std::size_t j = 0; j < saucerShots.size(); ++j) {
            const SaucerShot& old = saucerShots[j];
            const int dt = frame - old.lastFrame;
            const int reach = old.moving() ? 2 + ((old.vxHigh - old.vxLow) * dt >> UNIT_SHIFT)
                                           : ENEMY_SHOT_REACH * dt;
            const int px = old.sx + (old.moving() ? (old.vx() * dt) >> UNIT_SHIFT : 0);
            const int py = old.sy + (old.moving() ? (old.vy() * dt) >> UNIT_SHIFT : 0);
            const int ex = ScreenDelta(e.sx, px, SCREEN_X);
            const int ey = ScreenDelta(e.sy, py, SCREEN_Y);
            if (oldTaken[j] == 0 && ex <= reach && ey <= reach && ex + ey < bestDistance) {
                bestDistance = ex + ey;
                bestOld = static_cast<int>(j);
            }
        }
        if (bestOld >= 0) {
            oldTaken[static_cast<std::size_t>(bestOld)] = 1;
            const SaucerShot& old = saucerShots[static_cast<std::size_t>(bestOld)];
            e = old;
            int stepX = (dotX[i] - old.sx) % SCREEN_X;
            int stepY = (dotY[i] - old.sy) % SCREEN_Y;
            stepX = stepX > SCREEN_X / 2    ? stepX - SCREEN_X
                    : stepX < -SCREEN_X / 2 ? stepX + SCREEN_X
                                            : stepX;
            stepY = stepY > SCREEN_Y / 2    ? stepY - SCREEN_Y
                    : stepY < -SCREEN_Y / 2 ? stepY + SCREEN_Y
                                            : stepY;
            e.movedX += stepX;
            e.movedY += stepY;
            e.sx = dotX[i];
            e.sy = dotY[i];
            e.lastFrame = frame;
            const int t = frame - e.firstFrame;
            // X0 in [8 s0, 8 s0 + 7] and X0 + v t in [8 s, 8 s + 7].
            auto bound = [t](int moved, int& low, int& high) {
                const int span = (1 << UNIT_SHIFT) - 1;
                const int lo = moved * (1 << UNIT_SHIFT) - span;
                const int hi = moved * (1 << UNIT_SHIFT) + span;
                const int l = lo >= 0 ? (lo + t - 1) / t : -((-lo) / t);
                const int h = hi >= 0 ? hi / t : -((-hi + t - 1) / t);
                if (std::max(low, l) <= std::min(high, h)) {
                    low = std::max(low, l);
                    high = std::min(high, h);
                } else {
                    low = l;
                    high = h;
                }
            };
            bound(e.movedX, e.vxLow, e.vxHigh);
            bound(e.movedY, e.vyLow, e.vyHigh);
        } else {
            saucerShotBorn_ = true;
        }
        enemies.push_back(e);
    }
    saucerShots.swap(enemies);
}

void PilotModel::updateSaucer(const GameStatus& status) {
    const bool present = status.saucer.IsPresent();
    if (!present) {
        saucerPresent = false;
        return;
    }
    const int sx = static_cast<int>(status.saucer.sighting.x);
    const int sy = static_cast<int>(status.saucer.sighting.y) - SCREEN_Y_OFFSET;
    saucerSmall = status.saucer.size != LARGE_SAUCER_SCALE;
    if (!saucerPresent) {
        saucerX.start(sx, frame, FIELD_X);
        saucerY.start(sy, frame, FIELD_Y);
    } else {
        if (!saucerX.observe(sx, frame)) {
            saucerX.start(sx, frame, FIELD_X);
        }
        if (!saucerY.observe(sy, frame)) {
            saucerY.start(sy, frame, FIELD_Y);
        }
    }
    saucerPresent = true;
}

namespace {

struct ParentCandidate {
    int vanished = 0;
    int distance = 0;
};

// The cheapest ways to give each fragment a parent, best first: the fragments of one parent
// come one after the other in `near`'s order, and each parent has one or two.
class Parentings {
public:
    explicit Parentings(const std::vector<std::vector<ParentCandidate>>& near,
                        const std::vector<int>& sizes)
        : near_(near), sizes_(sizes), way_(near.size(), -1) {
        search(0, 0, 0);
        std::sort(found_.begin(), found_.end());
    }
    // Each way: its cost and the vanished asteroid of each fragment (-1: none).
    const std::vector<std::pair<int, std::vector<int>>>& ways() const { return found_; }

private:
    void search(std::size_t i, std::uint64_t used, int cost) {
        if (++steps_ > MAX_PARENTING_STEPS ||
            (found_.size() == MAX_PARENTINGS && cost >= worst())) {
            return;
        }
        if (i == near_.size()) {
            keep(cost);
            return;
        }
        if (near_[i].empty()) {
            way_[i] = -1;
            search(i + 1, used, cost);
            return;
        }
        for (const ParentCandidate& p : near_[i]) {
            const std::uint64_t bit = std::uint64_t{1} << p.vanished;
            if ((used & bit) != 0) {
                continue;
            }
            way_[i] = p.vanished;
            if (i + 1 < near_.size() && sizes_[i + 1] == sizes_[i]) {
                for (const ParentCandidate& q : near_[i + 1]) {
                    if (q.vanished == p.vanished) {
                        way_[i + 1] = p.vanished;
                        search(i + 2, used | bit, cost + p.distance + q.distance);
                    }
                }
            }
            search(i + 1, used | bit, cost + p.distance + LONE_FRAGMENT_COST);
        }
    }
    int worst() const {
        int w = 0;
        for (const auto& f : found_) {
            w = std::max(w, f.first);
        }
        return w;
    }
    void keep(int cost) {
        if (found_.size() == MAX_PARENTINGS) {
            const auto it = std::max_element(found_.begin(), found_.end());
            *it = {cost, way_};
        } else {
            found_.emplace_back(cost, way_);
        }
    }

    const std::vector<std::vector<ParentCandidate>>& near_;
    const std::vector<int>& sizes_;
    std::vector<int> way_;
    std::vector<std::pair<int, std::vector<int>>> found_;
    int steps_ = 0;
};

}  // namespace

// The parents of a pass's fragments, from the asteroids one size up that were not seen
// again: the nearest of each. A parent makes its two fragments one after the other into the
// highest free slots, so siblings are drawn side by side; where asteroids split side by side
// and it is in doubt which fragments are whose, the other ways of pairing them within reach
// go to the lock as well, whose checks of the velocities tell them apart.
void PilotModel::parentFragments(LockFrame& f) const {
    const std::size_t n = f.born.size();
    std::vector<std::vector<ParentCandidate>> near(n);
    std::vector<int> sizes(n);
    bool doubt = false;
    for (std::size_t i = 0; i < n; ++i) {
        const BornAsteroid& b = f.born[i];
        sizes[i] = b.size;
        for (std::size_t v = 0; v < vanished_.size() && v < MAX_PARENTS; ++v) {
            const AsteroidTrack& p = vanished_[v];
            if (p.size != 2 * b.size) {
                continue;
            }
            const int d = ScreenDelta(p.x.position(previousFrame_) >> UNIT_SHIFT, b.sx, SCREEN_X) +
                          ScreenDelta(p.y.position(previousFrame_) >> UNIT_SHIFT, b.sy, SCREEN_Y);
            if (d <= PARENT_REACH) {
                near[i].push_back(ParentCandidate{static_cast<int>(v), d});
            }
        }
        // Nearest first; of equal distances the earlier track, as the search before.
        std::stable_sort(near[i].begin(), near[i].end(),
                         [](const ParentCandidate& a, const ParentCandidate& c) {
                             return a.distance < c.distance;
                         });
        doubt = doubt || near[i].size() > 1;
    }
    auto parented = [this, &f](const std::vector<int>& way) {
        std::vector<BornAsteroid> born = f.born;
        for (std::size_t i = 0; i < born.size(); ++i) {
            BornAsteroid& b = born[i];
            b.parent = 0;
            b.parentKnown = false;
            b.parentVx = b.parentVy = 0;
            if (way[i] < 0) {
                continue;
            }
            const AsteroidTrack& p = vanished_[static_cast<std::size_t>(way[i])];
            b.parent = p.id;
            b.parentKnown =
                p.x.spread() == 0 && p.y.spread() == 0 && p.x.count() > 0 && p.y.count() > 0;
            b.parentVx = p.x.velocity();
            b.parentVy = p.y.velocity();
        }
        return born;
    };
    std::vector<int> nearest(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        nearest[i] = near[i].empty() ? -1 : near[i].front().vanished;
    }
    f.born = parented(nearest);
    if (!doubt) {
        return;
    }
    const Parentings parentings(near, sizes);
    for (const auto& way : parentings.ways()) {
        if (way.second != nearest) {
            f.otherParents.push_back(parented(way.second));
        }
    }
}

void PilotModel::updateLock(const GameStatus& status) {
    if (previousExplosions_ < 0) {
        return;  // the first frame of a game: nothing to compare with
    }
    LockFrame f;
    f.frame = frame;
    f.passes = frame - previousFrame_;
    f.wave = previousAsteroidCount_ == 0 && previousExplosions_ == 0 && !born_.empty();
    if (f.wave) {
        ++wavesSeen;
        // The asteroids that were foreseen keep the tracks the plan has aimed at.
        for (std::size_t i = 0; i < born_.size() && i < waveIds_.size(); ++i) {
            for (AsteroidTrack& r : asteroids) {
                if (r.id == born_[i]) {
                    r.id = waveIds_[i];
                }
            }
            born_[i] = waveIds_[i];
        }
    }
    waveIds_.clear();
    for (const int id : born_) {
        const auto it = std::find_if(asteroids.begin(), asteroids.end(),
                                     [id](const AsteroidTrack& r) { return r.id == id; });
        BornAsteroid b;
        b.id = id;
        b.size = it->size;
        b.shape = it->shape;
        b.sx = it->x.position(frame) >> UNIT_SHIFT;
        b.sy = it->y.position(frame) >> UNIT_SHIFT;
        f.born.push_back(b);
    }
    if (!f.wave) {
        parentFragments(f);
    }
    const bool shipBefore = previousShipPresent_;
    f.shipAlive = shipBefore && shipPresent;
    // The ship left without a hit (a hit takes an icon in the frame it is drawn last).
    f.hyperspace = shipBefore && !shipPresent && livesBefore_[0] >= livesBefore_[1] &&
                   lives >= livesBefore_[0];
    waveThisFrame_ = f.wave;
    hyperspaceThisFrame_ = f.hyperspace;
    f.saucerEntered = saucerPresent && !saucerBefore_;
    f.saucerStayed = saucerPresent && saucerBefore_;
    f.saucerVanished = !saucerPresent && saucerBefore_;
    f.saucerSmall = saucerSmall;
    if (saucerPresent) {
        f.saucerSx = static_cast<int>(status.saucer.sighting.x);
        f.saucerSy = static_cast<int>(status.saucer.sighting.y) - SCREEN_Y_OFFSET;
        int dy = (f.saucerSy - saucerSyBefore_) % SCREEN_Y;
        dy = dy > SCREEN_Y / 2 ? dy - SCREEN_Y : dy < -SCREEN_Y / 2 ? dy + SCREEN_Y : dy;
        f.saucerDy = dy;
    }
    f.saucerShotBorn = saucerShotBorn_;
    f.saucerShotsBefore = saucerShotsBefore_;
    f.score = static_cast<int>(status.score % SCORE_WRAP);
    lock.update(f, [this](int id, int vx, int vy) {
        for (const AsteroidTrack& r : asteroids) {
            if (r.id != id) {
                continue;
            }
            if (r.lockContradicted || !r.x.allows(vx) || !r.y.allows(vy)) {
                return GeneratorLock::Fit::CONTRADICTS;
            }
            // Pinned by its own sightings, not by an earlier lock's word.
            const bool pinned = !r.velocityFromLock && r.x.spread() == 0 && r.y.spread() == 0;
            return pinned ? GeneratorLock::Fit::PINNED : GeneratorLock::Fit::AGREES;
        }
        return GeneratorLock::Fit::GONE;
    });
    if (!useLock || !lock.locked()) {
        return;
    }
    // A large saucer's shot flies in the direction its call drew, from the saucer's velocity;
    // a small one's aims at the ship, off by what its call drew.
    int value = 0, saucerVy = 0;
    if (saucerPresent && lock.saucerShotNow(value, saucerVy)) {
        const int saucerVx = saucerX.velocity() > 0 ? SAUCER_SPEED : -SAUCER_SPEED;
        int low = 0, high = 0;
        if (saucerSmall) {
            const int aim =
                SmallSaucerAim(ship.x - saucerX.position(frame), ship.y - saucerY.position(frame),
                               saucerVx, saucerVy, lock.smallFiresAtOnce() != 0);
            // The game's arctangent is a coarse table: the direction is known to a few units.
            low = aim + RandomAimError(value, static_cast<int>(status.score % SCORE_WRAP)) -
                  AIM_SLACK;
            high = low + 2 * AIM_SLACK;
        } else {
            low = high = value;
        }
        for (SaucerShot& e : saucerShots) {
            if (e.firstFrame != frame) {
                continue;
            }
            e.vxLow = e.vyLow = SHOT_SPEED_LIMIT;
            e.vxHigh = e.vyHigh = -SHOT_SPEED_LIMIT;
            for (int d = low; d <= high; ++d) {
                const rules::Shot start =
                    rules::ShotFrom(0, 0, saucerVx, saucerVy, d & (DIRECTIONS - 1));
                e.vxLow = std::min(e.vxLow, start.vx);
                e.vxHigh = std::max(e.vxHigh, start.vx);
                e.vyLow = std::min(e.vyLow, start.vy);
                e.vyHigh = std::max(e.vyHigh, start.vy);
            }
            e.exact = true;
        }
    }
    for (AsteroidTrack& r : asteroids) {
        int vx = 0, vy = 0;
        if (!r.velocityFromLock && lock.velocityOf(r.id, vx, vy) && r.x.restrictTo(vx) &&
            r.y.restrictTo(vy)) {
            r.velocityFromLock = true;
        }
    }
}

void PilotModel::updateSaucerClock() {
    const int counter = lock.counter();
    if (counter < 0 || frame - previousFrame_ != 1) {
        saucerClock.countKnown = false;
        saucerClock.hitKnown = false;
        return;
    }
    SaucerPass p;
    p.step = (counter & SAUCER_STEP_MASK) == 0;
    const bool hit = lives < livesBefore_[0];
    p.shipAlive = previousShipPresent_ && (shipPresent || hit) && !hyperspaceThisFrame_;
    p.entered = saucerPresent && !saucerBefore_;
    p.slotUsed = saucerBefore_ || (saucerFreeFrame_ >= 0 && frame <= saucerFreeFrame_);
    p.count = countBefore_;
    p.waveBefore = waveThisFrame_;
    p.asteroidHit = !vanished_.empty();
    if (saucerBefore_ && !saucerPresent) {
        // Gone past the edge it was heading for, or shot: its explosion keeps the slot.
        const int next = saucerLastX_ + saucerVx_;
        if (next < 0 || next >= FIELD_X) {
            p.slotFreed = true;
        } else {
            saucerFreeFrame_ = frame + SAUCER_EXPLOSION_FRAMES;
        }
    }
    if (saucerFreeFrame_ == frame) {
        p.slotFreed = true;
        saucerFreeFrame_ = -1;
    }
    if (saucerPresent) {
        saucerLastX_ = saucerX.position(frame);
        saucerVx_ = saucerX.velocity() > 0 ? SAUCER_SPEED : -SAUCER_SPEED;
    }
    saucerClock.pass(p);
}

int PilotModel::asteroidCount() const {
    return static_cast<int>(asteroids.size() + explosionEnds_.size());
}

void PilotModel::predictWave() {
    comingWave.clear();
    // A saucer on the screen, or its explosion, holds the wave back for as long as it stays.
    if (!useLock || !lock.locked() || asteroidsGoneFrame < 0 || saucerPresent ||
        (saucerGoneFrame_ >= 0 && frame - saucerGoneFrame_ <= EXPLOSION_FRAMES)) {
        waveIds_.clear();
        return;
    }
    // The game itself, stepped on with no keys until it builds the wave at the end of a
    // pass; a saucer that enters first holds the wave back as one on the screen does.
    Belief belief = BeliefOf(*this);
    // The pass of this very frame may have built it, after its idle call (or, the timer run
    // out, as soon as a saucer's slot freed): then the belief's generator stands where the
    // wave's draws begin.
    bool built = frame >= asteroidsGoneFrame + rules::WAVE_DELAY_FRAMES;
    if (built) {
        rules::StartWave(belief.state);
    }
    for (int pass = 0; pass < WAVE_DELAY && !built; ++pass) {
        const rules::Events events = StepBelief(belief, 0);
        if (belief.state.objects.saucer.used) {
            waveIds_.clear();
            return;
        }
        built = events.waveStarted;
    }
    if (!built) {
        return;
    }
    const int drawn = belief.frame + 1;
    const int n = WaveSize(wavesSeen + 1);
    if (static_cast<int>(waveIds_.size()) != n) {
        waveIds_.clear();
        for (int i = 0; i < n; ++i) {
            waveIds_.push_back(nextAsteroidId_++);
        }
    }
    // The slot's low byte is not known: the belief holds the middle of its range.
    const int half = 1 << (rules::BYTE_SHIFT - 1);
    int i = 0;
    // The wave takes the highest free slots in the order of its draws.
    for (int slot = rules::ASTEROID_SLOTS - 1; slot >= 0 && i < n; --slot) {
        const rules::Asteroid& a = belief.state.objects.asteroids[slot];
        if (!a.used) {
            continue;
        }
        AsteroidState r;
        r.alive = true;
        r.size = SIZE_LARGE;
        r.id = waveIds_[static_cast<std::size_t>(i++)];
        r.bornFrame = drawn;
        r.margin = half / 2;  // half the low byte's range, as the hit test halves distances
        // First drawn after its first move.
        r.body.x = Wrap(a.x + a.vx, FIELD_X);
        r.body.y = Wrap(a.y + a.vy, FIELD_Y);
        r.body.vx = a.vx;
        r.body.vy = a.vy;
        comingWave.push_back(r);
    }
}

World PilotModel::world() const {
    World w;
    w.frame = frame;
    w.previousFire = (keysInEffect(frame) & rules::keys::FIRE) != 0;
    w.shotLife = shotLifeMin;
    std::copy(shotLifeByPhase, shotLifeByPhase + SHOT_LIFE_PHASES, w.shotLifeByPhase);
    w.thrustParity = thrustParity;
    w.ship = ship;
    w.ship.alive = shipPresent;
    int slot = SHOT_SLOTS - 1;
    for (const OwnShot& s : ownShots) {
        if (slot < 0) {
            break;
        }
        ShotState& shot = w.shots[slot--];
        shot.used = true;
        shot.body = Advance(s.body, frame - s.frame);
        shot.framesLeft = std::max(0, s.firstFrame + w.shotLifeAt(s.firstFrame) - 1 - frame);
    }
    int e = 0;
    for (const SaucerShot& s : saucerShots) {
        if (e >= TRACKED_SAUCER_SHOTS || !(s.moving() || s.exact)) {
            continue;
        }
        ShotState& shot = w.saucerShots[e++];
        shot.used = true;
        const int half = 1 << (UNIT_SHIFT - 1);
        shot.body =
            Advance(Body{(s.sx << UNIT_SHIFT) + half, (s.sy << UNIT_SHIFT) + half, s.vx(), s.vy()},
                    frame - s.lastFrame);
        shot.framesLeft = std::max(0, s.firstFrame + SHOT_LIFE_MAX - frame);
    }
    if (saucerPresent) {
        w.saucer.present = true;
        w.saucer.small = saucerSmall;
        w.saucer.body = Body{saucerX.position(frame), saucerY.position(frame), saucerX.velocity(),
                             saucerY.velocity()};
    }
    for (const AsteroidTrack& r : asteroids) {
        if (w.asteroidCount >= MAX_ASTEROIDS) {
            break;
        }
        AsteroidState& asteroid = w.asteroids[w.asteroidCount++];
        asteroid.alive = true;
        asteroid.size = r.size;
        asteroid.id = r.id;
        asteroid.body = r.at(frame);
        asteroid.spread = std::max(r.x.spread(), r.y.spread());
        asteroid.offsetX = (r.x.offsetSpread() + 1) / 2;
        asteroid.offsetY = (r.y.offsetSpread() + 1) / 2;
    }
    for (const AsteroidState& c : comingWave) {
        if (w.asteroidCount >= MAX_ASTEROIDS) {
            break;
        }
        AsteroidState& asteroid = w.asteroids[w.asteroidCount++];
        asteroid = c;
        asteroid.body = Advance(c.body, frame - c.bornFrame);
    }
    return w;
}

}  // namespace pilot
