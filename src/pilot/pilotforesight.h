// Foresight with the generator locked: the game itself stepped ahead from the pilot's belief,
// through the keys sent and on with none, tells the fragments of every split the shots in
// flight make, the next saucer's entry and the saucer's next shot before they come; the
// stepping makes every random call the game makes on the way.
#pragma once

#include <cstdint>

#include "pilotmodel.h"
#include "rules/generator.h"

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

// One asteroid destroyed in the game stepped ahead, and the fragments it left.
struct SplitAhead {
    int frame = 0;  // the frame of its pass
    // The world's asteroid it is: its id (0 for none), or the fragment of an earlier split
    // it is (`fromSplit`, `fromFragment`).
    int parentId = 0;
    int fromSplit = -1, fromFragment = -1;
    int fragmentCount = 0;
    Body fragment[2];  // where each is made, before its first move, and its velocity
    // The world's index of each fragment, once it has joined this turn's world; -1 till then.
    int joined[2] = {-1, -1};
};

struct GameAhead {
    static const int MAX_SPLITS = 96;
    SplitAhead splits[MAX_SPLITS];
    int splitCount = 0;
    // The next saucer: the frame it enters in, with its side, height and size.
    int entryFrame = -1;
    rules::SaucerEntryDraw entry;
    // The saucer's next shot: the frame it is fired in, and where it starts, after its first
    // move in that frame, with its velocity.
    int saucerShotFrame = -1;
    Body saucerShot;
    // The frame the game, exact and stepped with the ship coasting, loses the ship in; -1 none
    // as far as it was stepped.
    int shipLostFrame = -1;
};

// Steps the game from the belief of the model's frame up to `frames` frames after `first`
// (the first frame new keys act in): the keys sent act before it, and none after. The splits
// are followed for PROJECTION frames; the saucer as far as `frames`.
// Where the belief is exact, the ship is watched as far as `watchShip` frames after `first`,
// with a wave that may enter by then at both ends of its unseen low bytes as well.
void StepGameAhead(const PilotModel& model, const World& committed, int first, int frames,
                   GameAhead& ahead, int watchShip = 0);

// The fragments of the splits ahead whose parents the world holds and splits in the same
// frame (`splitsAt`, by frame of the projection that starts with `first`, and surely there)
// join `committed`'s asteroids from the frame they are first drawn; `foreseenFrom` keeps the
// parents whose fragments are in already, so that a further round adds only the new ones.
void ForeseeFragments(GameAhead& ahead, World& committed, int first, const Splits* splitsAt,
                      std::uint64_t& foreseenFrom);

}  // namespace plan
}  // namespace pilot
