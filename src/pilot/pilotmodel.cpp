// The pilot's model of the game, kept up to date from the decoded frames and the keys sent.
#include "pilotmodel.h"

#include <algorithm>
#include <cstdlib>

#include "gamestatus.h"

namespace pilot {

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
const int HIGH_BYTE_BITS = 8;
const int LOW_BYTE_MASK = 0xFF;
const int HIGH_OF_SCREEN_SHIFT = HIGH_BYTE_BITS - UNIT_SHIFT;  // screen unit >> 5 = high byte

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
    int n = 0;
    while (v != 0) {
        v &= v - 1;
        ++n;
    }
    return n;
}

int LowestBit(std::uint64_t v) {
    int n = 0;
    while ((v & 1) == 0) {
        v >>= 1;
        ++n;
    }
    return n;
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

int RotationOf(std::uint8_t k) {
    if ((k & keys::LEFT) != 0) {
        return ROTATION_STEP;
    }
    return (k & keys::RIGHT) != 0 ? -ROTATION_STEP : 0;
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
    for (int w = 0; w < WORDS; ++w) {
        std::uint64_t b = bits_[w];
        while (b != 0) {
            const int bit = LowestBit(b);
            b &= b - 1;
            const int index = w * 64 + bit;
            const int v = index / OFFSETS - V_MAX;
            const int o = index % OFFSETS;
            if ((Wrap(base_ + o + v * dt, period_) >> UNIT_SHIFT) == coord) {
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
            const int index = w * 64 + LowestBit(b);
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

Body RockTrack::at(int frame) const {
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
            return i * 64 + LowestBit(bits[i]);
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
    rocks.clear();
    ownShots.clear();
    enemyShots.clear();
    framesWithoutShip = 0;
    for (KeyRecord& k : keys_) {
        k = KeyRecord();
    }
    previousFrame_ = 0;
    previousShipPresent_ = false;
    // Which frames thrust is learnt anew in each game, the last game's parity the first
    // guess: the frame numbers need not keep step with the game's frame counter from one
    // game to the next, and a whole game's count of misses would hold a wrong parity.
    parityMisses_[0] = parityMisses_[1] = 0;
}

void PilotModel::answered(std::uint8_t k) {
    keys_[frame & 255].frame = frame;
    keys_[frame & 255].keys = k;
}

std::uint8_t PilotModel::keysInEffect(int f) const {
    for (int n = f - delay_; n > f - delay_ - KEY_SEARCH; --n) {
        const KeyRecord& r = keys_[n & 255];
        if (r.frame == n) {
            return r.keys;
        }
    }
    return 0;
}

void PilotModel::update(const GameStatus& status) {
    previousFrame_ = frame;
    frame = status.frameno;
    if (previousFrame_ == 0 || frame <= previousFrame_) {
        previousFrame_ = frame - 1;
    }
    previousShipPresent_ = shipPresent;
    shipBefore_ = ship;
    shipPresent = status.ship.present;
    updateDirection(status);
    updateShip(status);
    addFiredShots();
    updateRocks(status);
    updateShots(status);
    updateSaucer(status);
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
            ship.x = ((sx >> HIGH_OF_SCREEN_SHIFT) << HIGH_BYTE_BITS) | (ship.x & LOW_BYTE_MASK);
            ship.y = ((sy >> HIGH_OF_SCREEN_SHIFT) << HIGH_BYTE_BITS) | (ship.y & LOW_BYTE_MASK);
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
                    StepShipVelocity(s, (k & keys::THRUST) != 0);
                }
                s.x = Wrap(s.x + Asr(s.vx, HIGH_BYTE_BITS), FIELD_X);
                s.y = Wrap(s.y + Asr(s.vy, HIGH_BYTE_BITS), FIELD_Y);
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
        if ((k & keys::FIRE) == 0 || (keysInEffect(f - 1) & keys::FIRE) != 0 ||
            (k & keys::HYPERSPACE) != 0) {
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
            from.x = Wrap(from.x + Asr(from.vx, HIGH_BYTE_BITS), FIELD_X);
            from.y = Wrap(from.y + Asr(from.vy, HIGH_BYTE_BITS), FIELD_Y);
        }
        const ShotStart start =
            FireFrom(from.x, from.y, Asr(from.vx, HIGH_BYTE_BITS), Asr(from.vy, HIGH_BYTE_BITS),
                     direction & (DIRECTIONS - 1));
        OwnShot shot;
        shot.body = Advance(Body{start.x, start.y, start.vx, start.vy}, 1);
        shot.frame = f;
        shot.firstFrame = f;
        shot.lastFrame = f + shotLifeMax - 1;
        ownShots.push_back(shot);
    }
}

void PilotModel::updateRocks(const GameStatus& status) {
    struct Sighting {
        int x, y, size;
        bool taken;
    };
    Sighting seen[MAX_ROCKS * 3];
    int n = 0;
    const int total =
        static_cast<int>(std::min<std::uint32_t>(status.asteroidCount, MAX_ROCKS * 3));
    for (int i = 0; i < total; ++i) {
        const Asteroid& a = status.asteroids[i];
        seen[n++] =
            Sighting{static_cast<int>(a.sighting.x),
                     static_cast<int>(a.sighting.y) - SCREEN_Y_OFFSET, SizeOfScale(a.scale), false};
    }
    struct Pair {
        int distance, track, sighting;
    };
    std::vector<Pair> pairs;
    pairs.reserve(rocks.size() * 4);
    const int dt = frame - previousFrame_;
    for (int t = 0; t < static_cast<int>(rocks.size()); ++t) {
        const RockTrack& r = rocks[static_cast<std::size_t>(t)];
        const int px = r.x.position(frame) >> UNIT_SHIFT;
        const int py = r.y.position(frame) >> UNIT_SHIFT;
        const int tolX = r.x.exact() ? EXACT_TOLERANCE : 2 + (r.x.spread() * dt + 15) / 16;
        const int tolY = r.y.exact() ? EXACT_TOLERANCE : 2 + (r.y.spread() * dt + 15) / 16;
        for (int s = 0; s < n; ++s) {
            if (seen[s].size != r.size) {
                continue;
            }
            const int ex = ScreenDelta(seen[s].x, px, SCREEN_X);
            const int ey = ScreenDelta(seen[s].y, py, SCREEN_Y);
            if (ex <= tolX && ey <= tolY) {
                pairs.push_back(Pair{ex + ey, t, s});
            }
        }
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const Pair& a, const Pair& b) { return a.distance < b.distance; });
    std::vector<char> trackTaken(rocks.size(), 0);
    std::vector<RockTrack> kept;
    kept.reserve(rocks.size() + 8);
    for (const Pair& p : pairs) {
        if (trackTaken[static_cast<std::size_t>(p.track)] != 0 || seen[p.sighting].taken) {
            continue;
        }
        trackTaken[static_cast<std::size_t>(p.track)] = 1;
        seen[p.sighting].taken = true;
        RockTrack r = rocks[static_cast<std::size_t>(p.track)];
        const Sighting& s = seen[p.sighting];
        if (!r.x.observe(s.x, frame)) {
            r.x.start(s.x, frame, FIELD_X);
        }
        if (!r.y.observe(s.y, frame)) {
            r.y.start(s.y, frame, FIELD_Y);
        }
        kept.push_back(r);
    }
    for (int s = 0; s < n; ++s) {
        if (seen[s].taken) {
            continue;
        }
        RockTrack r;
        r.id = nextRockId_++;
        r.size = seen[s].size;
        r.firstFrame = frame;
        r.x.start(seen[s].x, frame, FIELD_X);
        r.y.start(seen[s].y, frame, FIELD_Y);
        kept.push_back(r);
    }
    rocks.swap(kept);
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
            if (drawn >= EXPIRY_AGE && frame - s.frame == 1) {
                shotLifeMin = std::min(shotLifeMin, drawn);
                shotLifeMax = std::max(shotLifeMax, drawn);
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
    std::vector<EnemyShot> enemies;
    std::vector<char> oldTaken(enemyShots.size(), 0);
    for (int i = 0; i < n; ++i) {
        if (taken[i]) {
            continue;
        }
        EnemyShot e;
        e.sx = dotX[i];
        e.sy = dotY[i];
        e.firstFrame = e.lastFrame = frame;
        int bestDistance = 1 << 30;
        int bestOld = -1;
        for (std::size_t j = 0; j < enemyShots.size(); ++j) {
            const EnemyShot& old = enemyShots[j];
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
            const EnemyShot& old = enemyShots[static_cast<std::size_t>(bestOld)];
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
        }
        enemies.push_back(e);
    }
    enemyShots.swap(enemies);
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

World PilotModel::world() const {
    World w;
    w.frame = frame;
    w.previousFire = (keysInEffect(frame) & keys::FIRE) != 0;
    w.shotLife = shotLifeMin;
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
        shot.framesLeft = std::max(0, s.firstFrame + shotLifeMin - 1 - frame);
    }
    int e = 0;
    for (const EnemyShot& s : enemyShots) {
        if (e >= ENEMY_SHOT_SLOTS || !s.moving()) {
            continue;
        }
        ShotState& shot = w.enemyShots[e++];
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
    for (const RockTrack& r : rocks) {
        if (w.rockCount >= MAX_ROCKS) {
            break;
        }
        RockState& rock = w.rocks[w.rockCount++];
        rock.alive = true;
        rock.size = r.size;
        rock.id = r.id;
        rock.body = r.at(frame);
        rock.spread = std::max(r.x.spread(), r.y.spread());
    }
    return w;
}

}  // namespace pilot
