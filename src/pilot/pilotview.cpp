// The pilot's view: the model's knowledge at its frame, the plan's claims and intentions
// taken back from the frame before its keys act to the frame shown.
#include "pilotview.h"

#include <algorithm>
#include <cstdio>

#include "rules/constants.h"

namespace pilot {

using rules::SHOT_SLOTS;
namespace keys = rules::keys;

namespace {

// The values go in as long, so a format may hold up to three %ld and nothing else; those it
// doesn't use are ignored. Text beyond 159 characters is cut off.
std::string Format(const char* format, long a, long b = 0, long c = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// Position and velocity must both agree exactly, with no tolerance: two shots passing through one
// point on different courses are not the same body.
bool SameBody(const Body& a, const Body& b) {
    return a.x == b.x && a.y == b.y && a.vx == b.vx && a.vy == b.vy;
}

// Where a target is in the model's frame, if it is on the screen.
bool TargetPlace(const PilotModel& model, int targetId, int& x, int& y) {
    // The coordinates are written even when the saucer is absent, so a caller may use them only
    // when the result is true.
    if (targetId == TARGET_SAUCER) {
        x = model.saucerX.position(model.frame);
        y = model.saucerY.position(model.frame);
        return model.saucerPresent;
    }
    // An id that no tracked asteroid has, such as that of a fragment still to come, falls through
    // to false and leaves x and y untouched.
    for (const AsteroidTrack& r : model.asteroids) {
        if (r.id == targetId) {
            const Body b = r.at(model.frame);
            x = b.x;
            y = b.y;
            return true;
        }
    }
    return false;
}

// Zero frames give "no turn" whatever the sign. Otherwise a positive sign means left and anything
// else right: 3 frames with sign 1 read "turns 3 frames left".
std::string Turn(int frames, int sign) {
    return frames == 0 ? std::string("no turn")
                       : Format(frames == 1 ? "turns %ld frame" : "turns %ld frames", frames) +
                             (sign > 0 ? " left" : " right");
}

// Claims hold their bodies in the choice's base frame, which can lie ahead of the model's. Each
// flying claim is therefore matched with a shot the model has seen by carrying that shot forward
// to the base frame; on a match the view gets its place in the model's frame instead.
void AddShots(const PilotModel& model, const PlanChoice& choice, PilotView& view) {
    const int base = choice.baseFrame;
    const int known = std::min(static_cast<int>(model.ownShots.size()), SHOT_SLOTS);
    for (int slot = 0; slot < SHOT_SLOTS; ++slot) {
        const ShotClaim& c = choice.claims[slot];
        if (!c.flying) {
            continue;
        }
        ViewShot s;
        s.body = c.body;
        s.leaving = true;
        // The model's shots fill the slots from the top, as the game's do.
        const int j = SHOT_SLOTS - 1 - slot;
        // The first known shot belongs to the highest slot, the second to the one below. A claim
        // with no known shot at its position in the list stays marked as leaving, with the body of
        // the base frame.
        if (j < known) {
            const OwnShot& own = model.ownShots[static_cast<std::size_t>(j)];
            if (SameBody(Advance(own.body, base - own.frame), c.body)) {
                s.body = Advance(own.body, model.frame - own.frame);
                s.leaving = false;
            }
        }
        s.targetId = c.targetId;
        s.hitFrame = c.hitFrame;
        s.hitX = c.hitX;
        s.hitY = c.hitY;
        // An unclaimed shot keeps targetSeen false and its target place at zero.
        if (c.targetId != TARGET_NONE) {
            s.targetSeen = TargetPlace(model, c.targetId, s.targetX, s.targetY);
        }
        view.shots.push_back(s);
    }
}

}  // namespace

// The model's side is filled in every time, the choice's only if it was made for this very frame.
// The keys are the exception: they are copied before that check, so they are set even in a view
// without a plan.
PilotView BuildPilotView(const PilotModel& model, const PlanChoice& choice) {
    PilotView view;
    view.frame = model.frame;
    view.keys = choice.keys;
    view.shipPresent = model.shipPresent;
    view.shipX = model.ship.x;
    view.shipY = model.ship.y;
    view.direction = model.ship.direction;
    view.directionKnown = model.directionKnown;
    view.saucerPresent = model.saucerPresent;
    if (model.saucerPresent) {
        view.saucerX = model.saucerX.position(model.frame);
        view.saucerY = model.saucerY.position(model.frame);
    }
    view.locked = model.lock.locked();
    view.lockedSince = model.lock.lockedSince();
    view.guesses = model.lock.guesses();
    view.callsCounted = view.locked ? model.lock.callsCounted() : 0;
    view.drops = model.lock.drops();
    for (const AsteroidTrack& r : model.asteroids) {
        ViewAsteroid v;
        v.id = r.id;
        v.size = r.size;
        v.body = r.at(model.frame);
        v.exact = r.exact();
        // This relies on exact being set just above: a velocity already known exactly is not shown
        // as the lock's word, so the two flags exclude each other.
        v.fromLock = r.velocityFromLock && !v.exact;
        // The worse of the two axes stands for the whole asteroid.
        v.spread = std::max(r.x.spread(), r.y.spread());
        view.asteroids.push_back(v);
    }
    for (const AsteroidState& c : model.comingWave) {
        // The values are matched by position, so they must follow the field order of
        // ViewWaveAsteroid. The body stays as the model gives it and is not advanced to the view's
        // frame.
        view.wave.push_back(ViewWaveAsteroid{c.id, c.size, c.body, c.bornFrame});
    }

    // With a delay of 3 and the model at frame 100, only a choice with base frame 102 counts. One
    // left over from the turn before has 101 and is turned down, leaving the plan, threat, shots
    // and errand at their defaults.
    view.planned = model.shipPresent && choice.baseFrame == model.frame + model.delay() - 1;
    if (!view.planned) {
        return view;
    }
    AddShots(model, choice, view);
    if (choice.targetId != TARGET_NONE && choice.fireFrame >= 0) {
        ViewPlan& p = view.plan;
        p.any = true;
        p.firesNow = (choice.keys & rules::keys::FIRE) != 0;
        p.direction = choice.direction;
        p.fireFrame = choice.fireFrame;
        p.targetId = choice.targetId;
        p.hitFrame = choice.hitFrame;
        p.hitX = choice.hitX;
        p.hitY = choice.hitY;
        p.turnFrames = choice.turnFrames;
        p.turnSign = choice.turnSign;
        p.targetSeen = TargetPlace(model, p.targetId, p.targetX, p.targetY);
    }
    // Without a threat frame the threat keeps its default, ThreatBy::NOTHING, which ThreatInWords
    // turns into "none".
    if (choice.threatFrame >= 0) {
        ViewThreat& t = view.threat;
        t.by = choice.threatBy;
        t.asteroidId = choice.threatId;
        t.frame = choice.threatFrame;
        t.x = choice.threatX;
        t.y = choice.threatY;
        t.answer = choice.answer;
        t.dodgeTurn = choice.dodgeTurn;
        t.dodgeSign = choice.dodgeSign;
        t.dodgeThrust = choice.dodgeThrust;
        // Only these two sources can be looked up by a target id; for a shot, sourceSeen stays
        // false.
        if (t.by == ThreatBy::ASTEROID || t.by == ThreatBy::SAUCER) {
            t.sourceSeen =
                TargetPlace(model, t.by == ThreatBy::ASTEROID ? t.asteroidId : TARGET_SAUCER,
                            t.sourceX, t.sourceY);
        }
    }
    view.errand = choice.errand;
    view.goalX = choice.goalX;
    view.goalY = choice.goalY;
    return view;
}

// The two special ids must be tested before the sign. Of the rest, positive ids name asteroids on
// the field, so 17 gives "asteroid 17", while zero and below mean a fragment.
std::string TargetName(int targetId) {
    if (targetId == TARGET_NONE) {
        return "nothing";
    }
    if (targetId == TARGET_SAUCER) {
        return "the saucer";
    }
    return targetId > 0 ? Format("asteroid %ld", targetId) : "a fragment to come";
}

// A lock outranks the guesses, and the guesses outrank the drops, so drops are mentioned only
// while no states agree.
std::string LockInWords(const PilotView& v) {
    if (v.locked) {
        return Format("locked since frame %ld", v.lockedSince);
    }
    if (v.guesses > 0) {
        return Format("searching, %ld states agree", v.guesses);
    }
    return v.drops > 0 ? Format("searching, %ld drops", v.drops) : "searching";
}

// Three shots of which two have a target read "3 in flight, 2 claimed"; shots still leaving count
// as in flight.
std::string ShotsInWords(const PilotView& v) {
    long claimed = 0;
    for (const ViewShot& s : v.shots) {
        claimed += s.targetId != TARGET_NONE ? 1 : 0;
    }
    return Format("%ld in flight, %ld claimed", static_cast<long>(v.shots.size()), claimed);
}

// The missing ship is tested first, since planned is false then too and would hide the real
// reason. A shot to fire takes precedence over an errand.
std::string PlanInWords(const PilotView& v) {
    if (!v.shipPresent) {
        return "no ship";
    }
    if (!v.planned) {
        return "no plan for this frame";
    }
    std::string text;
    if (v.plan.any) {
        const ViewPlan& p = v.plan;
        text =
            p.firesNow ? "fires now at " + TargetName(p.targetId)
            : p.turnFrames == 0
                ? "aims at " + TargetName(p.targetId) + Format(", fires in frame %ld", p.fireFrame)
                : Turn(p.turnFrames, p.turnSign) + " onto " + TargetName(p.targetId) +
                      Format(", fires in frame %ld", p.fireFrame);
        // Added to all three wordings above, so a full line reads like "turns 3 frames left onto
        // asteroid 17, fires in frame 120, hit in frame 140".
        text += Format(", hit in frame %ld", p.hitFrame);
    } else if (v.errand == Errand::HOME) {
        text = Format("waits at home (%ld, %ld)", v.goalX, v.goalY);
    } else if (v.errand == Errand::CHASE) {
        text = Format("goes after the asteroids out of reach, to (%ld, %ld)", v.goalX, v.goalY);
    } else {
        text = "nothing to aim at";
    }
    return text;
}

// The text names the source, then the frame, then the answer. The asteroid's name comes from
// TargetName, so a fragment can be the threat as well.
std::string ThreatInWords(const PilotView& v) {
    const ViewThreat& t = v.threat;
    if (t.by == ThreatBy::NOTHING) {
        return "none";
    }
    std::string text = t.by == ThreatBy::ASTEROID      ? TargetName(t.asteroidId)
                       : t.by == ThreatBy::SAUCER      ? "the saucer"
                       : t.by == ThreatBy::SAUCER_SHOT ? "a saucer shot"
                                                       : "its own shot";
    text += Format(" in frame %ld: ", t.frame);
    // The cases with an answer return their own text; Answer::NONE alone breaks out to the last
    // line.
    switch (t.answer) {
        case Answer::SHOT:
            return text + "a shot takes it first";
        case Answer::DODGE:
            return text + "dodges: " + Turn(t.dodgeTurn, t.dodgeSign) +
                   Format(t.dodgeThrust == 1 ? ", thrusts %ld frame" : ", thrusts %ld frames",
                          t.dodgeThrust);
        case Answer::JUMP:
            return text + "jumps";
        case Answer::LATER:
            return text + "left to later turns";
        case Answer::NONE:
            break;
    }
    return text + "nothing helps yet";
}

}  // namespace pilot
