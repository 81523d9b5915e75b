// The fragments still to be made, from the locked generator's word.
#include "pilotforesight.h"

namespace pilot {
namespace plan {

void CallsBeforeFirst(int now, int first, const int* fragmentCalls, int* calls) {
    for (int f = now + 1; f < first && f - now - 1 <= PilotModel::MAX_DELAY; ++f) {
        calls[f - now] = fragmentCalls[f - now - 1];
    }
}

// With the lock, the fragments of every asteroid a shot in flight splits are known before they
// are made: they join the targets from the frame they are first drawn, so the next shots are
// on their way while the first is still flying.
void ForeseeFragments(const PilotModel& model, World& committed, int first,
                      const int* fragmentCalls, const Splits* splitsAt, std::uint64_t& foreseenFrom,
                      const SaucerAhead* saucerEntry) {
    const int now = model.frame;
    const int parents = committed.asteroidCount;
    int calls[PilotModel::MAX_DELAY + PROJECTION + 2] = {};  // by passes from now
    CallsBeforeFirst(now, first, fragmentCalls, calls);
    int foreseen = 0;
    int waveAsteroids = 0;
    int waveDrawn = 0;
    for (int r = 0; r < parents; ++r) {
        const AsteroidState& c = committed.asteroids[r];
        foreseen += c.id <= FORESEEN_ID ? 1 : 0;
        if (c.id > 0 && c.bornFrame > now + 1) {
            ++waveAsteroids;
            waveDrawn = c.bornFrame;
        }
    }
    // The next wave is built at the end of the pass before it is first drawn, after that
    // pass's idle call: its calls come before any split among its asteroids.
    const int wavePass = std::max(1, waveDrawn - 1 - now);
    if (waveAsteroids > 0 && wavePass < static_cast<int>(sizeof(calls) / sizeof(calls[0]))) {
        calls[wavePass] += waveAsteroids * rules::WAVE_ASTEROID_CALLS;
    }
    for (int t = 1; t <= PROJECTION; ++t) {
        const int f = first - 1 + t;
        const int passes = f - now;
        for (int k = 0; k < splitsAt[t].count; ++k) {
            const int parent = splitsAt[t].asteroids[k];
            const AsteroidState& p = committed.asteroids[parent];
            if (p.size == rules::SIZE_SMALL) {
                continue;
            }
            rules::FragmentDraw d[2];
            if (committed.asteroidCount + 2 <= MAX_ASTEROIDS && p.spread == 0 &&
                ((foreseenFrom >> parent) & 1) == 0 && ((splitsAt[t].unsure >> parent) & 1) == 0 &&
                model.lock.fragmentsAhead(passes, calls, calls[passes], p.body.vx, p.body.vy, d,
                                          saucerEntry)) {
                foreseenFrom |= std::uint64_t{1} << parent;
                const Body at = Advance(p.body, f - committed.frame);
                for (int i = 0; i < 2; ++i) {
                    AsteroidState& c = committed.asteroids[committed.asteroidCount++];
                    c = AsteroidState();
                    c.alive = true;
                    c.size = p.size / 2;
                    c.id = FORESEEN_ID - foreseen++;
                    c.bornFrame = f + 1;
                    c.offsetX = p.offsetX;
                    c.offsetY = p.offsetY;
                    Body b{at.x, at.y, d[i].vx, d[i].vy};
                    rules::OffsetFragment(i, d[i], b.x, b.y);
                    c.body = Advance(b, committed.frame - f);
                }
            }
            calls[passes] += 2 * rules::FRAGMENT_CALLS;
        }
    }
}

}  // namespace plan
}  // namespace pilot
