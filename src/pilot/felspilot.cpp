// Program entry: the pilot against the game host at an address, for a number of games, with
// its settings from a file where one is given. The command line is checked here, so that a
// mistyped one is refused with a reason before any game; the games themselves run on the
// players' shared command line and run loop.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commandline.h"
#include "connection.h"
#include "pilotplayer.h"
#include "pilotsettings.h"
#include "platform/platform.h"

namespace {

const char* const USAGE_TEXT =
    "Usage: felspilot [--settings FILE] [ADDRESS] [-nGAMES]\n"
    "Plays the game against the game host at ADDRESS (an IPv4 address, default 127.0.0.1;\n"
    "its UDP port 1979), predicting it from the frames the host sends.\n"
    "  -nGAMES          the number of games to play, 1 or more (/n works too; default: games\n"
    "                   without end)\n"
    "  --settings FILE  the pilot's settings from FILE (NAME = VALUE lines, # comments), as\n"
    "                   felsarena --settings and tools/tune write them\n"
    "  --help           this text\n"
    "Exit code: 0 after the games, 1 after a fatal error on the link, 2 for a bad command line\n"
    "or settings file.\n";
const int EXIT_BAD_USAGE = 2;
const char* const DEFAULT_ADDRESS = "127.0.0.1";

// Before the host's first frame the wait for it is a poll at this pace, so that the pilot
// can say that it is waiting; after it the wait is the run loop's own.
const std::uint32_t WAIT_POLL_MS = 10;
const double WAIT_NOTICE_SECONDS = 3;

// Shared by the two replacement platform calls below, whose parameters leave no room for a
// context. `native` is a copy of the call table from before the replacement. `heard` goes from
// false to true once and is never set back.
struct Waiting {
    platform::Api native{};
    std::string address;
    bool heard = false;
    bool told = false;
    bool started = false;
    std::uint64_t start = 0;
};
Waiting waiting;

// Needs `waiting.start` to be set. The counter counts in ticks, so the difference is divided by
// its frequency to get seconds.
double secondsSinceStart() {
    const std::uint64_t now = waiting.native.performanceCounter();
    return static_cast<double>(now - waiting.start) /
           static_cast<double>(waiting.native.performanceFrequency());
}

// Stands in for the blocking wait. Once a frame has been heard it hands straight over to the
// native wait; until then it polls, so that control returns here often enough to print the notice.
int waitNoting(platform::SocketHandle sock) {
    if (waiting.heard) {
        return waiting.native.waitReadable(sock);
    }
    // The clock starts at the first wait, not at program start, and later calls keep that start,
    // so the seconds add up across several waits.
    if (!waiting.started) {
        waiting.started = true;
        waiting.start = waiting.native.performanceCounter();
    }
    for (;;) {
        const int ready = waiting.native.pollReadable(sock);
        // Only 0 keeps the loop going; any other result goes to the caller unchanged, as the
        // native wait's would.
        if (ready != 0) {
            return ready;
        }
        if (!waiting.told && secondsSinceStart() >= WAIT_NOTICE_SECONDS) {
            waiting.told = true;
            std::fprintf(stderr,
                         "felspilot: waiting for the game host at %s (UDP port %u): no frame "
                         "has come from it yet\n",
                         waiting.address.c_str(), static_cast<unsigned>(GAME_HOST_PORT));
            std::fflush(stderr);
        }
        waiting.native.sleepMs(WAIT_POLL_MS);
    }
}

long receiveNoting(platform::SocketHandle sock, void* buffer, std::size_t capacity,
                   std::uint32_t* fromAddress, std::uint16_t* fromPort) {
    const long length = waiting.native.receiveFrom(sock, buffer, capacity, fromAddress, fromPort);
    // Only a datagram of exactly a frame's length ends the polling phase. Other lengths, and
    // failures, are still returned to the caller but leave `heard` as it is.
    if (length == FRAME_PACKET_SIZE) {
        waiting.heard = true;
    }
    return length;
}

void noteTheWaitForTheHost(const std::string& address) {
    platform::Api& api = platform::api();
    // The copy must be taken before the two entries are replaced. Taken afterwards, or by a second
    // call of this function, `native` would hold the replacements and they would call themselves
    // without end.
    waiting.native = api;
    waiting.address = address;
    api.waitReadable = waitNoting;
    api.receiveFrom = receiveNoting;
}

bool isOption(const std::string& argument, char letter) {
    return argument.size() >= 2 && (argument[0] == '-' || argument[0] == '/') &&
           argument[1] == letter;
}

// "5": 1 or more, digits only.
bool parseGames(const std::string& text, long& games) {
    // strtol alone would accept leading blanks, a sign or trailing text, so "+5" and "5x" are
    // refused here.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise refuse a good number.
    errno = 0;
    games = std::strtol(text.c_str(), nullptr, 10);
    return errno == 0 && games >= 1 && games <= INT_MAX;
}

int badUsage(const std::string& message) {
    std::fprintf(stderr, "felspilot: %s (felspilot --help shows the command line)\n",
                 message.c_str());
    return EXIT_BAD_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    PilotPlayer player;
    std::string address;
    std::string games;  // the -n argument as given; empty: games without end
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h" || a == "-?" || a == "/?" || a == "/h") {
            std::fputs(USAGE_TEXT, stdout);
            return 0;
        }
        if (a == "--settings") {
            if (i + 1 >= argc) {
                return badUsage("--settings needs a file");
            }
            std::string error;
            // Writes into the player's own weights, so several --settings files apply in the order
            // given. The ++i steps over the file name, which would otherwise be read as an address
            // next.
            if (!pilot::ApplySettingsFile(player.planWeights(), argv[++i], error)) {
                std::fprintf(stderr, "felspilot: %s\n", error.c_str());
                return EXIT_BAD_USAGE;
            }
        } else if (isOption(a, 'n')) {
            long count = 0;
            if (!parseGames(a.substr(2), count)) {
                return badUsage("bad game count '" + a +
                                "': -n takes the number of games, 1 or more");
            }
            if (!games.empty()) {
                return badUsage("two game counts: '" + games + "' and '" + a + "'");
            }
            // Rebuilt from the parsed number, so "/n007" is passed on as "-n7".
            games = "-n" + std::to_string(count);
        } else if (a.size() > 1 && (a[0] == '-' || a[0] == '/')) {
            // A lone "-" or "/" does not come here; it goes on to the address check.
            return badUsage("unknown option '" + a + "'");
        } else if (!address.empty()) {
            return badUsage("two addresses: '" + address + "' and '" + a + "'");
        } else if (platform::nativeApi().parseAddress(a.c_str()) == platform::ADDRESS_NONE) {
            return badUsage("'" + a + "' is not an IPv4 address (such as 127.0.0.1)");
        } else {
            address = a;
        }
    }
    if (address.empty()) {
        address = DEFAULT_ADDRESS;
    }
    noteTheWaitForTheHost(address);
    // These pointers lead into `address` and `games`, so neither string may change or go out of
    // scope until the call below returns.
    std::vector<char*> rest = {argv[0], &address[0]};
    if (!games.empty()) {
        rest.push_back(&games[0]);
    }
    // The list ends in a null as argv does, and the count leaves it out: with a game count there
    // are four entries and 3 is passed.
    rest.push_back(nullptr);
    return PlayFromCommandLine(static_cast<int>(rest.size()) - 1, rest.data(), player, USAGE_TEXT);
}
