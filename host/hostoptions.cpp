// The simulated host's command-line options and their parser.
#include "hostoptions.h"

#include <cstdint>
#include <cstdlib>

#include "optionreader.h"

namespace host {

namespace {

// Turns the command line into a HostOptions and supplies the help text. The parser takes one
// option per round of its loop: flags set their field at once, while an option with a value
// fetches it from the reader and checks it before the field is written. A name that matches none
// of the comparisons goes to readFaultOption(), and one that is unknown there too ends the parse.
// The first error stops everything with a message, and fields set before it keep their new values.
const double MAX_FPS = 1000;

}  // namespace

// The defaults and limits in the text are typed out, not taken from the constants, so a change to
// DEFAULT_PORT, DEFAULT_FPS or the display delay's default or maximum must be made here too. The
// adjacent literals form one string, to which the fault options' own help is appended.
std::string hostUsage() {
    return "Usage: felshost [options]\n"
           "Simulated game host: plays the game and serves frame datagrams over UDP.\n"
           "  --address A    IPv4 address to listen on (default 127.0.0.1)\n"
           "  --port P       UDP port (default 1979, the port the bot sends to)\n"
           "  --seed S       how long the machine has run since its reset: attract-mode\n"
           "                 passes drawn from S, played before the first datagram is\n"
           "                 answered (default 1; 0: right after the reset)\n"
           "  --lockstep     the game moves only on key datagrams: one frame each during\n"
           "                 play, three each outside it; for tests and benchmarks\n"
           "  --fps F        frames per second in real time (default 61.5)\n"
           "  --games N      exit after N games (default: no limit)\n"
           "  --frames N     time limit per game in frames from the start key; at the limit\n"
           "                 the game ends as if the last ship were lost (default: none)\n"
           "  --ships N      ships at the start of a game, 3 or 4 (default 3)\n"
           "  --revision R   the game program's revision, 4 (production: the small saucer\n"
           "                 fires on entering and aims across the edges) or 2 (default 4)\n"
           "  --display-delay D\n"
           "                 steps between completing a display list and sending it: 1 as\n"
           "                 the game's double buffer does, 0 for the newest list, up to 4\n"
           "                 (default 1)\n"
           "  --json FILE    also write the summary as JSON to FILE\n"
           "  --record FILE  record every frame datagram sent and key datagram taken in\n"
           "                 to FILE (see felsdump)\n"
           "  --view PORT    serve a live view of the game to a browser on PORT\n"
           "  --view-address A  address of the view (default 127.0.0.1)\n"
           "  --quiet        no progress lines on standard error\n"
           "  --help         this text\n" +
           faultUsage();
}

bool parseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error) {
    OptionReader reader(argc, argv);
    while (reader.next()) {
        const std::string& name = reader.name();
        const std::string& value = reader.value();
        auto takeValue = [&]() { return reader.takeValue(error); };
        // False covers both a missing value and a refused one, so a caller needs one test only and
        // can return at once with the message already in error.
        auto number = [&](long long low, long long high, long long& out) {
            if (!takeValue()) {
                return false;
            }
            if (!ParseWhole(value, low, high, out)) {
                error = "bad value for " + name + ": '" + value + "'";
                return false;
            }
            return true;
        };
        // Wide enough for every range below. The bounds passed to number() are what keep the later
        // casts lossless: 65535 belongs to a 16-bit port, INT32_MAX to an int.
        long long n = 0;
        if (name == "--help" || name == "-h") {
            // Parsing goes on, so a bad option after --help still makes the whole parse fail, with
            // help already set.
            options.help = true;
        } else if (name == "--lockstep") {
            options.lockstep = true;
        } else if (name == "--quiet") {
            options.quiet = true;
        } else if (name == "--address") {
            if (!takeValue()) {
                return false;
            }
            options.address = value;
        } else if (name == "--view-address") {
            if (!takeValue()) {
                return false;
            }
            options.viewAddress = value;
        } else if (name == "--view") {
            // 0 is left out because viewPort 0 stands for no view.
            if (!number(1, 65535, n)) {
                return false;
            }
            options.viewPort = static_cast<std::uint16_t>(n);
        } else if (name == "--json") {
            if (!takeValue()) {
                return false;
            }
            options.json = value;
        } else if (name == "--record") {
            if (!takeValue()) {
                return false;
            }
            options.record = value;
        } else if (name == "--port") {
            // Port 0 is refused: bind() would take it as a request for any free port, which the
            // peer could not know.
            if (!number(1, 65535, n)) {
                return false;
            }
            options.port = static_cast<std::uint16_t>(n);
        } else if (name == "--seed") {
            // The upper limit is that of long long, through which number() passes the value, so
            // the upper half of the unsigned 64-bit range cannot be given.
            if (!number(0, INT64_MAX, n)) {
                return false;
            }
            options.seed = static_cast<std::uint64_t>(n);
        } else if (name == "--games") {
            if (!number(0, INT32_MAX, n)) {
                return false;
            }
            options.games = static_cast<int>(n);
        } else if (name == "--frames") {
            if (!number(0, INT32_MAX, n)) {
                return false;
            }
            options.frames = static_cast<int>(n);
        } else if (name == "--ships") {
            if (!number(3, 4, n)) {
                return false;
            }
            options.ships = static_cast<int>(n);
        } else if (name == "--revision") {
            if (!takeValue()) {
                return false;
            }
            // Compared as text, which also refuses other spellings of the two numbers, such as 04.
            if (value != "2" && value != "4") {
                error = "bad value for --revision: '" + value + "' (2 or 4)";
                return false;
            }
            options.revision = value == "2" ? 2 : 4;
        } else if (name == "--display-delay") {
            if (!number(0, MAX_DISPLAY_DELAY, n)) {
                return false;
            }
            options.displayDelay = static_cast<int>(n);
        } else if (name == "--fps") {
            if (!takeValue()) {
                return false;
            }
            char* end = nullptr;
            const double fps = std::strtod(value.c_str(), &end);
            // The end pointer must have reached the closing zero, so 61.5x is refused at the x.
            // The test is !(fps > 0) because strtod() also reads nan, for which every ordered
            // comparison is false: fps <= 0 would let it through. An infinite value fails against
            // MAX_FPS.
            if (value.empty() || *end != '\0' || !(fps > 0) || fps > MAX_FPS) {
                error = "bad value for --fps: '" + value + "'";
                return false;
            }
            options.fps = fps;
        } else if (readFaultOption(reader, options.faults, error)) {
            // True from readFaultOption() means only that the option was one of its own; a bad
            // value shows in error. This needs error to be empty when the parse begins, as nothing
            // here clears it.
            if (!error.empty()) {
                return false;
            }
        } else {
            error = "unknown option '" + name + "'";
            return false;
        }
    }
    return true;
}

}  // namespace host
