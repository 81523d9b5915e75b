// The pilot's view drawn over a frame, in the inks of its own: the asteroids it knows exactly and
// those still being measured, the next wave where it will enter with the frames to go, its
// shots in flight joined to the targets they have claimed, the shot it plans, the threat, and
// where the ship makes its way to.
#pragma once

#include <vector>

#include "pilotview.h"
#include "strokes.h"

namespace picture {

void addPilotView(const pilot::PilotView& view, std::vector<Stroke>& strokes);

}  // namespace picture
