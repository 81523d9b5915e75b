// The pilot's turn: model, plan, keys.
#include "pilotplayer.h"

#include <cstdio>

#include "rules/constants.h"

namespace {

const int FRAME_NUMBERS = 256;  // the frame datagram's number is one byte

void Press(KeysPacket& keys, std::uint8_t k) {
    keys.hyperspace((k & rules::keys::HYPERSPACE) != 0);
    keys.fire((k & rules::keys::FIRE) != 0);
    keys.thrust((k & rules::keys::THRUST) != 0);
    if ((k & rules::keys::LEFT) != 0) {
        keys.left(true);
    } else if ((k & rules::keys::RIGHT) != 0) {
        keys.right(true);
    }
}

}  // namespace

void PilotPlayer::Prepare(GameStatus const& /*status*/) {
    model_.reset();
    planner_.reset();
    choice_ = pilot::PlanChoice();
    seen_ = Seen();
    repeatedFrames_ = 0;
    lastKeys_ = 0;
}

PilotPlayer::Seen PilotPlayer::SeenOf(const GameStatus& status) {
    Seen s;
    s.frameno = status.frameno;
    s.echo = status.echoedPing;
    s.asteroids = status.asteroidCount;
    for (std::uint32_t i = 0; i < status.asteroidCount; ++i) {
        s.where += static_cast<long>(status.asteroids[i].sighting.x) * 3 +
                   static_cast<long>(status.asteroids[i].sighting.y);
    }
    if (status.ship.present) {
        s.where += static_cast<long>(status.ship.sighting.x) * 7 +
                   static_cast<long>(status.ship.sighting.y) * 5;
    }
    return s;
}

// A host waiting for keys that the link lost sends its frame again, with its number; the run
// loop counts that as 255 frames lost. The same number (mod 256), the same echo and the same
// screen make it the frame once more, not a frame 256 passes on.
bool PilotPlayer::sentAgain(const GameStatus& status) const {
    const int gap = status.frameno - seen_.frameno;
    const Seen now = SeenOf(status);
    return seen_.echo >= 0 && gap > 0 && gap % FRAME_NUMBERS == 0 && now.echo == seen_.echo &&
           now.asteroids == seen_.asteroids && now.where == seen_.where;
}

void PilotPlayer::MakeTurn(GameStatus& status, KeysPacket& keys) {
    if (status.state != GameStatus::STATE_PLAYING) {
        return;
    }
    if (sentAgain(status)) {
        // The answer to it was lost: the same keys again, under the datagram's new tag.
        repeatedFrames_ += status.frameno - seen_.frameno;
        seen_.frameno = status.frameno;
        Press(keys, lastKeys_);
        model_.answered(lastKeys_, static_cast<std::uint8_t>(keys.ping + 1));
        return;
    }
    seen_ = SeenOf(status);
    model_.useLock = planner_.weights.knowRandom != 0;
    model_.update(status, status.frameno - repeatedFrames_);
    if (model_.lock.dropPending) {
        // Said once a drop; the next wave finds the state again.
        std::printf("felspilot: Zufallsgenerator in Bild %d verloren (%s), neue Suche\n",
                    status.frameno, model_.lock.dropReason().c_str());
        model_.lock.dropPending = false;
    }
    choice_ = planner_.decide(model_);
    const std::uint8_t k = choice_.keys;
    Press(keys, k);
    lastKeys_ = k;
    // The run loop sends these keys with its next tag.
    model_.answered(k, static_cast<std::uint8_t>(keys.ping + 1));
}

void PilotPlayer::Abort(GameStatus const& /*status*/) {}

void PilotPlayer::GameOver(GameStatus const& /*status*/) {}
