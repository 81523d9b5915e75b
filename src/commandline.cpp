// The command line of a player program: address and game count, the link, the games, and
// one line for a fatal error.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "commandline.h"
#include "connection.h"
#include "exampleplayer.h"
#include "game.h"
#include "output.h"

namespace {

const char* const DEFAULT_ADDRESS = "127.0.0.1";
const std::uint32_t UNLIMITED = std::numeric_limits<std::uint32_t>::max();
const int EXIT_USAGE = 1;
const int EXIT_FATAL = 1;  // a failed run must not look like success to a calling script

bool isOption(const char* argument, char letter) {
    return (argument[0] == '-' || argument[0] == '/') && argument[1] == letter;
}

// atoi of the text, but without its undefined behaviour on overflow: values beyond the
// range of int are held at its limits. A negative count wraps to a very large one.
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

int PlayFromCommandLine(int argc, char** argv, InterfacePlayer& player, const char* usageText) {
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
            std::fputs(usageText, stderr);
            return EXIT_USAGE;
        }
    }
    const char* const address = addressIndex == 0 ? DEFAULT_ADDRESS : argv[addressIndex];

    try {
        Connection connection(address);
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
