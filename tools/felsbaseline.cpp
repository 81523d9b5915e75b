// A baseline player to measure the bot against: it turns steadily in one direction and fires
// whenever the game lets it, through the same run loop, link and command line as felsbot.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "connection.h"
#include "exampleplayer.h"
#include "game.h"
#include "output.h"

namespace {

const char* const DEFAULT_ADDRESS = "127.0.0.1";
const char* const USAGE_TEXT = "Aufruf: felsbaseline <IP-Adresse> /n[Anzahl]\n";
const std::uint32_t UNLIMITED = std::numeric_limits<std::uint32_t>::max();
const int EXIT_USAGE = 1;
const int EXIT_FATAL = 1;

// Sees nothing and aims at nothing: always turns left, and presses fire on every other turn,
// since the game fires only on a press that follows a release.
class BaselinePlayer : public InterfacePlayer {
public:
    void Prepare(GameStatus const&) override { fireDown_ = false; }
    void MakeTurn(GameStatus&, KeysPacket& keys) override {
        keys.left(true);
        fireDown_ = !fireDown_;
        keys.fire(fireDown_);
    }
    void Abort(GameStatus const&) override {}
    void GameOver(GameStatus const&) override {}
    const char* GetName() const override { return "BaselinePlayer"; }
    const char* GetToken() const override { return "bsl"; }
    long GetExtGameStatus() const override { return 0; }

private:
    bool fireDown_ = false;
};

bool isOption(const char* argument, char letter) {
    return (argument[0] == '-' || argument[0] == '/') && argument[1] == letter;
}

// As felsbot reads its count: atoi without the overflow, a negative count wraps.
std::uint32_t parseCount(const char* text) {
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX) {
        value = INT_MAX;
    } else if (value < INT_MIN) {
        value = INT_MIN;
    }
    return static_cast<std::uint32_t>(static_cast<int>(value));
}

}  // namespace

int main(int argc, char** argv) {
    std::uint32_t gameCount = UNLIMITED;
    int addressIndex = 0;
    const int arguments = argc - 1;
    if (arguments >= 1) {
        if (arguments >= 2) {
            if (isOption(argv[2], 'n')) {
                gameCount = parseCount(argv[2] + 2);
                addressIndex = 1;
            }
        } else if (isOption(argv[1], 'n')) {
            gameCount = parseCount(argv[1] + 2);
        } else {
            addressIndex = 1;
        }
        if (arguments >= 3 || isOption(argv[1], '?') || isOption(argv[1], 'h')) {
            std::fputs(USAGE_TEXT, stderr);
            return EXIT_USAGE;
        }
    }
    const char* const address = addressIndex == 0 ? DEFAULT_ADDRESS : argv[addressIndex];

    try {
        Connection connection(address);
        BaselinePlayer player;
        Game game(connection, &player);
        for (std::uint32_t i = 0; i < gameCount; ++i) {
            game.Run(UNLIMITED);
        }
    } catch (const connection_error& error) {
        OutputError(error.what());
        return EXIT_FATAL;
    } catch (...) {
        OutputError("Unerwarteter Fehler.");
        return EXIT_FATAL;
    }
    return 0;
}
