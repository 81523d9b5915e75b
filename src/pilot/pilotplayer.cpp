// The pilot's turn: model, plan, keys.
#include "pilotplayer.h"

#include <cstdio>

#include "rules/constants.h"

void PilotPlayer::Prepare(GameStatus const& /*status*/) {
    model_.reset();
    planner_.reset();
    choice_ = pilot::PlanChoice();
}

void PilotPlayer::MakeTurn(GameStatus& status, KeysPacket& keys) {
    if (status.state != GameStatus::STATE_PLAYING) {
        return;
    }
    model_.useLock = planner_.weights.knowRandom != 0;
    model_.update(status);
    if (model_.lock.dropPending) {
        // Said once a drop; the next wave finds the state again.
        std::printf("felspilot: Zufallsgenerator in Bild %d verloren (%s), neue Suche\n",
                    status.frameno, model_.lock.dropReason().c_str());
        model_.lock.dropPending = false;
    }
    choice_ = planner_.decide(model_);
    const std::uint8_t k = choice_.keys;
    keys.hyperspace((k & rules::keys::HYPERSPACE) != 0);
    keys.fire((k & rules::keys::FIRE) != 0);
    keys.thrust((k & rules::keys::THRUST) != 0);
    if ((k & rules::keys::LEFT) != 0) {
        keys.left(true);
    } else if ((k & rules::keys::RIGHT) != 0) {
        keys.right(true);
    }
    // The run loop sends these keys with its next tag.
    model_.answered(k, static_cast<std::uint8_t>(keys.ping + 1));
}

void PilotPlayer::Abort(GameStatus const& /*status*/) {}

void PilotPlayer::GameOver(GameStatus const& /*status*/) {}
