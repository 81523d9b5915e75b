// The arena's players: each is made fresh in the process of its game and played on the same
// command line, run loop and link as its own program.
#include "arenaplayers.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>

#include "arenagame.h"
#include "baselineplayer.h"
#include "commandline.h"
#include "exampleplayer.h"
#include "pilotplayer.h"

namespace arena {

namespace {

const char* const USAGE_TEXT = "felsarena\n";

using Clock = std::chrono::steady_clock;

// Passes every call on and remembers the first exception a call threw, then throws it on:
// the run loop decides what a throwing player costs, the arena marks the game failed.
class GuardedPlayer : public InterfacePlayer {
public:
    explicit GuardedPlayer(InterfacePlayer& inner)
        : inner_(inner), pilot_(dynamic_cast<const PilotPlayer*>(&inner)) {}

    void Prepare(GameStatus const& status) override {
        guard([&] { inner_.Prepare(status); });
    }
    // Timed with the real clock: the virtual one stands still while the player thinks.
    void MakeTurn(GameStatus& status, KeysPacket& keys) override {
        const Clock::time_point start = Clock::now();
        guard([&] { inner_.MakeTurn(status, keys); });
        noteTurnTime(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (pilot_ != nullptr && status.state == GameStatus::STATE_PLAYING) {
            noteLock(pilot_->model().lock.locked());
        }
    }
    void Abort(GameStatus const& status) override {
        guard([&] { inner_.Abort(status); });
    }
    void GameOver(GameStatus const& status) override {
        guard([&] { inner_.GameOver(status); });
    }
    const char* GetName() const override { return inner_.GetName(); }
    const char* GetToken() const override { return inner_.GetToken(); }
    long GetExtGameStatus() const override { return inner_.GetExtGameStatus(); }

private:
    template <typename Call>
    void guard(Call call) {
        try {
            call();
        } catch (const std::exception& e) {
            notePlayerError(std::string("the player threw: ") + e.what());
            throw;
        } catch (...) {
            notePlayerError("the player threw");
            throw;
        }
    }

    InterfacePlayer& inner_;
    const PilotPlayer* pilot_;  // null: a player without a lock
};

}  // namespace

std::vector<std::string> playerNames() {
    return {"bot", "baseline", "pilot"};
}

bool knownPlayer(const std::string& name) {
    const std::vector<std::string> names = playerNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool hasSettings(const std::string& name) {
    return name == "pilot";
}

bool hasLock(const std::string& name) {
    return name == "pilot";
}

int withPlayer(const std::string& name, const pilot::PlanWeights& pilotWeights,
               const std::function<int(InterfacePlayer&)>& play) {
    if (name == "bot") {
        ExamplePlayer player;
        return play(player);
    }
    if (name == "pilot") {
        PilotPlayer player;
        player.planWeights() = pilotWeights;
        return play(player);
    }
    BaselinePlayer player;
    return play(player);
}

int playOnCommandLine(InterfacePlayer& player, int argc, char** argv) {
    GuardedPlayer guarded(player);
    return PlayFromCommandLine(argc, argv, guarded, USAGE_TEXT);
}

}  // namespace arena
