// Internal units to screen units, and each part of the view as a few lines.
#include "pilotdraw.h"

#include <algorithm>
#include <set>
#include <string>

#include "pilotworld.h"
#include "rules/constants.h"

namespace picture {

namespace {

const float UNIT = 8.0f;  // internal units a screen unit
const float VELOCITY_FRAMES = 16.0f;
const float RING_GAP = 4.0f;    // an asteroid's ring beyond its radius
const float CLAIM_GAP = 10.0f;  // a claimed target's ring beyond that
const float PLAN_GAP = 16.0f;
const float SHOT_RING = 5.0f;
const float HIT_RING = 6.0f;
const float THREAT_RING = 26.0f;
const float GOAL_RING = 20.0f;
const float GOAL_CROSS = 8.0f;
const float TEXT_HEIGHT = 16.0f;
const float LABEL_GAP = 4.0f;  // between a ring and its label
// Labels stay between the copyright line at the bottom of the screen and the ship icons and
// scores at its top, so they never cover them.
const float LABEL_BOTTOM = 160.0f;
const float LABEL_TOP = 830.0f;
const float LABEL_SIDE = 8.0f;
const float FIELD_MIDDLE_X = 512.0f;
const float FIELD_MIDDLE_Y = 512.0f;

struct Point {
    float x = 0, y = 0;
};

Point screen(int x, int y) {
    return Point{static_cast<float>(x) / UNIT,
                 static_cast<float>(y) / UNIT + static_cast<float>(rules::SCREEN_Y_OFFSET)};
}

float radiusOf(int size) {
    return size == rules::SIZE_SMALL ? 10.0f : size == rules::SIZE_MEDIUM ? 20.0f : 40.0f;
}

// From (ax, ay) to (bx, by) the short way across the edges: a line from each end, which are
// one where the way does not cross an edge.
void join(int ax, int ay, int bx, int by, PilotInk ink, std::vector<Stroke>& strokes) {
    const int dx = pilot::WrapDelta(bx, ax, rules::FIELD_X);
    const int dy = pilot::WrapDelta(by, ay, rules::FIELD_Y);
    const Point a = screen(ax, ay);
    const Point b = screen(bx, by);
    const float sx = static_cast<float>(dx) / UNIT;
    const float sy = static_cast<float>(dy) / UNIT;
    addPilotLine(a.x, a.y, a.x + sx, a.y + sy, ink, strokes);
    if (a.x + sx != b.x || a.y + sy != b.y) {
        addPilotLine(b.x - sx, b.y - sy, b.x, b.y, ink, strokes);
    }
}

float textWidth(const std::string& text) {
    return static_cast<float>(text.size()) * TEXT_HEIGHT;  // the font's advance is its height
}

// A label beside a ring of `radius` around p: on the side towards the middle of the screen,
// where a ring at an edge has room, and held within the rows that carry no text.
void label(const std::string& text, const Point& p, float radius, PilotInk ink,
           std::vector<Stroke>& strokes) {
    const float width = textWidth(text);
    const float reach = radius + LABEL_GAP;
    float x = p.x <= FIELD_MIDDLE_X ? p.x + reach : p.x - reach - width;
    float y = p.y <= FIELD_MIDDLE_Y ? p.y + reach : p.y - reach - TEXT_HEIGHT;
    x = std::min(std::max(x, LABEL_SIDE), static_cast<float>(FIELD_WIDTH) - LABEL_SIDE - width);
    y = std::min(std::max(y, LABEL_BOTTOM), LABEL_TOP - TEXT_HEIGHT);
    addPilotText(text, x, y, TEXT_HEIGHT, ink, strokes);
}

// The number the words call an asteroid by ("asteroid 17"), beside its ring on the screen.
void idLabel(int targetId, const Point& p, float radius, PilotInk ink,
             std::vector<Stroke>& strokes) {
    if (targetId > 0) {
        label(std::to_string(targetId), p, radius, ink, strokes);
    }
}

void cross(const Point& p, float half, PilotInk ink, std::vector<Stroke>& strokes) {
    addPilotLine(p.x - half, p.y - half, p.x + half, p.y + half, ink, strokes);
    addPilotLine(p.x - half, p.y + half, p.x + half, p.y - half, ink, strokes);
}

// The size of a target on the screen, for the ring around it.
float targetRadius(const pilot::PilotView& v, int targetId) {
    for (const pilot::ViewAsteroid& r : v.asteroids) {
        if (r.id == targetId) {
            return radiusOf(r.size);
        }
    }
    return radiusOf(rules::SIZE_MEDIUM);  // the saucer, about
}

void drawAsteroids(const pilot::PilotView& v, std::vector<Stroke>& strokes) {
    for (const pilot::ViewAsteroid& r : v.asteroids) {
        const Point p = screen(r.body.x, r.body.y);
        const PilotInk ink = r.exact ? PILOT_EXACT : PILOT_MEASURING;
        addPilotCircle(p.x, p.y, radiusOf(r.size) + RING_GAP, ink, !r.exact, strokes);
        addPilotLine(p.x, p.y, p.x + static_cast<float>(r.body.vx) * VELOCITY_FRAMES / UNIT,
                     p.y + static_cast<float>(r.body.vy) * VELOCITY_FRAMES / UNIT, ink, strokes);
    }
    // The frames to go once for the asteroids of the wave that enter together: a wave's
    // asteroids mostly share their frame, and one number says it.
    std::set<int> labelled;
    for (const pilot::ViewWaveAsteroid& w : v.wave) {
        const Point p = screen(w.body.x, w.body.y);
        const float radius = radiusOf(w.size);
        addPilotOutline(p.x, p.y, radius, PILOT_WAVE, strokes);
        const int toGo = w.entryFrame - v.frame;
        if (toGo > 0 && labelled.insert(w.entryFrame).second) {
            label(std::to_string(toGo), p, radius + RING_GAP, PILOT_WAVE, strokes);
        }
    }
}

void drawShots(const pilot::PilotView& v, std::vector<Stroke>& strokes) {
    for (const pilot::ViewShot& s : v.shots) {
        const Point p = screen(s.body.x, s.body.y);
        addPilotCircle(p.x, p.y, SHOT_RING, PILOT_CLAIM, s.leaving, strokes);
        if (s.targetId == pilot::TARGET_NONE) {
            continue;
        }
        join(s.body.x, s.body.y, s.hitX, s.hitY, PILOT_CLAIM, strokes);
        cross(screen(s.hitX, s.hitY), HIT_RING / 2, PILOT_CLAIM, strokes);
        if (s.targetSeen) {
            join(s.targetX, s.targetY, s.hitX, s.hitY, PILOT_CLAIM, strokes);
            const Point t = screen(s.targetX, s.targetY);
            const float ring = targetRadius(v, s.targetId) + CLAIM_GAP;
            addPilotCircle(t.x, t.y, ring, PILOT_CLAIM, false, strokes);
            idLabel(s.targetId, t, ring, PILOT_CLAIM, strokes);
        }
    }
}

void drawPlan(const pilot::PilotView& v, std::vector<Stroke>& strokes) {
    const pilot::ViewPlan& p = v.plan;
    if (!p.any) {
        return;
    }
    join(v.shipX, v.shipY, p.hitX, p.hitY, PILOT_PLAN, strokes);
    const Point hit = screen(p.hitX, p.hitY);
    addPilotCircle(hit.x, hit.y, HIT_RING, PILOT_PLAN, false, strokes);
    if (p.targetSeen) {
        const Point t = screen(p.targetX, p.targetY);
        const float ring = targetRadius(v, p.targetId) + PLAN_GAP;
        addPilotCircle(t.x, t.y, ring, PILOT_PLAN, true, strokes);
        idLabel(p.targetId, t, ring, PILOT_PLAN, strokes);
        return;
    }
    // An asteroid of the next wave, not on the screen yet: named where it will enter.
    for (const pilot::ViewWaveAsteroid& w : v.wave) {
        if (w.id == p.targetId) {
            idLabel(w.id, screen(w.body.x, w.body.y), radiusOf(w.size) + PLAN_GAP, PILOT_PLAN,
                    strokes);
        }
    }
}

void drawThreat(const pilot::PilotView& v, std::vector<Stroke>& strokes) {
    const pilot::ViewThreat& t = v.threat;
    if (t.by == pilot::ThreatBy::NOTHING) {
        return;
    }
    const Point at = screen(t.x, t.y);
    addPilotCircle(at.x, at.y, THREAT_RING, PILOT_THREAT, false, strokes);
    cross(at, THREAT_RING / 2, PILOT_THREAT, strokes);
    if (t.sourceSeen) {
        join(t.sourceX, t.sourceY, t.x, t.y, PILOT_THREAT, strokes);
        const Point s = screen(t.sourceX, t.sourceY);
        const int id = t.by == pilot::ThreatBy::ASTEROID ? t.asteroidId : pilot::TARGET_SAUCER;
        const float ring = targetRadius(v, id) + CLAIM_GAP;
        addPilotCircle(s.x, s.y, ring, PILOT_THREAT, true, strokes);
        idLabel(id, s, ring, PILOT_THREAT, strokes);
    }
}

void drawGoal(const pilot::PilotView& v, std::vector<Stroke>& strokes) {
    if (v.errand != pilot::Errand::HOME && v.errand != pilot::Errand::CHASE) {
        return;
    }
    const Point g = screen(v.goalX, v.goalY);
    cross(g, GOAL_CROSS, PILOT_GOAL, strokes);
    addPilotCircle(g.x, g.y, GOAL_RING, PILOT_GOAL, true, strokes);
    join(v.shipX, v.shipY, v.goalX, v.goalY, PILOT_GOAL, strokes);
}

}  // namespace

void addPilotView(const pilot::PilotView& view, std::vector<Stroke>& strokes) {
    if (view.frame < 0) {
        return;
    }
    drawAsteroids(view, strokes);
    drawShots(view, strokes);
    drawGoal(view, strokes);
    drawPlan(view, strokes);
    drawThreat(view, strokes);
}

}  // namespace picture
