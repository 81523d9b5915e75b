// The game stepped ahead from the belief, and the fragments it foretells.
#include "pilotforesight.h"

#include <algorithm>

#include "pilotbelief.h"

namespace pilot {
namespace plan {

namespace {

const int SAUCER_STEP_FRAMES = rules::SAUCER_STEP_MASK + 1;
const int SAUCER_Y_LOW_TOP = 0xE0;  // the bits of the Y low byte the entry draws

// The world's index of the asteroid with this track id, or -1.
int WorldIndexOf(const World& w, int id) {
    for (int r = 0; r < w.asteroidCount; ++r) {
        if (w.asteroids[r].id == id) {
            return r;
        }
    }
    return -1;
}

// The first frame the game, stepped from each of `variants` with the keys sent and then none,
// loses the ship in, up to `last`; -1 where none does.
int ShipLostInVariants(const PilotModel& model, int first, int last, Belief* variants, int count) {
    int lost = -1;
    for (int v = 0; v < count; ++v) {
        Belief& belief = variants[v];
        const int until = lost >= 0 ? lost - 1 : last;
        for (int f = belief.frame + 1; f <= until; ++f) {
            if (StepBelief(belief, f < first ? model.keysInEffect(f) : 0).shipsLost > 0) {
                lost = f;
                break;
            }
        }
    }
    return lost;
}

}  // namespace

void StepGameAhead(const PilotModel& model, const World& committed, int first, int frames,
                   GameAhead& ahead, int watchShip) {
    ahead.splitCount = 0;
    ahead.entryFrame = -1;
    ahead.saucerShotFrame = -1;
    ahead.shipLostFrame = -1;
    Belief belief = BeliefOf(model);
    rules::GameState& s = belief.state;
    // A wave that may enter while the ship is watched may enter anywhere its unseen low bytes
    // allow: the ship is watched at both ends of their range as well.
    const int watchLast = first - 1 + watchShip;
    Belief variants[ENTRY_VARIANTS];
    const int variantCount = watchShip > 0 && belief.exact
                                 ? EntryVariants(belief, watchLast - belief.frame, variants)
                                 : 0;
    // What each slot holds, in the world's terms: an asteroid's id (> 0), a fragment made
    // ahead (-2 - 2 * split - fragment), or nothing known (0).
    int holds[rules::ASTEROID_SLOTS];
    for (int slot = 0; slot < rules::ASTEROID_SLOTS; ++slot) {
        holds[slot] = belief.trackId[slot];
    }
    // Nothing splits an asteroid after the last shot in flight is gone but the ship or the
    // saucer ramming it, which the plan does not foresee.
    int longest = 0;
    for (const ShotState& shot : committed.shots) {
        longest = shot.used ? std::max(longest, shot.framesLeft + 1) : longest;
    }
    for (const ShotState& shot : committed.saucerShots) {
        longest = shot.used ? std::max(longest, shot.framesLeft + 1) : longest;
    }
    const int splitsUntil = first - 1 + std::min(PROJECTION, longest);
    const int last = first - 1 + frames;
    bool saucerBefore = s.objects.saucer.used;
    bool shotBefore[rules::SAUCER_SHOT_SLOTS];
    for (int f = belief.frame + 1; f <= last; ++f) {
        const bool splitsLeft = f <= splitsUntil;
        const bool saucerLeft =
            (ahead.entryFrame < 0 && !s.objects.saucer.used &&
             s.saucerSteps * SAUCER_STEP_FRAMES <= last - f + SAUCER_STEP_FRAMES) ||
            (ahead.saucerShotFrame < 0 && s.objects.saucer.used && s.objects.saucer.small);
        const bool shipLeft = belief.exact && ahead.shipLostFrame < 0 && f < first + watchShip;
        if (!splitsLeft && !saucerLeft && !shipLeft) {
            break;
        }
        for (int i = 0; i < rules::SAUCER_SHOT_SLOTS; ++i) {
            shotBefore[i] = s.objects.saucerShots[i].used;
        }
        const rules::Events events = StepBelief(belief, f < first ? model.keysInEffect(f) : 0);
        if (events.shipsLost > 0 && ahead.shipLostFrame < 0 && belief.exact) {
            ahead.shipLostFrame = f;
        }
        if (events.waveStarted) {
            // The wave's asteroids are the world's coming ones, in the order of their slots.
            int next = 0;
            for (int slot = rules::ASTEROID_SLOTS - 1; slot >= 0; --slot) {
                if (s.objects.asteroids[slot].used && s.objects.asteroids[slot].explosion == 0 &&
                    holds[slot] == 0) {
                    while (next < committed.asteroidCount &&
                           committed.asteroids[next].bornFrame <= f) {
                        ++next;
                    }
                    holds[slot] =
                        next < committed.asteroidCount ? committed.asteroids[next++].id : 0;
                }
            }
        }
        for (int k = 0; k < events.splitCount && splitsLeft; ++k) {
            const rules::Events::Split& e = events.splits[k];
            if (ahead.splitCount >= GameAhead::MAX_SPLITS) {
                break;
            }
            const int index = ahead.splitCount++;
            SplitAhead& split = ahead.splits[index];
            split = SplitAhead();
            split.frame = f;
            const int held = holds[e.slot];
            if (held > 0) {
                split.parentId = held;
            } else if (held <= -2) {
                split.fromSplit = (-2 - held) / 2;
                split.fromFragment = (-2 - held) % 2;
            }
            holds[e.slot] = 0;
            for (int n = 0; n < 2; ++n) {
                const int slot = e.fragments[n];
                if (slot < 0) {
                    continue;
                }
                const rules::Asteroid& a = s.objects.asteroids[slot];
                split.fragment[split.fragmentCount] = Body{a.x, a.y, a.vx, a.vy};
                holds[slot] = -2 - 2 * index - split.fragmentCount;
                ++split.fragmentCount;
            }
        }
        const rules::Saucer& saucer = s.objects.saucer;
        if (ahead.entryFrame < 0 && saucer.used && !saucerBefore) {
            ahead.entryFrame = f;
            ahead.entry.left = saucer.vx > 0;
            ahead.entry.small = saucer.small;
            ahead.entry.yHigh = rules::HighByte(saucer.y);
            ahead.entry.yLowTop = saucer.y & SAUCER_Y_LOW_TOP;
        }
        saucerBefore = saucer.used;
        for (int i = 0; i < rules::SAUCER_SHOT_SLOTS && ahead.saucerShotFrame < 0; ++i) {
            const rules::Shot& shot = s.objects.saucerShots[i];
            if (shot.used && !shotBefore[i] && f >= first) {
                ahead.saucerShotFrame = f;
                ahead.saucerShot = Body{shot.x, shot.y, shot.vx, shot.vy};
            }
        }
    }
    if (ahead.shipLostFrame < 0) {
        ahead.shipLostFrame = ShipLostInVariants(model, first, watchLast, variants, variantCount);
    }
}

void ForeseeFragments(GameAhead& ahead, World& committed, int first, const Splits* splitsAt,
                      std::uint64_t& foreseenFrom) {
    int foreseen = 0;
    for (int r = 0; r < committed.asteroidCount; ++r) {
        foreseen += committed.asteroids[r].id <= FORESEEN_ID ? 1 : 0;
    }
    for (int k = 0; k < ahead.splitCount; ++k) {
        SplitAhead& split = ahead.splits[k];
        const int parent = split.fromSplit >= 0
                               ? ahead.splits[split.fromSplit].joined[split.fromFragment]
                           : split.parentId != 0 ? WorldIndexOf(committed, split.parentId)
                                                 : -1;
        const int t = split.frame - (first - 1);
        if (parent < 0 || t < 1 || t > PROJECTION || split.fragmentCount == 0 ||
            ((foreseenFrom >> parent) & 1) != 0 ||
            committed.asteroidCount + split.fragmentCount > MAX_ASTEROIDS) {
            continue;
        }
        // The world must split it in that very frame, and surely: else its fragments'
        // draws, and every draw after them, may come otherwise.
        const Splits& there = splitsAt[t];
        bool agrees = false;
        for (int i = 0; i < there.count; ++i) {
            agrees = agrees || there.asteroids[i] == parent;
        }
        const AsteroidState& p = committed.asteroids[parent];
        if (!agrees || ((there.unsure >> parent) & 1) != 0 || p.spread != 0) {
            continue;
        }
        foreseenFrom |= std::uint64_t{1} << parent;
        for (int i = 0; i < split.fragmentCount; ++i) {
            const int index = committed.asteroidCount++;
            AsteroidState& c = committed.asteroids[index];
            c = AsteroidState();
            c.alive = true;
            c.size = p.size / 2;
            c.id = FORESEEN_ID - foreseen++;
            c.bornFrame = split.frame + 1;
            c.offsetX = p.offsetX;
            c.offsetY = p.offsetY;
            c.body = Advance(split.fragment[i], committed.frame - split.frame);
            split.joined[i] = index;
        }
    }
}

}  // namespace plan
}  // namespace pilot
