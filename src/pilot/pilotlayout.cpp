// The layout of the courses and the plan's questions of it.
#include "pilotlayout.h"

#include <algorithm>

#include "pilotmotion.h"

namespace pilot {
namespace plan {

namespace {

const int MARK_CHUNK = 8;  // frames marked at a time, as the shots reach them
const std::uint64_t SAUCER_CELL_BIT = std::uint64_t{1} << 63;
static_assert(MAX_ASTEROIDS < 63, "the saucer's cell bit is above the asteroids'");
const int SAUCER_LOW_MIDDLE = 16;  // the middle of the Y low byte's bits the slot keeps
const int STEERING_PERIOD = rules::SAUCER_TURN_MASK + 1;  // it steers at counter & 127 = 0
// A saucer shot's place is its last drawn screen unit, and its velocity a bound from its steps:
// late in a long flight the ship's course may clip it by a few internal units either way. Its
// hit box on the ship is taken a screen unit wider (the test counts half units).
const int SAUCER_SHOT_MARGIN = 4;

// Marks the cells from `low` to `high` (internal units, clipped to the field: the hit test
// does not reach across the edges) as covered by `bit`.
void MarkCells(std::uint64_t* cells, int low, int high, int period, std::uint64_t bit) {
    const int from = std::max(low, 0) >> CELL_SHIFT;
    const int to = std::min(high, period - 1) >> CELL_SHIFT;
    for (int c = from; c <= to; ++c) {
        cells[c] |= bit;
    }
}

// The reach of every asteroid and the cells it covers in the frames from `layout.marked` to
// `end`: rules::Hits(.., t) needs both distances at most 2 t + 1. The saucer's cells carry a
// bit of their own, so a shot's frame far from everything costs one look.
void MarkReach(Layout& layout, int end) {
    for (int i = layout.marked; i < end; ++i) {
        Layout::Frame& frame = layout.frames[i];
        std::fill(frame.columnAsteroids, frame.columnAsteroids + CELL_COLUMNS, 0);
        std::fill(frame.rowAsteroids, frame.rowAsteroids + CELL_ROWS, 0);
        for (int r = 0; r < layout.count; ++r) {
            // An asteroid still to come covers nothing before it is drawn.
            const int reach = layout.value[r] - layout.margin[r] -
                              ((layout.spread[r] * (i + 1)) >> layout.spreadShift);
            const bool inTheWay = layout.blocks[r] && layout.base + i < layout.claimFrame[r];
            if (!(layout.usable[r] || inTheWay) || reach <= 0 || i < layout.born[r]) {
                frame.reach[r] = 0;
                continue;
            }
            frame.reach[r] = reach;
            const std::uint64_t bit = std::uint64_t{1} << r;
            const int half = 2 * reach + 1;
            MarkCells(frame.columnAsteroids, frame.x[r] - half, frame.x[r] + half, rules::FIELD_X,
                      bit);
            MarkCells(frame.rowAsteroids, frame.y[r] - half, frame.y[r] + half, rules::FIELD_Y,
                      bit);
        }
        if (layout.saucer[i]) {
            const int half = 2 * layout.saucerValue + 1;
            MarkCells(frame.columnAsteroids, layout.sx[i] - half, layout.sx[i] + half,
                      rules::FIELD_X, SAUCER_CELL_BIT);
            MarkCells(frame.rowAsteroids, layout.sy[i] - half, layout.sy[i] + half, rules::FIELD_Y,
                      SAUCER_CELL_BIT);
        }
    }
    layout.marked = std::max(layout.marked, end);
}

}  // namespace

void LayAsteroids(Layout& layout, const World& world, std::uint64_t claimed, int base,
                  int spreadShift) {
    layout.base = base;
    layout.count = world.asteroidCount;
    layout.spreadShift = spreadShift;
    for (int r = 0; r < world.asteroidCount; ++r) {
        const AsteroidState& asteroid = world.asteroids[r];
        layout.value[r] = rules::AsteroidHitValue(asteroid.size);
        layout.spread[r] = asteroid.spread;
        layout.born[r] = std::max(0, asteroid.bornFrame - layout.base);
        layout.margin[r] = asteroid.margin;
        layout.usable[r] = asteroid.alive && ((claimed >> r) & 1) == 0;
        layout.blocks[r] = asteroid.alive && !layout.usable[r];
        Body b = asteroid.body;
        for (int i = 0; i < HORIZON; ++i) {
            layout.frames[i].x[r] = b.x;
            layout.frames[i].y[r] = b.y;
            b.x += b.vx;
            b.y += b.vy;
            b.x = b.x >= rules::FIELD_X ? b.x - rules::FIELD_X
                  : b.x < 0             ? b.x + rules::FIELD_X
                                        : b.x;
            b.y = b.y >= rules::FIELD_Y ? b.y - rules::FIELD_Y
                  : b.y < 0             ? b.y + rules::FIELD_Y
                                        : b.y;
        }
    }
    layout.marked = 0;
}

void LaySaucer(Layout& layout, const SaucerState& saucer, bool claimed) {
    layout.saucerValue = saucer.small ? rules::HIT_SMALL_SAUCER : rules::HIT_LARGE_SAUCER;
    layout.saucerBonus = saucer.small ? rules::BONUS_SMALL_SAUCER : rules::BONUS_LARGE_SAUCER;
    Body b = saucer.body;
    bool present = saucer.present && !claimed;
    for (int i = 0; i < HORIZON; ++i) {
        layout.saucer[i] = present;
        layout.sx[i] = b.x;
        layout.sy[i] = b.y;
        b.x += b.vx;
        b.y = rules::Wrap(b.y + b.vy, rules::FIELD_Y);
        present = present && b.x >= 0 && b.x < rules::FIELD_X;
    }
}

void LayEnteringSaucer(Layout& layout, const rules::SaucerEntryDraw& entry, int entryFrame,
                       int counter, int now) {
    // Drawn first after its first move from its edge; its height is known but for the
    // slot's old low bits, and it flies level until its first steering step.
    layout.saucerValue = entry.small ? rules::HIT_SMALL_SAUCER : rules::HIT_LARGE_SAUCER;
    layout.saucerBonus = entry.small ? rules::BONUS_SMALL_SAUCER : rules::BONUS_LARGE_SAUCER;
    const int vx = entry.left ? rules::SAUCER_SPEED : -rules::SAUCER_SPEED;
    int x = (entry.left ? 0 : rules::FIELD_X - 1) + vx;
    const int y = (entry.yHigh << rules::BYTE_SHIFT) | entry.yLowTop | SAUCER_LOW_MIDDLE;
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
        layout.saucer[i] = level && x >= 0 && x < rules::FIELD_X;
        x += vx;
    }
}

void LayShipCoasting(Layout& layout, const ShipState& ship, int thrustParity) {
    ShipState coast = ship;
    for (int i = 0; i < HORIZON; ++i) {
        layout.ship[i] = coast;
        MoveShipOneFrame(coast, 0, ((layout.base + i + 1) & 1) == thrustParity);
    }
}

void LaySaucerShots(Layout& layout, const ShotState (&shots)[TRACKED_SAUCER_SHOTS]) {
    layout.saucerShotCount = 0;
    for (const ShotState& e : shots) {
        if (!e.used) {
            continue;
        }
        const int j = layout.saucerShotCount++;
        layout.saucerShotLast[j] = layout.base + e.framesLeft;
        layout.saucerShotFirst[j] = layout.base;
        Body b = e.body;
        for (int i = 0; i < HORIZON; ++i) {
            layout.ex[i][j] = b.x;
            layout.ey[i][j] = b.y;
            b = Advance(b, 1);
        }
    }
}

ShotResult Evaluate(Layout& layout, const ShipState& ship, int direction, int fireFrame, int life,
                    int skip, int lastHit) {
    ShotResult result;
    result.fireFrame = fireFrame;
    if (lastHit < fireFrame + life) {
        life = std::max(lastHit - fireFrame + 1, 0);
    }
    // The shot starts from where the ship was in the frame before it leaves, with the
    // velocity it had then: the ship coasts, slowed by friction, until then.
    const int before = std::min(fireFrame - 1 - layout.base, HORIZON - 1);
    const ShipState& at = before >= 0 ? layout.ship[before] : ship;
    const rules::Shot start =
        rules::ShotFrom(at.x, at.y, rules::HighByte(at.vx), rules::HighByte(at.vy),
                        direction & (rules::DIRECTIONS - 1));
    // skip: an asteroid's index, -1 the saucer, or below that nothing.
    const std::uint64_t keep = skip >= 0    ? ~(std::uint64_t{1} << skip)
                               : skip == -1 ? ~SAUCER_CELL_BIT
                                            : ~std::uint64_t{0};
    const int first = fireFrame - layout.base;  // layout index of the shot's first move
    const int frames = std::min(life, HORIZON - first);
    int x = start.x;
    int y = start.y;
    for (int t = 0; t < frames;) {
        if (layout.marked <= first + t) {
            MarkReach(layout, std::min(first + t + MARK_CHUNK, HORIZON));
        }
        const int stop = std::min(frames, layout.marked - first);
        const Layout::Frame* frame = layout.frames + first + t;
        for (; t < stop; ++t, ++frame) {
            x += start.vx;
            y += start.vy;
            if (static_cast<unsigned>(x) >= static_cast<unsigned>(rules::FIELD_X)) {
                x += x < 0 ? rules::FIELD_X : -rules::FIELD_X;
            }
            if (static_cast<unsigned>(y) >= static_cast<unsigned>(rules::FIELD_Y)) {
                y += y < 0 ? rules::FIELD_Y : -rules::FIELD_Y;
            }
            // An asteroid not known exactly counts as hit where the middle of the courses it may
            // have meets the shot: its reach shrinks with the spread of its position.
            std::uint64_t near = frame->columnAsteroids[x >> CELL_SHIFT] &
                                 frame->rowAsteroids[y >> CELL_SHIFT] & keep;
            if (near == 0) {
                continue;
            }
            if ((near & SAUCER_CELL_BIT) != 0) {
                const int i = first + t;
                if (rules::Hits(x, y, layout.sx[i], layout.sy[i], layout.saucerValue)) {
                    result.target = -1;
                    result.hitFrame = fireFrame + t;
                    return result;
                }
                near &= ~SAUCER_CELL_BIT;
            }
            while (near != 0) {
                const int r = rules::LowestSetBit(near);
                near &= near - 1;
                if (rules::Hits(x, y, frame->x[r], frame->y[r], frame->reach[r])) {
                    if (!layout.usable[r]) {
                        return result;  // lost on an asteroid already taken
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

int ShipHitFrame(const Layout& layout, ShipState ship, int thrustParity, const std::uint8_t* plan,
                 int planLength, int frames) {
    for (int t = 0; t < frames && t + 1 < HORIZON; ++t) {
        const int f = layout.base + 1 + t;
        const int i = t + 1;
        MoveShipOneFrame(ship, t < planLength ? plan[t] : 0, (f & 1) == thrustParity);
        const Layout::Frame& frame = layout.frames[i];
        for (int r = 0; r < layout.count; ++r) {
            if (f < layout.claimFrame[r] && i >= layout.born[r] &&
                rules::Hits(ship.x, ship.y, frame.x[r], frame.y[r],
                            layout.value[r] + layout.margin[r] + rules::BONUS_SHIP)) {
                return f;
            }
        }
        if (layout.saucer[i] && f < layout.saucerClaimFrame &&
            rules::Hits(layout.sx[i], layout.sy[i], ship.x, ship.y,
                        rules::HIT_SHIP + layout.saucerBonus)) {
            return f;
        }
        for (int e = 0; e < layout.saucerShotCount; ++e) {
            if (f <= layout.saucerShotLast[e] && f >= layout.saucerShotFirst[e] &&
                rules::Hits(layout.ex[i][e], layout.ey[i][e], ship.x, ship.y,
                            rules::HIT_SHIP + SAUCER_SHOT_MARGIN)) {
                return f;
            }
        }
    }
    return NO_HIT;
}

void HitPoint(const Layout& layout, const ShotResult& r, int& x, int& y) {
    const int i = std::max(0, std::min(r.hitFrame - layout.base, HORIZON - 1));
    x = r.target == -1 ? layout.sx[i] : layout.frames[i].x[r.target];
    y = r.target == -1 ? layout.sy[i] : layout.frames[i].y[r.target];
}

}  // namespace plan
}  // namespace pilot
