// Steering the ship to a place: a velocity that carries it there, thrust only along its nose.
#include "pilotsteer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace pilot {
namespace plan {

namespace {

const int HOME_SLACK = 256;  // 8.8: a velocity this close to the wanted one will do
const int HOME_AIM = 4;      // direction units: near enough the nose to thrust
const int CHASE_LEAD = 32;   // frames ahead an asteroid out of reach is chased to

// The turn from `from` to `to` in direction units, the shorter way: positive is left.
int TurnBetween(int from, int to) {
    return ((to - from + rules::DIRECTIONS / 2) & (rules::DIRECTIONS - 1)) - rules::DIRECTIONS / 2;
}

// The direction byte nearest to the way from (0, 0) to (dx, dy).
int DirectionTowards(int dx, int dy) {
    int best = 0;
    long bestDot = LONG_MIN;
    for (int d = 0; d < rules::DIRECTIONS; ++d) {
        const long dot =
            static_cast<long>(rules::Cosine(d)) * dx + static_cast<long>(rules::Sine(d)) * dy;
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
        if (waitDirection < 0 || std::abs(diff) < rules::ROTATION_STEP) {
            return 0;
        }
        return diff > 0 ? rules::keys::LEFT : rules::keys::RIGHT;
    };
    const int dx = WrapDelta(goalX, ship.x, rules::FIELD_X);
    const int dy = WrapDelta(goalY, ship.y, rules::FIELD_Y);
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
        return rules::keys::THRUST;
    }
    return diff > 0 ? rules::keys::LEFT : rules::keys::RIGHT;
}

// The nearest asteroid that `wanted` accepts, as it will be `lead` frames on (clipped to the
// layout's frames); false where there is none.
template <typename Wanted>
bool NearestAsteroid(const Layout& layout, const ShipState& ship, int lead, Wanted wanted, int& gx,
                     int& gy) {
    const int at = std::max(0, std::min(lead, HORIZON - 1));
    long nearest = LONG_MAX;
    for (int r = 0; r < layout.count; ++r) {
        if (!wanted(r)) {
            continue;
        }
        const int dx = WrapDelta(layout.frames[at].x[r], ship.x, rules::FIELD_X);
        const int dy = WrapDelta(layout.frames[at].y[r], ship.y, rules::FIELD_Y);
        const long d2 = static_cast<long>(dx) * dx + static_cast<long>(dy) * dy;
        if (d2 < nearest) {
            nearest = d2;
            gx = layout.frames[at].x[r];
            gy = layout.frames[at].y[r];
        }
    }
    return nearest != LONG_MAX;
}

}  // namespace

std::uint8_t HomeKeys(const ShipState& ship, const PlanWeights& w) {
    return SteerKeys(ship, w.homeX, w.homeY, w.homeRadius, w.homeSpeed, w.waitDirection);
}

// Asteroids on the field that no shot can reach yet (mostly the last of a wave, drifting far
// off at about the same distance from the ship): the ship makes its way towards the nearest of
// them, where it will be in `CHASE_LEAD` frames, its nose on it, so that it comes into the
// shots' reach. With every asteroid taken by a shot in flight, the next targets are the fragments
// of those that split: the nose turns to the nearest of them while the shots fly, and the ship
// closes in only from farther off. -1 keys where there is neither.
int ChaseKeys(const Layout& layout, const ShipState& ship, int bornBy, const PlanWeights& w,
              int& goalX, int& goalY) {
    int gx = 0, gy = 0;
    int radius = w.chaseRadius;
    const bool outOfReach = NearestAsteroid(
        layout, ship, CHASE_LEAD,
        [&layout, bornBy](int r) { return layout.usable[r] && layout.born[r] <= bornBy; }, gx, gy);
    if (!outOfReach) {
        const bool splitting = NearestAsteroid(
            layout, ship, CHASE_LEAD,
            [&layout](int r) {
                return !layout.usable[r] && layout.claimFrame[r] != NO_HIT &&
                       layout.value[r] > rules::AsteroidHitValue(rules::SIZE_SMALL);
            },
            gx, gy);
        if (!splitting) {
            return -1;
        }
        radius = std::max(radius, w.fragmentRadius);
    }
    const int toward = DirectionTowards(WrapDelta(gx, ship.x, rules::FIELD_X),
                                        WrapDelta(gy, ship.y, rules::FIELD_Y));
    goalX = gx;
    goalY = gy;
    return SteerKeys(ship, gx, gy, radius, w.chaseSpeed, toward);
}

}  // namespace plan
}  // namespace pilot
