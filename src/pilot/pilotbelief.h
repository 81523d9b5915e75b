// The pilot's belief as the game's own state: what the model knows, written into a
// rules::GameState that rules::Step moves on exactly as the game does, with what the screen
// does not tell beside it. Once the generator is locked and every motion is exact, stepping
// the belief with the pilot's keys foretells the game, fragments, waves, saucers and their
// shots included.
#pragma once

#include <cstdint>

#include "pilotmodel.h"
#include "rules/gamestate.h"
#include "rules/step.h"

namespace pilot {

struct Belief {
    rules::GameState state;  // the game after the pass of the model's last frame
    rules::Variant variant;  // the host's ways, as learned so far
    int frame = 0;           // the model's frame number of `state`
    // Each asteroid slot's track id (0 for an explosion or an empty slot).
    int trackId[rules::ASTEROID_SLOTS] = {};
    // Stepping it foretells the game: the generator and the frame counter are locked, and
    // every motion in it is known to a few internal units.
    bool exact = false;
    // The counter is known to its 128 phases (the saucer's steering), not only to the four of
    // the shots' count-down.
    bool steeringKnown = false;
};

// The belief after the model's last update. `keysSent` records nothing: the keys already
// sent that have not acted yet are the model's (keysInEffect), applied by AdvanceToKeys.
Belief BeliefOf(const PilotModel& model);

// Steps the belief by the keys already sent that act before `firstFrame`, the first frame
// the keys to be chosen now will act in.
void AdvanceToKeys(Belief& belief, const PilotModel& model, int firstFrame);

// The low bytes a new wave's asteroids take along their edge are left in their slots by
// earlier tenants and never shown: the belief holds the middle of their range. These are the
// lowest and the highest that a foresight stepping into a wave must also survive.
const int ENTRY_VARIANTS = 2;
const int ENTRY_LOW_BYTES[ENTRY_VARIANTS] = {0x10, 0xF0};

// The belief with every free asteroid slot's left-over low bytes set to `lowByte`: the next
// wave enters that far along its edge.
void SetLeftoverLowBytes(Belief& belief, int lowByte);

// Whether the next wave may be built within `frames` passes of the belief: the field is empty
// and the wave timer runs out by then.
bool WaveWithin(const Belief& belief, int frames);

// The belief with the left-over low bytes at each end of their range, written to `out`, where
// the next wave may be built within `frames` passes; the count written (0 or ENTRY_VARIANTS).
int EntryVariants(const Belief& belief, int frames, Belief (&out)[ENTRY_VARIANTS]);

// One pass of the belief with these keys held.
rules::Events StepBelief(Belief& belief, std::uint8_t keys);

}  // namespace pilot
