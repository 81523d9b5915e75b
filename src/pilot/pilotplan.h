// The plan: from the model, the keys of the next frame the game will take. It weighs every
// rotation that brings the ship onto a target and the frame its shot would leave, together
// with the best shot that can follow from there; simulates each shot in flight to its end (so
// no two shots go for one target); fires whenever a free slot, the press rule and a hit
// allow; puts the saucer and anything on course for the ship first; brings the ship to its
// waiting place when there is nothing to aim at; and jumps into hyperspace only when nothing
// else saves the ship.
#pragma once

#include <cstdint>
#include <memory>

#include "pilotmodel.h"
#include "pilotsearch.h"

namespace pilot {

namespace plan {
struct Layout;
struct GameAhead;
}  // namespace plan

const int TARGET_NONE = 0;
const int TARGET_SAUCER = -1;

// What is on course for the ship, as the plan sees it.
enum class ThreatBy : std::uint8_t { NOTHING, ASTEROID, SAUCER, SAUCER_SHOT, OWN_SHOT };
// What the plan does about it: a shot that takes it in time, a turn and thrust out of its
// way, a jump; LATER while it is further off than the plan dodges, NONE where nothing helps.
enum class Answer : std::uint8_t { NONE, SHOT, DODGE, JUMP, LATER };
// What the ship is about otherwise: a target, its way home, or the asteroids out of reach.
enum class Errand : std::uint8_t { NONE, AIM, HOME, CHASE };

// A shot in flight as the plan follows it, in the frame before the keys act.
struct ShotClaim {
    bool flying = false;
    Body body;
    int targetId = TARGET_NONE;  // what it takes, as PlanChoice::targetId counts
    int hitFrame = -1;
    int hitX = 0, hitY = 0;  // where the shot is when it hits
};

struct PlanChoice {
    std::uint8_t keys = 0;
    int targetId = TARGET_NONE;  // asteroid track id, TARGET_SAUCER or TARGET_NONE
    int hitFrame = -1;           // frame the planned shot hits
    int fireFrame = -1;          // frame the planned shot leaves
    int threatFrame = -1;        // frame the ship would be hit if nothing were done; -1 none
    int claimed = 0;             // targets the shots in flight will hit

    // The rest is what the plan weighed besides the keys, for those who watch it; the keys
    // never depend on it. Positions in internal units.
    int baseFrame = -1;      // the frame before the keys act: the claims' frame
    int direction = -1;      // the planned shot's direction byte
    int hitX = 0, hitY = 0;  // its target's place in the frame it hits
    int turnFrames = 0;      // frames of turning before it leaves
    int turnSign = 0;        // +1 left, -1 right
    ThreatBy threatBy = ThreatBy::NOTHING;
    int threatId = TARGET_NONE;    // the asteroid's id where an asteroid is the threat
    int threatX = 0, threatY = 0;  // the ship's place when it is hit
    Answer answer = Answer::NONE;
    int dodgeTurn = 0, dodgeSign = 0, dodgeThrust = 0;  // frames of the escape's turn and thrust
    Errand errand = Errand::NONE;
    int goalX = 0, goalY = 0;  // where the ship makes its way to, home or after an asteroid
    ShotClaim claims[rules::SHOT_SLOTS];  // by the game's shot slot
};

// What the plan weighs a hit by, in frames gained; the defaults are the measured best.
struct PlanWeights {
    int saucerSmall = 14;  // a hit on the small saucer
    int saucerLarge = 20;
    int threat = 400;                        // a hit on what is on course for the ship
    int reversal = 0;                        // charged for turning the other way than last turn
    int opportunity = rules::SHOT_LIFE_MAX;  // a shot on the way is taken if it hits this soon
    int sizeBonus[5] = {0, 3, 1, 0, 0};      // by size code (1 small, 2 medium, 4 large)
    int flightPercent = -60;   // the part of a shot's flight time added to its cost, in percent
    int waitFrames = 0;        // a shot may wait this long on its direction for its target
    int lookaheadTargets = 4;  // the nearest targets weighed with the shot that can follow
    int followPercent = 80;    // the part of the follow-up shot's cost added
    int noFollowCost = 2 * rules::SHOT_LIFE_MAX;  // the follow-up's cost where no shot can follow
    // Where the ship waits with nothing to aim at: mid-width, farthest from the side edge the
    // saucers enter at, and a quarter of the height above the bottom edge that half of each
    // new wave enters at, so the first shots of a wave are short.
    int homeX = rules::SHIP_START_X;
    int homeY = rules::FIELD_Y / 4;
    int waitDirection = 192;  // the nose while it waits: down, to the bottom edge (-1: any)
    // An asteroid whose motion is not exact yet counts as hit where the shot meets the middle of
    // its possible courses: its reach shrinks by its position's spread (velocity range times
    // frames) shifted right by this; 2 would ask that every possible course meets the shot.
    int spreadShift = 3;
    int homeRadius = 400;   // internal units from home the ship is left to drift (0: never)
    int homeSpeed = 1536;   // 8.8: the fastest it makes its way home
    int dodgeHorizon = 50;  // frames: a threat further off than this is left to later turns
    int dodgeMargin = 24;   // frames an escape must stay clear after the threat
    // 1: once the game's random generator is locked, its word is taken for each fragment's
    // velocity, the next wave and hyperspace; 0: the pilot plays from its sightings alone.
    int knowRandom = 1;
    // Shorter flights: while the lock is trusted, nothing threatens and its nose is on its
    // target (or `approachTurn` frames from it), the ship thrusts while the target's hit point
    // is farther than `approachDistance` (internal units), up to `approachSpeed` along its nose
    // (8.8 internal units a frame; 0: never). A shot from a ship on the move is faster by its
    // speed.
    int approachSpeed = 12000;
    int approachDistance = 1000;
    // 0: no closing in while a saucer is on the field or foreseen to enter within the
    // layout's frames; its shots are what a ship on the move mostly meets.
    int approachSaucer = 1;
    // The ship flies only while the game shows at least this many ships, the one in play
    // included: a game that loses its last ship loses every frame after.
    int approachShips = 2;
    // The ship thrusts also while its nose is this many frames of turning from its target.
    int approachTurn = 4;
    // Asteroids on the field that no shot reaches: the ship goes after the nearest up to this
    // speed (8.8 internal units a frame; 0: it waits at home), and stops this near it.
    int chaseSpeed = 3072;
    int chaseRadius = 2048;
    // With every asteroid taken, internal units from the nearest one about to split beyond
    // which the ship closes in on it; nearer, it only turns its nose there.
    int fragmentRadius = 3000;
    // Frames the game's own state, stepped with a thrust's keys and then coasting, must keep
    // the ship alive before the thrust is given, where the belief is exact (0: not asked).
    int thrustCheck = 30;
    // The game's passes a turn may step in the search for an escape on the game's own state,
    // where the courses find none and the belief is exact (0: no search).
    int searchPasses = 5000;
    // `opportunity` and `flightPercent` while the lock's foresight is on: a ship that flies
    // gives its shots its speed, so a flight costs it less than its turn, and a long shot
    // taken on the way holds a slot the planned ones then wait for.
    int lockedOpportunity = 0;
    int lockedFlightPercent = -19;
    // Frames a lock must have held before its word is taken for the fragments, waves and
    // saucers still to come, and the ship flies: a wrong lock, soon dropped, would send shots
    // after asteroids that never come. A lock is declared only on three velocities it
    // foretold; every frame waited costs the foresight of the first wave and of each new lock.
    int foresightTrust = 60;
};

class Planner {
public:
    Planner();
    Planner(const Planner& other);
    Planner& operator=(const Planner& other);
    ~Planner();

    void reset();
    PlanChoice decide(const PilotModel& model);

    PlanWeights weights;

private:
    int lastSign_ = 0;
    // The escape the search on the game's state found last turn, checked before a new search.
    KeptEscape kept_;
    // Laid out anew every turn into the same place, so that a turn allocates nothing. Large
    // (about 150 kB): kept off the stack, where its place among the turn's own data would
    // sway the time a turn takes.
    std::unique_ptr<plan::Layout> layout_;
    // The game stepped ahead, laid out anew every turn into the same place, as the layout.
    std::unique_ptr<plan::GameAhead> ahead_;
};

}  // namespace pilot
