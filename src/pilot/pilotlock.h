// The lock on the game's random generator: which states of it agree with everything the
// screen has shown, kept up to date with every call the game makes. It is found from a new
// wave's asteroids (their shapes, edges and positions, then their velocities as the model
// pins them down), and from then on it counts one idle call a pass and the calls of every
// split, saucer step and hyperspace jump the model sees, so that it knows each fragment's
// velocity at its birth and each wave before it comes. A prediction the screen contradicts
// drops the lock; the next wave finds it again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rules/generator.h"

namespace pilot {

// An asteroid drawn for the first time in this frame, in the order of the display list (the
// game's slot order, which is the order the fragments of a pass were made in).
struct BornAsteroid {
    int id = 0;                // the model's track
    int size = 0;              // SIZE_LARGE, SIZE_MEDIUM or SIZE_SMALL
    int shape = 0;             // 0..3
    int sx = 0, sy = 0;        // screen units, y from the bottom of the playfield
    int parent = 0;            // the track it split from; 0 for a wave's asteroid
    bool parentKnown = false;  // the parent's velocity below is exact
    int parentVx = 0, parentVy = 0;
};

// What the model saw in one frame, as far as the generator is concerned.
struct LockFrame {
    int frame = 0;
    int passes = 1;     // game passes since the frame before (more when datagrams were lost)
    bool wave = false;  // `born` is a new wave
    std::vector<BornAsteroid> born;
    // Where it is in doubt which fragments are whose (asteroids split side by side): `born`
    // with the parents of each other way of pairing them.
    std::vector<std::vector<BornAsteroid>> otherParents;
    bool hyperspace = false;      // the ship jumped in this pass
    bool shipAlive = false;       // the ship was drawn in this frame and in the one before
    bool saucerEntered = false;   // drawn for the first time in this frame
    bool saucerStayed = false;    // drawn intact in this frame and in the one before
    bool saucerVanished = false;  // drawn intact before, not intact now
    bool saucerSmall = false;
    int saucerSx = 0, saucerSy = 0;  // screen units, y from the bottom
    int saucerDy = 0;                // screen units it moved up since the frame before
    bool saucerShotBorn = false;     // a saucer shot drawn for the first time
    int saucerShotsBefore = 0;       // saucer shots drawn in the frame before
    int score = 0;                   // the game's score, below 100 000
};

class GeneratorLock {
public:
    static const int MAX_GUESSES = 256;

    // A new game: nothing known but the count of saucers, which starts again.
    void reset();
    // What a track's sightings say of a velocity. PINNED: the sightings alone have narrowed
    // the track to exactly that velocity.
    enum class Fit { AGREES, PINNED, CONTRADICTS, GONE };
    // Velocities a state must have foretold before it counts as the lock.
    static const int MIN_CONFIRMED = 3;
    using VelocityCheck = std::function<Fit(int id, int vx, int vy)>;
    // Takes in one frame. `allows(id, vx, vy)` tells whether a track's sightings still allow
    // that velocity; the guesses that predicted a velocity the screen rules out are dropped.
    void update(const LockFrame& f, const VelocityCheck& allows);

    // Exactly one state of the generator agrees with the screen.
    bool locked() const { return locked_; }
    // The frame the lock was found in, kept while its guesses part and meet again; -1 when
    // the search starts afresh.
    int lockedSince() const { return lockedSince_; }
    int guesses() const { return static_cast<int>(guesses_.size()); }
    // The state after every call of the frame last taken in; valid while locked.
    rules::Generator generator() const;
    // Calls counted since the lock was found.
    long callsCounted() const;
    int drops() const { return drops_; }
    // An asteroid whose velocity the lock knows from the calls that made it, the same in
    // every guess.
    bool velocityOf(int id, int& vx, int& vy) const;
    // The saucer's shot of the pass last taken in: the random value it drew (a large saucer's
    // direction byte) and the saucer's vertical speed; false without one or without the lock.
    bool saucerShotNow(int& value, int& saucerVy) const;
    // The frame counter & 127 in the pass last taken in; -1 while not known.
    int counter() const { return locked_ ? guesses_.front().counter : -1; }
    // The small saucer fires as it enters (the later program revision, which also aims the
    // shortest way round the edges): 1, 0, or -1 while no small saucer has told.
    int smallFiresAtOnce() const { return locked_ ? guesses_.front().smallAtOnce : -1; }
    // An intact saucer's steps to its next shot and its vertical speed, as the lock counts
    // them in the pass last taken in; false without the lock, a saucer or the counter.
    bool saucerSteps(int& shotSteps, int& saucerVy) const;
    // Why the last lock was dropped; empty while none was.
    const std::string& dropReason() const { return dropReason_; }
    // Set once per drop, cleared by the caller after reporting it.
    bool dropPending = false;

private:
    struct KnownAsteroid {
        int id = 0;
        int vx = 0, vy = 0;
        bool confirmed = false;
    };
    struct Guess {
        rules::Generator g;
        int counter = -1;      // the frame counter & 127 in the pass last taken in, -1 not known
        int saucerVy = 0;      // internal units per frame
        int shotSteps = 0;     // saucer steps to its next shot
        int smallAtOnce = -1;  // the small saucer fires at its first step: -1 not known yet
        bool saucer = false;   // an intact saucer takes its steps
        int confirmed = 0;     // velocities it foretold that the screen then pinned down
        int shotValue = -1;    // the value a saucer's shot drew in this pass, -1 none
        std::vector<KnownAsteroid> asteroids;
    };

    static bool SameGuess(const Guess& a, const Guess& b);
    bool identify(const LockFrame& f);
    bool identifyFromSplits(const LockFrame& f);
    bool buildWave(Guess& h, const LockFrame& f) const;
    void fragments(const Guess& start, const std::vector<BornAsteroid>& born,
                   std::vector<Guess>& out) const;
    void allFragments(const Guess& start, const LockFrame& f, std::vector<Guess>& out) const;
    void passOn(Guess h, const LockFrame& f, int passes, std::vector<Guess>& next,
                const char*& why) const;
    void blindPass(Guess& h) const;
    void nextPasses(Guess& h, const LockFrame& f, int passes) const;
    void saucerPass(Guess h, const LockFrame& f, std::vector<Guess>& out) const;
    // Calls of an intact saucer's step: steering and the shot, as bits.
    static const int STEERED = 1;
    static const int FIRED = 2;
    static int saucerStep(Guess& h, bool shipAlive);
    void settle(const LockFrame& f, const char* why);

    std::vector<Guess> guesses_;
    bool locked_ = false;
    int lockedSince_ = -1;
    int saucerEntries_ = 0;
    std::uint32_t callsAtLock_ = 0;
    int drops_ = 0;
    std::string dropReason_;
};

}  // namespace pilot
