// Plays one game against a game host for the benchmarks' recording: the bot's own player,
// except that from the bot's third counted wave on it holds fire when its target is a
// small asteroid. Large and medium ones still break up, so the screen fills with
// fragments while saucers come and shots and explosions go on. Usage: benchplayer ADDRESS
#include <cstdio>

#include "exampleplayer.h"
#include "game.h"

namespace {

const unsigned int MAX_FRAMES = 18000;  // the main phase's budget; the host's limit ends it first
const std::uint32_t SPARING_FROM_WAVE = 3;  // as the decoder counts waves
const int SCALE_LARGE = 0;
const int SCALE_MEDIUM = 15;

// The tracked asteroid that the shot planned last is meant for (its prediction carries
// the target's tag), or null.
const GameObject* plannedTarget(const GameStatus& status) {
    for (auto task = Schedule.tasks.rbegin(); task != Schedule.tasks.rend(); ++task) {
        if (task->kind != TASK_NEWOBJECT || task->object == nullptr) {
            continue;
        }
        for (unsigned int i = 0; i < status.asteroidManager.count(); ++i) {
            const GameObject* const a = status.asteroidManager[i];
            if (a != nullptr && a->tag == task->object->tag) {
                return a;
            }
        }
        return nullptr;
    }
    return nullptr;
}

class SparingPlayer : public InterfacePlayer {
public:
    void Prepare(GameStatus const& status) override { bot_.Prepare(status); }
    void MakeTurn(GameStatus& status, KeysPacket& keys) override {
        bot_.MakeTurn(status, keys);
        if (!keys.fire() || status.waveCount < SPARING_FROM_WAVE) {
            return;
        }
        const GameObject* const target = plannedTarget(status);
        if (target != nullptr && target->scale != SCALE_LARGE && target->scale != SCALE_MEDIUM) {
            keys.fire(false);
        }
    }
    void Abort(GameStatus const& status) override { bot_.Abort(status); }
    void GameOver(GameStatus const& status) override { bot_.GameOver(status); }
    const char* GetName() const override { return "SparingPlayer"; }
    const char* GetToken() const override { return "BEN"; }
    long GetExtGameStatus() const override { return 0; }

private:
    ExamplePlayer bot_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: benchplayer ADDRESS\n");
        return 2;
    }
    try {
        Connection connection(argv[1]);
        SparingPlayer player;
        Game game(connection, &player);
        game.Run(MAX_FRAMES);
    } catch (const connection_error& e) {
        std::fprintf(stderr, "benchplayer: %s\n", e.what());
        return 1;
    }
    return 0;
}
