// The pilot's view drawn over a frame, for views set up by hand: the numbers its words name
// the asteroids by stand beside them on the screen, and the next wave's frames to go are
// said once, away from the rows of the scores and the copyright line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pilotdraw.h"
#include "pilotview.h"
#include "rules/constants.h"

namespace {

using picture::Stroke;

const float SCREEN_UNIT = 8;         // internal units a screen unit
const float TEXT_ROWS_BOTTOM = 150;  // the copyright line lies below
const float TEXT_ROWS_TOP = 845;     // the ship icons and scores lie above
const float TOLERANCE = 0.01f;

struct Place {
    float x = 0, y = 0;
};

bool near(float a, float b) {
    return std::fabs(a - b) < TOLERANCE;
}

// Every place where `text` is written in `ink` among the strokes: the text written at the
// origin, moved there, is among them stroke for stroke.
std::vector<Place> placesOf(const std::string& text, picture::PilotInk ink,
                            const std::vector<Stroke>& strokes) {
    std::vector<Stroke> glyphs;
    picture::addPilotText(text, 0, 0, 16, ink, glyphs);
    std::vector<Place> places;
    if (glyphs.empty()) {
        return places;
    }
    const auto has = [&](const Stroke& g, float dx, float dy) {
        for (const Stroke& s : strokes) {
            if (s.pilot == ink && near(s.x0, g.x0 + dx) && near(s.y0, g.y0 + dy) &&
                near(s.x1, g.x1 + dx) && near(s.y1, g.y1 + dy)) {
                return true;
            }
        }
        return false;
    };
    for (const Stroke& s : strokes) {
        const float dx = s.x0 - glyphs[0].x0;
        const float dy = s.y0 - glyphs[0].y0;
        if (s.pilot != ink || !near(s.x1 - s.x0, glyphs[0].x1 - glyphs[0].x0) ||
            !near(s.y1 - s.y0, glyphs[0].y1 - glyphs[0].y0)) {
            continue;
        }
        bool all = true;
        for (const Stroke& g : glyphs) {
            all = all && has(g, dx, dy);
        }
        if (all) {
            places.push_back(Place{dx, dy});
        }
    }
    return places;
}

pilot::PilotView viewAt(int frame) {
    pilot::PilotView v;
    v.frame = frame;
    v.shipPresent = true;
    v.shipX = rules::FIELD_X / 2;
    v.shipY = rules::FIELD_Y / 2;
    v.planned = true;
    return v;
}

TEST(PilotDraw, TheNextWaveIsLabelledOnceAwayFromTheTextRows) {
    // Six asteroids entering together at the edges, the top and bottom ones under the scores
    // and beside the copyright line.
    pilot::PilotView v = viewAt(100);
    const int places[][2] = {{1000, rules::FIELD_Y - 1},
                             {4000, rules::FIELD_Y - 1},
                             {900, 0},
                             {5000, 0},
                             {0, 3000},
                             {8191, 2000}};
    int id = -10;
    for (const auto& p : places) {
        pilot::ViewWaveAsteroid w;
        w.id = id--;
        w.body.x = p[0];
        w.body.y = p[1];
        w.entryFrame = 228;
        v.wave.push_back(w);
    }
    std::vector<Stroke> strokes;
    picture::addPilotView(v, strokes);
    const std::vector<Place> labels = placesOf("128", picture::PILOT_WAVE, strokes);
    ASSERT_EQ(labels.size(), 1u) << "one number for one frame of entry";
    EXPECT_GE(labels[0].y, TEXT_ROWS_BOTTOM);
    EXPECT_LE(labels[0].y + 16, TEXT_ROWS_TOP);

    // Another frame of entry for one of them is a number of its own.
    v.wave[3].entryFrame = 260;
    strokes.clear();
    picture::addPilotView(v, strokes);
    EXPECT_EQ(placesOf("128", picture::PILOT_WAVE, strokes).size(), 1u);
    EXPECT_EQ(placesOf("160", picture::PILOT_WAVE, strokes).size(), 1u);
}

TEST(PilotDraw, TheAsteroidsTheWordsNameAreNumberedBesideThem) {
    pilot::PilotView v = viewAt(50);
    pilot::ViewAsteroid target;
    target.id = 17;
    target.size = rules::SIZE_LARGE;
    target.body.x = 6000;
    target.body.y = rules::FIELD_Y - 200;  // under the scores
    target.exact = true;
    pilot::ViewAsteroid threat = target;
    threat.id = 23;
    threat.body.x = 2000;
    threat.body.y = 1500;
    pilot::ViewAsteroid claimed = target;
    claimed.id = 31;
    claimed.body.x = 7900;  // at the right edge
    claimed.body.y = 3000;
    v.asteroids = {target, threat, claimed};

    v.plan.any = true;
    v.plan.targetId = target.id;
    v.plan.fireFrame = 60;
    v.plan.hitFrame = 80;
    v.plan.hitX = target.body.x - 300;
    v.plan.hitY = target.body.y;
    v.plan.targetSeen = true;
    v.plan.targetX = target.body.x;
    v.plan.targetY = target.body.y;

    v.threat.by = pilot::ThreatBy::ASTEROID;
    v.threat.asteroidId = threat.id;
    v.threat.frame = 90;
    v.threat.x = v.shipX;
    v.threat.y = v.shipY;
    v.threat.sourceSeen = true;
    v.threat.sourceX = threat.body.x;
    v.threat.sourceY = threat.body.y;

    pilot::ViewShot shot;
    shot.body.x = 7000;
    shot.body.y = 3000;
    shot.targetId = claimed.id;
    shot.hitFrame = 70;
    shot.hitX = 7800;
    shot.hitY = 3000;
    shot.targetSeen = true;
    shot.targetX = claimed.body.x;
    shot.targetY = claimed.body.y;
    v.shots.push_back(shot);

    std::vector<Stroke> strokes;
    picture::addPilotView(v, strokes);
    struct Named {
        const pilot::ViewAsteroid& asteroid;
        picture::PilotInk ink;
        std::string words;
    } const named[] = {
        {target, picture::PILOT_PLAN, pilot::PlanInWords(v)},
        {threat, picture::PILOT_THREAT, pilot::ThreatInWords(v)},
        {claimed, picture::PILOT_CLAIM, ""},
    };
    for (const Named& n : named) {
        const std::string number = std::to_string(n.asteroid.id);
        if (!n.words.empty()) {
            EXPECT_NE(n.words.find("asteroid " + number), std::string::npos) << n.words;
        }
        const std::vector<Place> at = placesOf(number, n.ink, strokes);
        ASSERT_EQ(at.size(), 1u) << number;
        const float x = static_cast<float>(n.asteroid.body.x) / SCREEN_UNIT;
        const float y = static_cast<float>(n.asteroid.body.y) / SCREEN_UNIT + 128;
        EXPECT_LT(std::hypot(at[0].x - x, at[0].y - y), 120) << number << " beside its asteroid";
        EXPECT_GE(at[0].x, 0) << number;
        EXPECT_LE(at[0].x + 16 * number.size(), picture::FIELD_WIDTH) << number;
        EXPECT_LE(at[0].y + 16, TEXT_ROWS_TOP) << number;
    }
}

}  // namespace
