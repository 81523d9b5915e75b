// Foresight with the generator locked: the fragments of the asteroids the shots in flight split,
// known before they are made, and the generator's calls those splits make on the way.
#pragma once

#include <cstdint>

#include "pilotmodel.h"

namespace pilot {
namespace plan {

const int PROJECTION = rules::SHOT_LIFE_MAX + 2;  // frames the shots in flight are followed
const int FORESEEN_ID = -100;  // ids of fragments still to be made count down from here

// The asteroids hit in one frame, in the order of the collisions.
struct Splits {
    int count = 0;
    int asteroids[StepEvents::MAX_HITS];
    // Asteroids whose hit may come a frame sooner or later than this for all the screen tells of
    // their place: their fragments' draws would come after another idle call.
    std::uint64_t unsure = 0;
};

// The fragments' calls of the passes before `first` (the keys sent act there already) into
// `calls`, indexed by passes from `now`.
void CallsBeforeFirst(int now, int first, const int* fragmentCalls, int* calls);

// The fragments of the splits in `splitsAt` (by frame of the projection that starts with
// `first`) join `committed`'s asteroids from the frame they are first drawn; `foreseenFrom` keeps
// the parents whose fragments are in already, so that a further round adds only the new ones.
void ForeseeFragments(const PilotModel& model, World& committed, int first,
                      const int* fragmentCalls, const Splits* splitsAt, std::uint64_t& foreseenFrom,
                      const SaucerAhead* saucerEntry);

}  // namespace plan
}  // namespace pilot
