// The pilot's view of a frame: what it knows and what it means to do after a turn, as plain
// data taken from its model and its plan's last choice, with a few words for each part.
// Pictures and pages draw it; the player itself never does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pilotmodel.h"
#include "pilotplan.h"
#include "rules/constants.h"

namespace pilot {

// Positions are internal units, at the view's frame unless said otherwise.
struct ViewAsteroid {
    int id = 0;
    int size = rules::SIZE_LARGE;
    Body body;
    bool exact = false;     // its motion known to the internal unit
    bool fromLock = false;  // its velocity the generator's word, not yet the screen's
    int spread = 0;         // internal units a frame its velocity may still be off
};

// An asteroid of the next wave, where and when it is first drawn.
struct ViewWaveAsteroid {
    int id = 0;
    int size = rules::SIZE_LARGE;
    Body body;  // in its entry frame
    int entryFrame = 0;
};

struct ViewShot {
    Body body;
    bool leaving = false;  // fired by keys sent already, not drawn yet: `body` is in the
                           // frame before the keys now sent act
    int targetId = TARGET_NONE;
    int hitFrame = -1;
    int hitX = 0, hitY = 0;
    bool targetSeen = false;  // the target is on the screen: an asteroid in view or the saucer
    int targetX = 0, targetY = 0;
};

struct ViewPlan {
    bool any = false;
    bool firesNow = false;  // the keys of this turn fire it
    int direction = 0;
    int fireFrame = -1;
    int targetId = TARGET_NONE;
    int hitFrame = -1;
    int hitX = 0, hitY = 0;
    int turnFrames = 0;
    int turnSign = 0;         // +1 left, -1 right
    bool targetSeen = false;  // as ViewShot's
    int targetX = 0, targetY = 0;
};

struct ViewThreat {
    ThreatBy by = ThreatBy::NOTHING;
    int asteroidId = TARGET_NONE;
    int frame = -1;           // of the collision, were nothing done
    int x = 0, y = 0;         // the ship's place then
    bool sourceSeen = false;  // the asteroid or the saucer on the screen, and where
    int sourceX = 0, sourceY = 0;
    Answer answer = Answer::NONE;
    int dodgeTurn = 0, dodgeSign = 0, dodgeThrust = 0;
};

struct PilotView {
    int frame = -1;        // the frame the model took in last; -1 before the first
    bool planned = false;  // the plan chose this turn's keys from this frame
    std::uint8_t keys = 0;
    bool shipPresent = false;
    int shipX = 0, shipY = 0;
    int direction = 0;
    bool directionKnown = false;
    bool saucerPresent = false;
    int saucerX = 0, saucerY = 0;
    bool locked = false;
    int lockedSince = -1;
    int guesses = 0;
    long callsCounted = 0;
    int drops = 0;
    std::vector<ViewAsteroid> asteroids;
    std::vector<ViewWaveAsteroid> wave;
    std::vector<ViewShot> shots;
    ViewPlan plan;
    ViewThreat threat;
    Errand errand = Errand::NONE;
    int goalX = 0, goalY = 0;
};

// The view after a turn: `choice` counts only where it was made from the model's frame.
PilotView BuildPilotView(const PilotModel& model, const PlanChoice& choice);

// A few words each, as a panel beside the field shows them.
std::string LockInWords(const PilotView& view);
std::string ShotsInWords(const PilotView& view);
std::string PlanInWords(const PilotView& view);
std::string ThreatInWords(const PilotView& view);
// "asteroid 17", "the saucer", "a fragment to come", "nothing".
std::string TargetName(int targetId);

}  // namespace pilot
