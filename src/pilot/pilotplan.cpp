// The pilot's plan for the next frame's keys.
#include "pilotplan.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace pilot {

namespace {

const int MAX_TURN_FRAMES = 43;            // a half turn and a little: every direction is in reach
const int HORIZON = 150;                   // frames ahead for which the rocks' courses are laid out
const int PROJECTION = SHOT_LIFE_MAX + 2;  // frames the shots in flight are followed
const int NO_HIT = INT_MAX;
const int ESCAPE_TURNS[] = {0, 4, 8, 12, 16, 21, 26, 32, 37, 42};
const int ESCAPE_THRUSTS[] = {6, 12, 20, 30};
const int NO_TARGET = -2;  // a shot result or skipped target: none
const int MAX_LOOKAHEAD_TARGETS = 16;
const int MAX_FOLLOW_EVALUATIONS = 256;  // shots weighed for the follow-ups in one turn
// No follow-up shot costs less than its frame from now minus this (the saucer's bonus and the
// sizes'; a threat's bonus is larger, but then the threat decides anyway).
const int FOLLOW_BONUS_BOUND = 50;
const int HOME_SLACK = 256;        // 8.8: a velocity this close to the wanted one will do
const int HOME_AIM = 4;            // direction units: near enough the nose to thrust
const int COSINE_ONE = 127;        // the sine table's unit
const int HYPERSPACE_FRAMES = 48;  // from the jump to the ship's return
const int LANDING_WATCH = 30;      // frames after its return the landing must stay clear
const int LANDING_MARGIN = 100;    // internal units beyond a rock's reach
const int CHASE_LEAD = 32;         // frames ahead a rock out of reach is chased to
// Internal units from the nearest rock about to split beyond which the ship closes in on it;
// nearer, it only turns its nose there.
const int FRAGMENT_WAIT_RADIUS = 3000;
const int SAUCER_SPEED = 16;  // internal units a frame, either way across
const int HIGH_BYTE_SHIFT = 8;
const int SAUCER_LOW_MIDDLE = 16;  // the middle of the Y low byte's bits the slot keeps
const int STEERING_PERIOD = 128;   // the saucer steers when the frame counter & 127 = 0
const int SAFE_COAST = 60;         // frames a course after a thrust must stay clear
const int FORESIGHT_ROUNDS = 3;    // large, medium, small
// Frames a lock must have held before its word is taken for fragments still to be made: a
// wrong lock, soon dropped, would send shots after rocks that never come.
const int FORESIGHT_TRUST = 120;
const int FORESEEN_ID = -100;         // ids of fragments still to be made count down from here
const int FRAGMENT_OFFSET_MASK = 31;  // a fragment's offset: its velocity's low bits, doubled
// The field cut into columns and rows of this many internal units for the rocks' reach: a
// shot is tested only against the rocks whose hit box covers its column and its row.
const int CELL_SHIFT = 8;
const int CELL_COLUMNS = FIELD_X >> CELL_SHIFT;
const int CELL_ROWS = FIELD_Y >> CELL_SHIFT;
const int MARK_CHUNK = 8;  // frames marked at a time, as the shots reach them
static_assert(MAX_ROCKS <= 64, "the cells hold a bit per rock in 64 bits");

// The rocks hit in one frame, in the order of the collisions.
struct Splits {
    int count = 0;
    int rocks[StepEvents::MAX_HITS];
    // Rocks whose hit may come a frame sooner or later than this for all the screen tells of
    // their place: their fragments' draws would come after another idle call.
    std::uint64_t unsure = 0;
};

struct Layout {
    int base = 0;  // frame of index 0
    int count = 0;
    int x[HORIZON][MAX_ROCKS];
    int y[HORIZON][MAX_ROCKS];
    int value[MAX_ROCKS];
    int spread[MAX_ROCKS];  // velocity range of a rock whose motion is not exact yet
    int born[MAX_ROCKS];    // index from which a rock still to come can be hit
    int margin[MAX_ROCKS];  // internal units a rock still to come may be off by
    int spreadShift = 0;    // the reach a spread costs, as a shift
    bool usable[MAX_ROCKS];
    // A rock a shot in flight takes is still in the way of others until then: a shot that
    // meets it first is lost on it, and the one in flight misses.
    bool blocks[MAX_ROCKS];
    // Marked in the frames before `marked` only: the shots weighed in a turn seldom fly
    // through all of them.
    int marked = 0;
    int reach[HORIZON][MAX_ROCKS];  // a shot's hit value on the rock; 0 where none counts
    // Bit per rock whose hit box (of its reach) covers the column or the row.
    std::uint64_t columnRocks[HORIZON][CELL_COLUMNS];
    std::uint64_t rowRocks[HORIZON][CELL_ROWS];
    bool saucer[HORIZON];
    int sx[HORIZON], sy[HORIZON];
    int saucerValue = 0;
    int saucerBonus = 0;
    int claimFrame[MAX_ROCKS];  // frame a shot in flight takes the rock; NO_HIT if none
    int saucerClaimFrame = 0;
    ShipState ship[HORIZON];  // the ship coasting: after the frame of each index
    int enemyCount = 0;
    int ex[HORIZON][ENEMY_SHOT_SLOTS];
    int ey[HORIZON][ENEMY_SHOT_SLOTS];
    int enemyLast[ENEMY_SHOT_SLOTS];   // last frame the shot flies
    int enemyFirst[ENEMY_SHOT_SLOTS];  // first frame it flies (a shot still to be fired)
};

// Marks the cells from `low` to `high` (internal units, clipped to the field: the hit test
// does not reach across the edges) as covered by `bit`.
void MarkCells(std::uint64_t* cells, int low, int high, int period, std::uint64_t bit) {
    const int from = std::max(low, 0) >> CELL_SHIFT;
    const int to = std::min(high, period - 1) >> CELL_SHIFT;
    for (int c = from; c <= to; ++c) {
        cells[c] |= bit;
    }
}

// The reach of every rock and the cells it covers in the frames from `layout.marked` to
// `end`: Hits(.., t) needs both distances at most 2 t + 1.
void MarkReach(Layout& layout, int end) {
    for (int i = layout.marked; i < end; ++i) {
        std::fill(layout.columnRocks[i], layout.columnRocks[i] + CELL_COLUMNS, 0);
        std::fill(layout.rowRocks[i], layout.rowRocks[i] + CELL_ROWS, 0);
        for (int r = 0; r < layout.count; ++r) {
            // A rock still to come covers nothing before it is drawn.
            const int reach = layout.value[r] - layout.margin[r] -
                              ((layout.spread[r] * (i + 1)) >> layout.spreadShift);
            const bool inTheWay = layout.blocks[r] && layout.base + i < layout.claimFrame[r];
            if (!(layout.usable[r] || inTheWay) || reach <= 0 || i < layout.born[r]) {
                layout.reach[i][r] = 0;
                continue;
            }
            layout.reach[i][r] = reach;
            const std::uint64_t bit = std::uint64_t{1} << r;
            const int half = 2 * reach + 1;
            MarkCells(layout.columnRocks[i], layout.x[i][r] - half, layout.x[i][r] + half, FIELD_X,
                      bit);
            MarkCells(layout.rowRocks[i], layout.y[i][r] - half, layout.y[i][r] + half, FIELD_Y,
                      bit);
        }
    }
    layout.marked = std::max(layout.marked, end);
}

struct ShotResult {
    int target = NO_TARGET;  // rock index, -1 the saucer, or none
    int hitFrame = NO_HIT;
    int fireFrame = 0;
};

// The first target but `skip` (a rock index, -1 the saucer) that a shot leaving in
// `fireFrame` with `direction` hits, in `lastHit` at the latest (a later hit counts as none).
ShotResult Evaluate(Layout& layout, const ShipState& ship, int direction, int fireFrame, int life,
                    int skip = NO_TARGET, int lastHit = NO_HIT) {
    ShotResult result;
    result.fireFrame = fireFrame;
    if (lastHit < fireFrame + life) {
        life = std::max(lastHit - fireFrame + 1, 0);
    }
    // The shot starts from where the ship was in the frame before it leaves, with the
    // velocity it had then: the ship coasts, slowed by friction, until then.
    const int before = std::min(fireFrame - 1 - layout.base, HORIZON - 1);
    const ShipState& at = before >= 0 ? layout.ship[before] : ship;
    const ShotStart start =
        FireFrom(at.x, at.y, Asr(at.vx, 8), Asr(at.vy, 8), direction & (DIRECTIONS - 1));
    const std::uint64_t keep = skip >= 0 ? ~(std::uint64_t{1} << skip) : ~std::uint64_t{0};
    const bool saucerCounts = skip != -1;
    const int first = fireFrame - layout.base;  // layout index of the shot's first move
    const int frames = std::min(life, HORIZON - first);
    int x = start.x;
    int y = start.y;
    for (int t = 0; t < frames;) {
        if (layout.marked <= first + t) {
            MarkReach(layout, std::min(first + t + MARK_CHUNK, HORIZON));
        }
        const int stop = std::min(frames, layout.marked - first);
        const std::uint64_t(*columns)[CELL_COLUMNS] = layout.columnRocks + first + t;
        const std::uint64_t(*rows)[CELL_ROWS] = layout.rowRocks + first + t;
        for (; t < stop; ++t, ++columns, ++rows) {
            x += start.vx;
            y += start.vy;
            if (static_cast<unsigned>(x) >= static_cast<unsigned>(FIELD_X)) {
                x += x < 0 ? FIELD_X : -FIELD_X;
            }
            if (static_cast<unsigned>(y) >= static_cast<unsigned>(FIELD_Y)) {
                y += y < 0 ? FIELD_Y : -FIELD_Y;
            }
            const int i = first + t;
            if (saucerCounts && layout.saucer[i] &&
                Hits(x, y, layout.sx[i], layout.sy[i], layout.saucerValue)) {
                result.target = -1;
                result.hitFrame = fireFrame + t;
                return result;
            }
            // A rock not known exactly counts as hit where the middle of the courses it may
            // have meets the shot: its reach shrinks with the spread of its position.
            std::uint64_t near = (*columns)[x >> CELL_SHIFT] & (*rows)[y >> CELL_SHIFT] & keep;
            while (near != 0) {
                const int r = LowestSetBit(near);
                near &= near - 1;
                if (Hits(x, y, layout.x[i][r], layout.y[i][r], layout.reach[i][r])) {
                    if (!layout.usable[r]) {
                        return result;  // lost on a rock already taken
                    }
                    result.target = r;
                    result.hitFrame = fireFrame + t;
                    return result;
                }
            }
        }
    }
    return result;
}

// The latest hit frame for a shot leaving in `fireFrame` whose cost (hit frame - now +
// flight * percent / 100, truncated) can be below `bound`; NO_HIT where every hit of a shot
// of `life` frames can. The cost does not fall as the hit comes later from -100 % on.
int LastHitBelow(int bound, int now, int fireFrame, int percent, int life) {
    if (percent < -100) {
        return NO_HIT;
    }
    const long room = static_cast<long>(bound) - (fireFrame - now);
    auto cost = [percent](int flight) { return flight + flight * percent / 100; };
    if (cost(life - 1) < room) {
        return NO_HIT;
    }
    if (cost(0) >= room) {
        return fireFrame - 1;
    }
    int low = 0;  // cost(low) < room <= cost(high)
    int high = life - 1;
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        (cost(mid) < room ? low : high) = mid;
    }
    return fireFrame + low;
}

// The frame the ship is hit in when it holds `plan[t]` in frame `layout.base + 1 + t` (and
// nothing after the plan), or NO_HIT within `frames`.
int ShipHitFrame(const Layout& layout, ShipState ship, int thrustParity, const std::uint8_t* plan,
                 int planLength, int frames) {
    for (int t = 0; t < frames && t + 1 < HORIZON; ++t) {
        const int f = layout.base + 1 + t;
        const int i = t + 1;
        const std::uint8_t k = t < planLength ? plan[t] : 0;
        if ((k & keys::LEFT) != 0) {
            ship.direction = (ship.direction + ROTATION_STEP) & (DIRECTIONS - 1);
        } else if ((k & keys::RIGHT) != 0) {
            ship.direction = (ship.direction - ROTATION_STEP) & (DIRECTIONS - 1);
        }
        if ((f & 1) == thrustParity) {
            StepShipVelocity(ship, (k & keys::THRUST) != 0);
        }
        ship.x = Wrap(ship.x + Asr(ship.vx, 8), FIELD_X);
        ship.y = Wrap(ship.y + Asr(ship.vy, 8), FIELD_Y);
        for (int r = 0; r < layout.count; ++r) {
            if (f < layout.claimFrame[r] && i >= layout.born[r] &&
                Hits(ship.x, ship.y, layout.x[i][r], layout.y[i][r],
                     layout.value[r] + layout.margin[r] + BONUS_SHIP)) {
                return f;
            }
        }
        if (layout.saucer[i] && f < layout.saucerClaimFrame &&
            Hits(layout.sx[i], layout.sy[i], ship.x, ship.y, HIT_SHIP + layout.saucerBonus)) {
            return f;
        }
        for (int e = 0; e < layout.enemyCount; ++e) {
            if (f <= layout.enemyLast[e] && f >= layout.enemyFirst[e] &&
                Hits(layout.ex[i][e], layout.ey[i][e], ship.x, ship.y, HIT_SHIP)) {
                return f;
            }
        }
    }
    return NO_HIT;
}

// The turn from `from` to `to` in direction units, the shorter way: positive is left.
int TurnBetween(int from, int to) {
    return ((to - from + DIRECTIONS / 2) & (DIRECTIONS - 1)) - DIRECTIONS / 2;
}

// The direction byte nearest to the way from (0, 0) to (dx, dy).
int DirectionTowards(int dx, int dy) {
    int best = 0;
    long bestDot = LONG_MIN;
    for (int d = 0; d < DIRECTIONS; ++d) {
        const long dot = static_cast<long>(Cosine(d)) * dx + static_cast<long>(Sine(d)) * dy;
        if (dot > bestDot) {
            bestDot = dot;
            best = d;
        }
    }
    return best;
}

// Keys that bring the ship's velocity towards one that carries it, coasting, to (`goalX`,
// `goalY`): the wanted velocity (8.8) is the distance in internal units, about what friction
// takes away before the ship stops, and at most `speed`. It thrusts only along its nose; once
// within `radius` (or at the wanted velocity) it turns its nose to `waitDirection` (-1: any).
std::uint8_t SteerKeys(const ShipState& ship, int goalX, int goalY, int radius, int speed,
                       int waitDirection) {
    auto waitKeys = [&ship, waitDirection]() -> std::uint8_t {
        const int diff = TurnBetween(ship.direction, waitDirection);
        if (waitDirection < 0 || std::abs(diff) < ROTATION_STEP) {
            return 0;
        }
        return diff > 0 ? keys::LEFT : keys::RIGHT;
    };
    const int dx = WrapDelta(goalX, ship.x, FIELD_X);
    const int dy = WrapDelta(goalY, ship.y, FIELD_Y);
    if (std::abs(dx) <= radius && std::abs(dy) <= radius) {
        return waitKeys();
    }
    const int ex = std::max(-speed, std::min(speed, dx)) - ship.vx;
    const int ey = std::max(-speed, std::min(speed, dy)) - ship.vy;
    if (std::abs(ex) < HOME_SLACK && std::abs(ey) < HOME_SLACK) {
        return waitKeys();
    }
    const int diff = TurnBetween(ship.direction, DirectionTowards(ex, ey));
    if (std::abs(diff) <= HOME_AIM) {
        return keys::THRUST;
    }
    return diff > 0 ? keys::LEFT : keys::RIGHT;
}

// Home: at rest it turns to where the next wave's first shots are likeliest to go.
std::uint8_t HomeKeys(const ShipState& ship, const PlanWeights& w) {
    return SteerKeys(ship, w.homeX, w.homeY, w.homeRadius, w.homeSpeed, w.waitDirection);
}

// The nearest rock that `wanted` accepts, as it will be `lead` frames on (clipped to the
// layout's frames); false where there is none.
template <typename Wanted>
bool NearestRock(const Layout& layout, const ShipState& ship, int lead, Wanted wanted, int& gx,
                 int& gy) {
    const int at = std::max(0, std::min(lead, HORIZON - 1));
    long nearest = LONG_MAX;
    for (int r = 0; r < layout.count; ++r) {
        if (!wanted(r)) {
            continue;
        }
        const int dx = WrapDelta(layout.x[at][r], ship.x, FIELD_X);
        const int dy = WrapDelta(layout.y[at][r], ship.y, FIELD_Y);
        const long d2 = static_cast<long>(dx) * dx + static_cast<long>(dy) * dy;
        if (d2 < nearest) {
            nearest = d2;
            gx = layout.x[at][r];
            gy = layout.y[at][r];
        }
    }
    return nearest != LONG_MAX;
}

// Rocks on the field that no shot can reach yet (mostly the last of a wave, drifting far
// off at about the same distance from the ship): the ship makes its way towards the nearest of
// them, where it will be in `CHASE_LEAD` frames, its nose on it, so that it comes into the
// shots' reach. With every rock taken by a shot in flight, the next targets are the fragments
// of those that split: the nose turns to the nearest of them while the shots fly, and the ship
// closes in only from farther off. -1 keys where there is neither.
int ChaseKeys(const Layout& layout, const ShipState& ship, int bornBy, const PlanWeights& w,
              int& goalX, int& goalY) {
    int gx = 0, gy = 0;
    int radius = w.chaseRadius;
    const bool outOfReach = NearestRock(
        layout, ship, CHASE_LEAD,
        [&layout, bornBy](int r) { return layout.usable[r] && layout.born[r] <= bornBy; }, gx, gy);
    if (!outOfReach) {
        const bool splitting = NearestRock(
            layout, ship, CHASE_LEAD,
            [&layout](int r) {
                return !layout.usable[r] && layout.claimFrame[r] != NO_HIT &&
                       layout.value[r] > RockHitValue(SIZE_SMALL);
            },
            gx, gy);
        if (!splitting) {
            return -1;
        }
        radius = std::max(radius, FRAGMENT_WAIT_RADIUS);
    }
    const int toward =
        DirectionTowards(WrapDelta(gx, ship.x, FIELD_X), WrapDelta(gy, ship.y, FIELD_Y));
    goalX = gx;
    goalY = gy;
    return SteerKeys(ship, gx, gy, radius, w.chaseSpeed, toward);
}

// Without the lock any jump is a chance. With it the landing is known: a jump that fails its
// test, or lands on a rock's course, is not made; the ship stays and rams what comes.
bool JumpMayBeTaken(const PilotModel& model, const World& committed, int first,
                    const int* fragmentCalls, const PlanWeights& w) {
    if (w.knowRandom == 0 || !model.lock.locked()) {
        return true;
    }
    const int passes = std::min(std::max(first - model.frame, 1), PilotModel::MAX_DELAY + 1);
    const HyperspaceDraw draw = model.lock.jumpAhead(passes, fragmentCalls);
    if (draw.dies(model.asteroidCount())) {
        return false;
    }
    const int low = (1 << 8) - 1;
    const int x = (draw.xHigh << 8) | (committed.ship.x & low);
    const int y = (draw.yHigh << 8) | (committed.ship.y & low);
    const int back = first + HYPERSPACE_FRAMES - committed.frame;
    for (int r = 0; r < committed.rockCount; ++r) {
        const RockState& rock = committed.rocks[r];
        for (int t = back; t <= back + LANDING_WATCH; ++t) {
            const Body b = Advance(rock.body, t);
            if (rock.alive &&
                Hits(x, y, b.x, b.y, RockHitValue(rock.size) + BONUS_SHIP + LANDING_MARGIN)) {
                return false;
            }
        }
    }
    return true;
}

// The fragments' calls of the passes before `first` (the keys sent act there already) into
// `calls`, indexed by passes from `now`.
void CallsBeforeFirst(int now, int first, const int* fragmentCalls, int* calls) {
    for (int f = now + 1; f < first && f - now - 1 <= PilotModel::MAX_DELAY; ++f) {
        calls[f - now] = fragmentCalls[f - now - 1];
    }
}

// With the lock, the fragments of every rock a shot in flight splits are known before they
// are made: they join the targets from the frame they are first drawn, so the next shots are
// on their way while the first is still flying.
void ForeseeFragments(const PilotModel& model, World& committed, int first,
                      const int* fragmentCalls, const Splits* splitsAt, std::uint64_t& foreseenFrom,
                      const SaucerAhead* saucerEntry) {
    const int now = model.frame;
    const int parents = committed.rockCount;
    int calls[PilotModel::MAX_DELAY + PROJECTION + 2] = {};  // by passes from now
    CallsBeforeFirst(now, first, fragmentCalls, calls);
    int foreseen = 0;
    int waveRocks = 0;
    int waveDrawn = 0;
    for (int r = 0; r < parents; ++r) {
        const RockState& c = committed.rocks[r];
        foreseen += c.id <= FORESEEN_ID ? 1 : 0;
        if (c.id > 0 && c.bornFrame > now + 1) {
            ++waveRocks;
            waveDrawn = c.bornFrame;
        }
    }
    // The next wave is built at the end of the pass before it is first drawn, after that
    // pass's idle call: its calls come before any split among its asteroids.
    const int wavePass = std::max(1, waveDrawn - 1 - now);
    if (waveRocks > 0 && wavePass < static_cast<int>(sizeof(calls) / sizeof(calls[0]))) {
        calls[wavePass] += waveRocks * WAVE_ROCK_CALLS;
    }
    for (int t = 1; t <= PROJECTION; ++t) {
        const int f = first - 1 + t;
        const int passes = f - now;
        for (int k = 0; k < splitsAt[t].count; ++k) {
            const int parent = splitsAt[t].rocks[k];
            const RockState& p = committed.rocks[parent];
            if (p.size == SIZE_SMALL) {
                continue;
            }
            FragmentDraw d[2];
            if (committed.rockCount + 2 <= MAX_ROCKS && p.spread == 0 &&
                ((foreseenFrom >> parent) & 1) == 0 && ((splitsAt[t].unsure >> parent) & 1) == 0 &&
                model.lock.fragmentsAhead(passes, calls, calls[passes], p.body.vx, p.body.vy, d,
                                          saucerEntry)) {
                foreseenFrom |= std::uint64_t{1} << parent;
                const Body at = Advance(p.body, f - committed.frame);
                for (int i = 0; i < 2; ++i) {
                    RockState& c = committed.rocks[committed.rockCount++];
                    c = RockState();
                    c.alive = true;
                    c.size = p.size / 2;
                    c.id = FORESEEN_ID - foreseen++;
                    c.bornFrame = f + 1;
                    c.offsetX = p.offsetX;
                    c.offsetY = p.offsetY;
                    Body b{at.x, at.y, d[i].vx, d[i].vy};
                    // The first fragment is set off across, the second up, by its own
                    // velocity's low bits.
                    b.x ^= i == 0 ? (d[i].vx & FRAGMENT_OFFSET_MASK) << 1 : 0;
                    b.y ^= i == 1 ? (d[i].vy & FRAGMENT_OFFSET_MASK) << 1 : 0;
                    c.body = Advance(b, committed.frame - f);
                }
            }
            calls[passes] += 2 * FRAGMENT_CALLS;
        }
    }
}

// The place of a shot's target in the frame it hits.
void HitPoint(const Layout& layout, const ShotResult& r, int& x, int& y) {
    const int i = std::max(0, std::min(r.hitFrame - layout.base, HORIZON - 1));
    x = r.target == -1 ? layout.sx[i] : layout.x[i][r.target];
    y = r.target == -1 ? layout.sy[i] : layout.y[i][r.target];
}

// What the threat is and what the plan does about it, for those who watch.
void DescribeThreat(const World& committed, int threatRock, bool shotSaves, bool escaping,
                    int first, const PlanWeights& w, PlanChoice& choice) {
    if (choice.threatFrame < 0) {
        return;
    }
    if (threatRock >= 0) {
        choice.threatBy = ThreatBy::ROCK;
        choice.threatId = committed.rocks[threatRock].id;
    } else {
        choice.threatBy = threatRock == HIT_BY_SAUCER       ? ThreatBy::SAUCER
                          : threatRock == HIT_BY_ENEMY_SHOT ? ThreatBy::SAUCER_SHOT
                                                            : ThreatBy::OWN_SHOT;
    }
    if (escaping) {
        choice.answer = Answer::DODGE;
    } else if (shotSaves || choice.answer == Answer::SHOT) {
        choice.answer = Answer::SHOT;
    } else if (choice.threatFrame - first > w.dodgeHorizon) {
        choice.answer = Answer::LATER;
    }
}

}  // namespace

PlanChoice Planner::decide(const PilotModel& model) {
    PlanChoice choice;
    if (!model.shipPresent) {
        return choice;
    }
    const int now = model.frame;
    const int first = now + model.delay();  // the first frame these keys act in
    choice.baseFrame = first - 1;

    // The world up to the frame before `first`: the keys sent already act there.
    World committed = model.world();
    // The fragments' calls of the generator in the passes before `first`, as the shots in
    // flight foretell them.
    int fragmentCalls[PilotModel::MAX_DELAY + 1] = {};
    for (int f = now + 1; f < first; ++f) {
        const StepEvents events = StepWorld(committed, model.keysInEffect(f));
        for (int r = 0; r < committed.rockCount; ++r) {
            if (((events.rocksShot >> r) & 1) != 0 && committed.rocks[r].size > SIZE_SMALL &&
                f - now - 1 <= PilotModel::MAX_DELAY) {
                fragmentCalls[f - now - 1] += 2 * FRAGMENT_CALLS;
            }
        }
    }
    if (!committed.ship.alive) {
        return choice;
    }

    // Every shot in flight followed to its end: the targets it takes, the frame its slot
    // frees, and whether anything reaches the ship while nothing is done.
    int slotFree[SHOT_SLOTS];
    std::uint64_t claimed = 0;
    bool saucerClaimed = false;
    // Large and rebuilt every turn: kept off the stack, one for the process (one game at a
    // time, one thread).
    static Layout layout;
    int threatRock = HIT_BY_NOTHING;
    // The rocks the shots in flight (and the saucer's) hit, by frame, in the order they split.
    Splits splitsAt[PROJECTION + 1];
    auto project = [&]() {
        World projection = committed;
        for (int i = 0; i < SHOT_SLOTS; ++i) {
            slotFree[i] = committed.shots[i].used ? NO_HIT : first;
        }
        claimed = 0;
        saucerClaimed = false;
        for (int r = 0; r < MAX_ROCKS; ++r) {
            layout.claimFrame[r] = NO_HIT;
        }
        layout.saucerClaimFrame = NO_HIT;
        threatRock = HIT_BY_NOTHING;
        choice.threatFrame = -1;
        for (int i = 0; i < SHOT_SLOTS; ++i) {
            choice.claims[i] = ShotClaim();
            choice.claims[i].flying = committed.shots[i].used;
            choice.claims[i].body = committed.shots[i].body;
        }
        for (int t = 1; t <= PROJECTION; ++t) {
            bool used[SHOT_SLOTS];
            for (int i = 0; i < SHOT_SLOTS; ++i) {
                used[i] = projection.shots[i].used;
            }
            const StepEvents events = StepWorld(projection, 0);
            const int f = first - 1 + t;
            for (int i = 0; i < SHOT_SLOTS; ++i) {
                if (used[i] && !projection.shots[i].used) {
                    slotFree[i] = f + 1;
                }
                const int took = events.shotTook[i];
                if (took != 0) {
                    ShotClaim& c = choice.claims[i];
                    c.targetId = took > 0 ? committed.rocks[took - 1].id : TARGET_SAUCER;
                    c.hitFrame = f;
                    c.hitX = projection.shots[i].body.x;
                    c.hitY = projection.shots[i].body.y;
                }
            }
            for (int r = 0; r < committed.rockCount; ++r) {
                if (((events.rocksShot >> r) & 1) != 0) {
                    layout.claimFrame[r] = f;
                }
            }
            if (events.saucerShot && !saucerClaimed) {
                layout.saucerClaimFrame = f;
            }
            claimed |= events.rocksShot;
            splitsAt[t].count = events.hitCount;
            std::copy(events.hitOrder, events.hitOrder + events.hitCount, splitsAt[t].rocks);
            splitsAt[t].unsure = 0;
            for (int i = 0; i < SHOT_SLOTS; ++i) {
                const int took = events.shotTook[i] - 1;
                if (took >= 0 && !SureHit(projection.shots[i].body, projection.rocks[took])) {
                    splitsAt[t].unsure |= std::uint64_t{1} << took;
                }
            }
            saucerClaimed = saucerClaimed || events.saucerShot;
            if (events.shipHit && choice.threatFrame < 0) {
                choice.threatFrame = f;
                threatRock = events.shipHitBy;
                choice.threatX = projection.ship.x;
                choice.threatY = projection.ship.y;
            }
        }
    };
    project();
    // With the lock the fragments of the splits to come join the rocks, and the shots in
    // flight are followed again among them, down to the small ones.
    int protectedFrame = -1;
    const bool foresight = weights.knowRandom != 0 && model.lock.locked() &&
                           now - model.lock.lockedSince() >= FORESIGHT_TRUST;
    // With the lock and the saucer's clock, the next saucer's entry: its calls come before the
    // splits after it, and the saucer is a target from then on.
    SaucerAhead saucerEntry;
    const SaucerAhead* entering = nullptr;
    if (foresight && !committed.saucer.present) {
        saucerEntry.passes = model.saucerClock.framesToEntry(
            model.lock.counter(), model.asteroidCount(), HORIZON - (first - now));
        saucerEntry.reload =
            std::max(model.saucerClock.reload - SAUCER_RELOAD_STEP, SAUCER_RELOAD_MIN);
        saucerEntry.score = model.score;
        if (saucerEntry.passes > 0 && now + saucerEntry.passes >= first) {
            entering = &saucerEntry;
        }
    }
    if (foresight) {
        std::uint64_t foreseenFrom = 0;  // parents whose fragments are in already
        for (int round = 0; round < FORESIGHT_ROUNDS; ++round) {
            const int before = committed.rockCount;
            ForeseeFragments(model, committed, first, fragmentCalls, splitsAt, foreseenFrom,
                             entering);
            if (committed.rockCount == before) {
                break;
            }
            project();
        }
        // A split before one whose fragments a shot in flight is going for would change
        // their velocities: no new shot may make one.
        for (int r = 0; r < committed.rockCount; ++r) {
            const RockState& c = committed.rocks[r];
            if (c.bornFrame > first && c.id <= FORESEEN_ID && layout.claimFrame[r] != NO_HIT) {
                protectedFrame = std::max(protectedFrame, c.bornFrame - 1);
            }
        }
    }
    // With the lock and the saucer's clock, the next saucer: the frame it enters, its side,
    // its height and its size.
    int entryFrame = -1;
    SaucerEntryDraw entry;
    // The fragments' calls the shots in flight will make, by passes from now.
    int calls[PilotModel::MAX_DELAY + HORIZON + 2] = {};
    if (foresight) {
        CallsBeforeFirst(now, first, fragmentCalls, calls);
        for (int t = 1; t <= PROJECTION; ++t) {
            for (int k = 0; k < splitsAt[t].count; ++k) {
                if (committed.rocks[splitsAt[t].rocks[k]].size > SIZE_SMALL) {
                    calls[first - 1 + t - now] += 2 * FRAGMENT_CALLS;
                }
            }
        }
    }
    if (entering != nullptr && model.lock.saucerEntryAhead(entering->passes, calls,
                                                           entering->reload, model.score, entry)) {
        entryFrame = now + entering->passes;
    }
    for (int i = 0; i < committed.rockCount; ++i) {
        choice.claimed += static_cast<int>((claimed >> i) & 1);
    }
    std::sort(slotFree, slotFree + SHOT_SLOTS);
    const int firstFree = slotFree[0];

    // The rocks' and the saucer's courses from the frame before `first` on.
    layout.base = first - 1;
    layout.count = committed.rockCount;
    layout.spreadShift = weights.spreadShift;
    for (int r = 0; r < committed.rockCount; ++r) {
        const RockState& rock = committed.rocks[r];
        layout.value[r] = RockHitValue(rock.size);
        layout.spread[r] = rock.spread;
        layout.born[r] = std::max(0, rock.bornFrame - layout.base);
        layout.margin[r] = rock.margin;
        layout.usable[r] = rock.alive && ((claimed >> r) & 1) == 0;
        layout.blocks[r] = rock.alive && !layout.usable[r];
        Body b = rock.body;
        for (int i = 0; i < HORIZON; ++i) {
            layout.x[i][r] = b.x;
            layout.y[i][r] = b.y;
            b.x += b.vx;
            b.y += b.vy;
            b.x = b.x >= FIELD_X ? b.x - FIELD_X : b.x < 0 ? b.x + FIELD_X : b.x;
            b.y = b.y >= FIELD_Y ? b.y - FIELD_Y : b.y < 0 ? b.y + FIELD_Y : b.y;
        }
    }
    layout.marked = 0;
    {
        const SaucerState& s = committed.saucer;
        layout.saucerValue = s.small ? HIT_SMALL_SAUCER : HIT_LARGE_SAUCER;
        layout.saucerBonus = s.small ? BONUS_SMALL_SAUCER : BONUS_LARGE_SAUCER;
        Body b = s.body;
        bool present = s.present && !saucerClaimed;
        for (int i = 0; i < HORIZON; ++i) {
            layout.saucer[i] = present;
            layout.sx[i] = b.x;
            layout.sy[i] = b.y;
            b.x += b.vx;
            b.y = Wrap(b.y + b.vy, FIELD_Y);
            present = present && b.x >= 0 && b.x < FIELD_X;
        }
    }
    const bool saucerSmall = entryFrame >= 0 ? entry.small : committed.saucer.small;
    if (entryFrame >= 0) {
        // Drawn first after its first move from its edge; its height is known but for the
        // slot's old low bits, and it flies level until its first steering step.
        layout.saucerValue = entry.small ? HIT_SMALL_SAUCER : HIT_LARGE_SAUCER;
        layout.saucerBonus = entry.small ? BONUS_SMALL_SAUCER : BONUS_LARGE_SAUCER;
        const int vx = entry.left ? SAUCER_SPEED : -SAUCER_SPEED;
        int x = (entry.left ? 0 : FIELD_X - 1) + vx;
        const int y = (entry.yHigh << HIGH_BYTE_SHIFT) | entry.yLowTop | SAUCER_LOW_MIDDLE;
        const int counter = model.lock.counter();
        bool level = true;
        for (int i = 0; i < HORIZON; ++i) {
            const int f = layout.base + i;
            layout.saucer[i] = false;
            layout.sx[i] = x;
            layout.sy[i] = y;
            if (f < entryFrame) {
                continue;
            }
            level = level && (f == entryFrame || (counter + f - now) % STEERING_PERIOD != 0);
            layout.saucer[i] = level && x >= 0 && x < FIELD_X;
            x += vx;
        }
        // A shot in flight that meets it takes it.
        for (const ShotState& shot : committed.shots) {
            if (!shot.used) {
                continue;
            }
            Body b = shot.body;
            for (int t = 1; t <= shot.framesLeft && t < HORIZON; ++t) {
                b = Advance(b, 1);
                if (layout.saucer[t] &&
                    Hits(b.x, b.y, layout.sx[t], layout.sy[t], layout.saucerValue)) {
                    saucerClaimed = true;
                    layout.saucerClaimFrame = layout.base + t;
                    ShotClaim& c = choice.claims[&shot - committed.shots];
                    c.targetId = TARGET_SAUCER;
                    c.hitFrame = layout.base + t;
                    c.hitX = b.x;
                    c.hitY = b.y;
                    break;
                }
            }
        }
        if (saucerClaimed) {
            std::fill(layout.saucer, layout.saucer + HORIZON, false);
        }
    }

    {
        ShipState coast = committed.ship;
        for (int i = 0; i < HORIZON; ++i) {
            layout.ship[i] = coast;
            if (((layout.base + i + 1) & 1) == committed.thrustParity) {
                StepShipVelocity(coast, false);
            }
            coast.x = Wrap(coast.x + Asr(coast.vx, 8), FIELD_X);
            coast.y = Wrap(coast.y + Asr(coast.vy, 8), FIELD_Y);
        }
    }

    layout.enemyCount = 0;
    for (const ShotState& e : committed.enemyShots) {
        if (!e.used) {
            continue;
        }
        const int j = layout.enemyCount++;
        layout.enemyLast[j] = layout.base + e.framesLeft;
        layout.enemyFirst[j] = layout.base;
        Body b = e.body;
        for (int i = 0; i < HORIZON; ++i) {
            layout.ex[i][j] = b.x;
            layout.ey[i][j] = b.y;
            b = Advance(b, 1);
        }
    }

    // The small saucer's next shot, aimed at where the ship will be coasting when it fires:
    // a threat before it shows.
    if (foresight && committed.saucer.present && committed.saucer.small &&
        layout.enemyCount < ENEMY_SHOT_SLOTS) {
        int value = 0, saucerVy = 0;
        const int passes =
            model.lock.nextSaucerShot(HORIZON - 1 - (first - now), calls, value, saucerVy);
        const int born = now + passes;
        const int i0 = born - layout.base;  // its first move, in the pass it is fired
        if (passes > 0 && i0 >= 1 && i0 < HORIZON && layout.saucer[i0 - 1]) {
            const ShipState& aimed = layout.ship[i0 - 1];
            const int sx = layout.sx[i0 - 1];
            const int sy = layout.sy[i0 - 1];
            const int svx = committed.saucer.body.vx;
            const int direction = SmallSaucerAim(aimed.x - sx, aimed.y - sy, svx, saucerVy,
                                                 model.lock.smallFiresAtOnce() != 0) +
                                  RandomAimError(value, model.score);
            const ShotStart start = FireFrom(sx, sy, svx, saucerVy, direction & (DIRECTIONS - 1));
            const int j = layout.enemyCount++;
            layout.enemyFirst[j] = born;
            layout.enemyLast[j] = born + SHOT_LIFE_MIN - 1;
            Body b{start.x, start.y, start.vx, start.vy};
            for (int i = 0; i < HORIZON; ++i) {
                if (i >= i0) {
                    b = Advance(b, 1);
                }
                layout.ex[i][j] = b.x;
                layout.ey[i][j] = b.y;
            }
            if (choice.threatFrame < 0) {
                const int hit = ShipHitFrame(layout, committed.ship, committed.thrustParity,
                                             nullptr, 0, std::min(HORIZON - 1, PROJECTION));
                if (hit != NO_HIT) {
                    choice.threatFrame = hit;
                    threatRock = HIT_BY_ENEMY_SHOT;
                    const ShipState& hitShip =
                        layout.ship[std::min(hit - layout.base, HORIZON - 1)];
                    choice.threatX = hitShip.x;
                    choice.threatY = hitShip.y;
                }
            }
        }
    }

    const ShipState& ship = committed.ship;
    // A shot's life by the frame it leaves in.
    auto life = [&committed](int fireFrame) { return committed.shotLifeAt(fireFrame); };
    const bool fireHeld = committed.previousFire;
    auto costOf = [&](const ShotResult& r) {
        int cost = r.hitFrame - now + (r.hitFrame - r.fireFrame) * weights.flightPercent / 100;
        if (r.target == -1) {
            cost -= saucerSmall ? weights.saucerSmall : weights.saucerLarge;
        } else {
            cost -= weights.sizeBonus[committed.rocks[r.target].size];
            if (r.target == threatRock && r.hitFrame <= choice.threatFrame) {
                cost -= weights.threat;
            }
        }
        if (threatRock == HIT_BY_SAUCER && r.target == -1 && r.hitFrame <= choice.threatFrame) {
            cost -= weights.threat;
        }
        return cost;
    };
    // A shot that would split a rock before the fragments a shot in flight is going for are
    // made: it would change them.
    auto upsets = [&](const ShotResult& r) {
        return r.target >= 0 && r.hitFrame <= protectedFrame &&
               committed.rocks[r.target].size > SIZE_SMALL;
    };

    // The most any target takes off a shot's cost: a shot whose hit comes too late to beat a
    // cost even with it need not be followed any further.
    const int threatBonus = std::max(weights.threat, 0);
    int maxBonus = 0;
    if ((committed.saucer.present || entryFrame >= 0) && !saucerClaimed) {
        maxBonus = std::max(maxBonus, (saucerSmall ? weights.saucerSmall : weights.saucerLarge) +
                                          (threatRock == HIT_BY_SAUCER ? threatBonus : 0));
    }
    for (int r = 0; r < committed.rockCount; ++r) {
        maxBonus = std::max(maxBonus, weights.sizeBonus[committed.rocks[r].size] +
                                          (r == threatRock ? threatBonus : 0));
    }
    auto lastUsefulHit = [&](int bound, int fireFrame) {
        return bound == NO_HIT ? NO_HIT
                               : LastHitBelow(bound + maxBonus, now, fireFrame,
                                              weights.flightPercent, life(fireFrame));
    };

    // Every turn that brings a shot onto a target, with the frame it hits.
    struct Candidate {
        int cost = 0;
        int k = 0;
        int sign = 0;
        int direction = 0;
        ShotResult r;
    };
    Candidate candidates[2 * MAX_TURN_FRAMES + 2];
    int candidateCount = 0;
    const int lookahead = std::min(weights.lookaheadTargets, MAX_LOOKAHEAD_TARGETS);
    // Only the cheapest candidate of each of the `lookahead` cheapest targets is weighed
    // below: once that many targets have one, a candidate that cannot cost less than the
    // dearest of them sorts after it and is left out (a later one only lowers that cost).
    // A shot that waits for its target needs to know that nothing else is hit.
    const bool boundCandidates = weights.waitFrames < 2 && lookahead > 0;
    int targetCost[MAX_ROCKS + 1];  // the cheapest candidate's cost by target + 1
    std::fill(targetCost, targetCost + MAX_ROCKS + 1, NO_HIT);
    int candidateBound = NO_HIT;
    for (int k = 0; k <= MAX_TURN_FRAMES; ++k) {
        for (int sign = -1; sign <= 1; sign += 2) {
            if (k == 0 && sign > 0) {
                continue;
            }
            int fireFrame = std::max(k == 0 ? first : first + k - 1, firstFree);
            if (fireFrame == first && fireHeld) {
                ++fireFrame;
            }
            const int direction = ship.direction + sign * ROTATION_STEP * k;
            const int reversal =
                k > 0 && lastSign_ != 0 && sign != lastSign_ ? weights.reversal : 0;
            const int lastHit = lastUsefulHit(
                candidateBound == NO_HIT ? NO_HIT : candidateBound - reversal, fireFrame);
            // Where nothing is hit at once, the target may still move into the line.
            ShotResult r =
                Evaluate(layout, ship, direction, fireFrame, life(fireFrame), NO_TARGET, lastHit);
            for (int wait = 2; r.target == NO_TARGET && wait <= weights.waitFrames; wait += 2) {
                r = Evaluate(layout, ship, direction, fireFrame + wait, life(fireFrame + wait));
            }
            if (r.target == NO_TARGET || upsets(r)) {
                continue;
            }
            const int cost = costOf(r) + reversal;
            candidates[candidateCount++] = Candidate{cost, k, k == 0 ? 0 : sign, direction, r};
            int& known = targetCost[r.target + 1];
            if (boundCandidates && cost < known) {
                known = cost;
                int costs[MAX_ROCKS + 1];
                int n = 0;
                for (const int c : targetCost) {
                    if (c != NO_HIT) {
                        costs[n++] = c;
                    }
                }
                if (n >= lookahead) {
                    std::nth_element(costs, costs + lookahead - 1, costs + n);
                    candidateBound = costs[lookahead - 1];
                }
            }
        }
    }
    // Stable: of equal costs the shorter turn, and the right turn, come first.
    std::stable_sort(candidates, candidates + candidateCount,
                     [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });

    // The best turn for each of the nearest targets, weighed with the best shot that can
    // follow it from where that turn leaves the nose: a target that leaves the ship facing
    // the next one comes first.
    int bestCost = NO_HIT;
    int bestSign = 0;
    int bestK = 0;
    ShotResult best;
    int looked[MAX_LOOKAHEAD_TARGETS];
    int lookedCount = 0;
    int bestFollowSign = 0;  // the turn the best follow-up starts with; 0 straight on
    int evaluations = 0;
    for (int c = 0; c < candidateCount && lookedCount < lookahead; ++c) {
        const Candidate& a = candidates[c];
        if (std::find(looked, looked + lookedCount, a.r.target) != looked + lookedCount) {
            continue;
        }
        looked[lookedCount++] = a.r.target;
        int follow = weights.noFollowCost;
        int followSign = 0;
        // The follow-up needs a second slot: one free already, or the first shot's own.
        const int slotNext = std::min(slotFree[1], a.r.hitFrame + 1);
        const int fa = a.r.fireFrame;
        for (int k2 = 0; k2 <= MAX_TURN_FRAMES && lookahead > 1; ++k2) {
            // Fire needs a release between presses: the next shot two frames on at the soonest.
            const int f2 = std::max(fa + std::max(k2, 2), slotNext);
            if (f2 - now - FOLLOW_BONUS_BOUND >= follow || evaluations >= MAX_FOLLOW_EVALUATIONS) {
                break;
            }
            for (int sign = -1; sign <= 1; sign += 2) {
                if (k2 == 0 && sign > 0) {
                    continue;
                }
                ++evaluations;
                const ShotResult r2 =
                    Evaluate(layout, ship, a.direction + sign * ROTATION_STEP * k2, f2, life(f2),
                             a.r.target, lastUsefulHit(follow, f2));
                if (r2.target == NO_TARGET || upsets(r2)) {
                    continue;
                }
                const int cost2 = costOf(r2);
                if (cost2 < follow) {
                    follow = cost2;
                    followSign = k2 == 0 ? 0 : sign;
                }
            }
        }
        const int total = a.cost + follow * weights.followPercent / 100;
        if (total < bestCost) {
            bestCost = total;
            bestSign = a.sign;
            bestK = a.k;
            best = a.r;
            bestFollowSign = followSign;
        }
    }

    // A threat that no shot removes in time: the cheapest turn-and-thrust that escapes.
    std::uint8_t escape[MAX_TURN_FRAMES + 40] = {};
    bool escaping = false;
    const bool shotSaves = choice.threatFrame >= 0 && best.target != NO_TARGET &&
                           best.hitFrame < choice.threatFrame &&
                           ((best.target == -1 && threatRock == HIT_BY_SAUCER) ||
                            (best.target >= 0 && best.target == threatRock));
    if (choice.threatFrame >= 0 && !shotSaves &&
        choice.threatFrame - first <= weights.dodgeHorizon) {
        int bestEscape = NO_HIT;
        for (const int turn : ESCAPE_TURNS) {
            for (int sign = -1; sign <= 1; sign += 2) {
                if (turn == 0 && sign > 0) {
                    continue;
                }
                for (const int thrust : ESCAPE_THRUSTS) {
                    if (turn + thrust >= bestEscape) {
                        continue;
                    }
                    std::uint8_t plan[MAX_TURN_FRAMES + 40] = {};
                    for (int t = 0; t < turn; ++t) {
                        plan[t] = sign > 0 ? keys::LEFT : keys::RIGHT;
                    }
                    for (int t = turn; t < turn + thrust; ++t) {
                        plan[t] = keys::THRUST;
                    }
                    const int hit =
                        ShipHitFrame(layout, ship, committed.thrustParity, plan, turn + thrust,
                                     choice.threatFrame - layout.base + weights.dodgeMargin);
                    if (hit == NO_HIT) {
                        bestEscape = turn + thrust;
                        std::copy(plan, plan + turn + thrust, escape);
                        escaping = true;
                        choice.dodgeTurn = turn;
                        choice.dodgeSign = turn == 0 ? 0 : sign;
                        choice.dodgeThrust = thrust;
                    }
                }
            }
        }
    }

    // The turn onto the planned shot, before an escape takes the keys.
    const int planTurnFrames = bestK;
    const int planTurnSign = bestSign;
    std::uint8_t keysOut = 0;
    if (escaping) {
        keysOut = escape[0];
        bestSign = (escape[0] & keys::LEFT) != 0 ? 1 : (escape[0] & keys::RIGHT) != 0 ? -1 : 0;
        bestK = bestSign != 0 ? 1 : 0;
    } else if (bestK > 0) {
        keysOut |= bestSign > 0 ? keys::LEFT : keys::RIGHT;
    } else if (bestFollowSign != 0) {
        // The shot leaves now: the nose may already start towards the next target.
        keysOut |= bestFollowSign > 0 ? keys::LEFT : keys::RIGHT;
    }
    lastSign_ = bestK > 0 ? bestSign : lastSign_;

    // Fire in `first` when a slot is free, the press rule allows it and the shot hits.
    int turnNow = bestK > 0                          ? bestSign * ROTATION_STEP
                  : !escaping && bestFollowSign != 0 ? bestFollowSign * ROTATION_STEP
                                                     : 0;
    bool fires = false;
    if (firstFree <= first && !fireHeld) {
        ShotResult r = Evaluate(layout, ship, ship.direction + turnNow, first, life(first));
        if (bestK == 0 && turnNow != 0 && r.target != best.target) {
            // Turning early would lose the shot: it leaves straight, and the turn waits.
            turnNow = 0;
            keysOut &= static_cast<std::uint8_t>(~(keys::LEFT | keys::RIGHT));
            r = Evaluate(layout, ship, ship.direction, first, life(first));
        }
        if (r.target != NO_TARGET && !upsets(r) &&
            (r.hitFrame - first <= weights.opportunity || r.target == best.target ||
             (bestK <= 1 && r.hitFrame == best.hitFrame))) {
            fires = true;
            choice.fireFrame = first;
            choice.hitFrame = r.hitFrame;
            choice.targetId = r.target == -1 ? TARGET_SAUCER : committed.rocks[r.target].id;
            choice.direction = (ship.direction + turnNow) & (DIRECTIONS - 1);
            HitPoint(layout, r, choice.hitX, choice.hitY);
        }
    }
    if (fires) {
        keysOut |= keys::FIRE;
    } else if (best.target != NO_TARGET) {
        choice.hitFrame = best.hitFrame;
        choice.targetId = best.target == -1 ? TARGET_SAUCER : committed.rocks[best.target].id;
        choice.fireFrame = best.fireFrame;
        choice.direction =
            (ship.direction + planTurnSign * ROTATION_STEP * planTurnFrames) & (DIRECTIONS - 1);
        choice.turnFrames = planTurnFrames;
        choice.turnSign = planTurnSign;
        HitPoint(layout, best, choice.hitX, choice.hitY);
    }
    if (fires || best.target != NO_TARGET) {
        choice.errand = Errand::AIM;
    }

    // Shorter flights: with nothing on course for it, the ship closes in on the middle of the
    // rocks while its nose is on a target; a shot leaves before the thrust of its frame, so it
    // stays exact.
    if (weights.approachSpeed > 0 && !escaping && choice.threatFrame < 0 && bestK == 0 &&
        best.target >= 0 && committed.rockCount > 0) {
        long dx = 0, dy = 0;
        for (int r = 0; r < committed.rockCount; ++r) {
            dx += WrapDelta(committed.rocks[r].body.x, ship.x, FIELD_X);
            dy += WrapDelta(committed.rocks[r].body.y, ship.y, FIELD_Y);
        }
        dx /= committed.rockCount;
        dy /= committed.rockCount;
        const long along = (static_cast<long>(Cosine(ship.direction)) * ship.vx +
                            static_cast<long>(Sine(ship.direction)) * ship.vy) /
                           COSINE_ONE;
        const long ahead = (Cosine(ship.direction) * dx + Sine(ship.direction) * dy) / COSINE_ONE;
        if (ahead > weights.approachDistance && along < weights.approachSpeed) {
            keysOut |= keys::THRUST;
        }
    }

    // Nothing to aim at and nothing coming (mostly the pause between two waves, and after an
    // escape or a jump): the ship makes its way home.
    // With rocks left that no shot reaches yet, it goes after them instead.
    if (!escaping && !fires && best.target == NO_TARGET && choice.threatFrame < 0) {
        const int chase = weights.chaseSpeed > 0
                              ? ChaseKeys(layout, ship, 1, weights, choice.goalX, choice.goalY)
                              : -1;
        if (chase >= 0) {
            keysOut = static_cast<std::uint8_t>(chase);
            choice.errand = Errand::CHASE;
        } else if (weights.homeRadius > 0) {
            keysOut = HomeKeys(ship, weights);
            choice.errand = Errand::HOME;
            choice.goalX = weights.homeX;
            choice.goalY = weights.homeY;
        }
    }
    // Thrust that is not an escape must leave a course that coasts clear: a shot or a rock
    // that would pass the ship at rest may meet it on its way.
    if (!escaping && (keysOut & keys::THRUST) != 0) {
        const std::uint8_t plan[1] = {keysOut};
        if (ShipHitFrame(layout, ship, committed.thrustParity, plan, 1, SAFE_COAST) != NO_HIT) {
            keysOut &= static_cast<std::uint8_t>(~keys::THRUST);
        }
    }

    // The last resort: the ship is hit in `first` unless it leaves.
    if (choice.threatFrame >= 0 && choice.threatFrame <= first && !escaping) {
        // A shot that meets the threat in the very frame it reaches the ship comes too late
        // where the rock's position is a unit off, and a rock that splits there leaves its
        // fragments on the ship.
        const bool savedByShot =
            fires && choice.hitFrame < choice.threatFrame &&
            ((choice.targetId == TARGET_SAUCER && threatRock == HIT_BY_SAUCER) ||
             (threatRock >= 0 && choice.targetId == committed.rocks[threatRock].id));
        if (!savedByShot && JumpMayBeTaken(model, committed, first, fragmentCalls, weights)) {
            keysOut = keys::HYPERSPACE;
        }
        choice.answer = savedByShot ? Answer::SHOT : Answer::NONE;
    }
    DescribeThreat(committed, threatRock, shotSaves, escaping, first, weights, choice);
    if (keysOut == keys::HYPERSPACE) {
        choice.answer = Answer::JUMP;
    }
    choice.keys = keysOut;
    return choice;
}

}  // namespace pilot
