// felsdump: shows what a recording of the host's link (or one raw frame datagram) holds,
// frame by frame: the display list, or what the bot's decoder makes of it.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framedump.h"
#include "picture.h"
#include "pilotdraw.h"
#include "pilotreplay.h"
#include "pilotsettings.h"
#include "recording.h"
#include "replay.h"
#include "viewserver.h"

namespace {

// Turns a recording into text, JSON lines, pictures or a browser replay. The options are parsed
// and checked first, then the recording is read, and from there the program either serves the
// replay until a signal comes or walks through the frames once. That walk feeds a stateful decoder
// in file order, so frames before the chosen range are decoded but not shown. If asked, the
// pilot's player runs over the records beforehand and its results are looked up by frame index.
// Messages go to standard error; the exit status is 2 for bad options or settings and 1 for
// trouble with files, frames or the server.
enum class Mode { DECODED, LIST, JSON };

// Filled by parseOptions. Frame numbers count only the frame records of the file, from 0, and both
// ends of the range are included.
struct Options {
    Mode mode = Mode::DECODED;
    long from = 0;
    // A negative value can only be this default, because parseNumber refuses negative input.
    long to = -1;  // -1: to the last frame
    std::string file;
    std::string svg;  // picture of the first chosen frame
    std::string png;
    std::string sheet;  // contact sheet of every `every`-th chosen frame
    // Counts within the chosen frames, not within the file, and must stay at 1 or more because it
    // is used as a divisor.
    long every = 1;
    bool overlay = false;
    bool pilot = false;    // felspilot's player over the frames, its view drawn and told
    std::string settings;  // its settings file
    long servePort = 0;    // browser replay of the file; 0: none
    std::string viewAddress = "127.0.0.1";
    bool help = false;
};

// A picture of 1024 x 800 becomes a tile of 256 x 200, which with the gap of 4 makes the row of
// 204 pixels. The scale, the columns and the gap all enter the limit on tiles, so a change to one
// means working that limit out again.
const float SHEET_SCALE = 0.25f;
const int SHEET_COLUMNS = 10;
const int SHEET_GAP = 4;
// A picture is at most 32767 pixels high: 160 rows of 204.
const long MAX_SHEET_TILES = 1600;
// The port is cast to 16 bits in serve(), so nothing larger may get through the option check.
const long MAX_PORT = 65535;
// The longest pause before serve() notices a request to stop.
const auto STOP_LOOK_INTERVAL = std::chrono::milliseconds(100);

const char USAGE[] =
    "Usage: felsdump [options] FILE\n"
    "Shows the frames of a recording made with felshost --record FILE, or of a file that\n"
    "holds one raw frame datagram (1026 bytes).\n"
    "  (default)      what the bot's decoder and trackers make of each frame\n"
    "  --list         the display list instruction by instruction\n"
    "  --json         the decoded frames as one JSON object per line\n"
    "  --frame N      only frame N (frames count from 0 in the file)\n"
    "  --from N       frames from N on\n"
    "  --to N         frames up to N\n"
    "  --svg OUT      a picture of the first chosen frame as SVG\n"
    "  --png OUT      the same as PNG (1024 x 800)\n"
    "  --overlay      draw the decoder's objects and velocities over the picture\n"
    "  --pilot        run felspilot's player over the frames and keys of the recording and\n"
    "                 show its view of each frame: in words, in the pictures, in the replay\n"
    "  --settings S   felspilot's settings file for that (as felspilot --settings S)\n"
    "  --sheet OUT    a PNG contact sheet of the chosen frames\n"
    "  --every K      the sheet shows every K-th of them (default 1)\n"
    "  --serve PORT   replay the recording in a browser: serves a page on PORT\n"
    "  --view-address A  address of that page (default 127.0.0.1)\n"
    "  --help         this text\n"
    "Frames outside the range are still decoded, so tracking is that of the whole run.\n";

// Accepts a decimal number that fills the whole text: "12" passes, while "12x", an empty text,
// "-1" and a number too large for long fail. On failure value keeps what it had.
bool parseNumber(const char* text, long& value) {
    char* end = nullptr;
    // strtol reports overflow through errno but does not clear it on success, so an old error
    // would otherwise look like a new one.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 0) {
        return false;
    }
    value = v;
    return true;
}

// Returns false with a message at the first bad argument. A repeated option overwrites its earlier
// value; checks that involve two options wait until the loop is over, so the order on the command
// line does not matter to them.
bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Reads the argument after the option and, only if it is a valid number, steps i past it
        // so that the loop does not take it for a file name.
        auto numberOption = [&](long& out) {
            if (i + 1 >= argc || !parseNumber(argv[i + 1], out)) {
                error = "option " + a + " needs a number of 0 or more";
                return false;
            }
            ++i;
            return true;
        };
        long n = 0;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--list") {
            o.mode = Mode::LIST;
        } else if (a == "--json") {
            o.mode = Mode::JSON;
        } else if (a == "--overlay") {
            o.overlay = true;
        } else if (a == "--pilot") {
            o.pilot = true;
        } else if (a == "--settings") {
            if (i + 1 >= argc) {
                error = "option --settings needs a file";
                return false;
            }
            o.settings = argv[++i];
        } else if (a == "--svg" || a == "--png" || a == "--sheet") {
            if (i + 1 >= argc) {
                error = "option " + a + " needs a file";
                return false;
            }
            (a == "--svg" ? o.svg : a == "--png" ? o.png : o.sheet) = argv[++i];
        } else if (a == "--every") {
            if (!numberOption(o.every)) {
                return false;
            }
            // The main loop computes chosen % every, and a 0 there would divide by zero.
            if (o.every < 1) {
                error = "option --every needs a number of 1 or more";
                return false;
            }
        } else if (a == "--serve") {
            if (!numberOption(o.servePort)) {
                return false;
            }
            // Port 0 has to be refused here, since servePort 0 stands for no replay and the option
            // would be ignored without a word.
            if (o.servePort < 1 || o.servePort > MAX_PORT) {
                error = "option --serve needs a port from 1 to 65535";
                return false;
            }
        } else if (a == "--view-address") {
            if (i + 1 >= argc) {
                error = "option --view-address needs an address";
                return false;
            }
            o.viewAddress = argv[++i];
        } else if (a == "--frame") {
            if (!numberOption(n)) {
                return false;
            }
            // Writes both ends of the range, so a later --from or --to still changes its own end.
            o.from = o.to = n;
        } else if (a == "--from") {
            if (!numberOption(o.from)) {
                return false;
            }
        } else if (a == "--to") {
            if (!numberOption(o.to)) {
                return false;
            }
        } else if (a.compare(0, 1, "-") == 0 && a.size() > 1) {
            // A lone "-" does not get here: it is longer than nothing but names no option, so it
            // counts as a file name.
            error = "unknown option " + a;
            return false;
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            error = "more than one file: " + o.file + ", " + a;
            return false;
        }
    }
    if (!o.help && o.file.empty()) {
        error = "no file given";
        return false;
    }
    // Without the player the settings would have no effect, so this is reported and not passed
    // over.
    if (!o.settings.empty() && !o.pilot) {
        error = "option --settings is felspilot's: it needs --pilot";
        return false;
    }
    // The listing and the JSON output have no place for the pilot's figures.
    if (o.pilot && o.mode != Mode::DECODED) {
        error = "option --pilot goes with the default output, the pictures and --serve";
        return false;
    }
    // Only an upper end that was given is compared; --from 5 --to 3 is refused, while --from 5
    // alone runs to the end of the file.
    if (o.to >= 0 && o.from > o.to) {
        error = "no frames from " + std::to_string(o.from) + " to " + std::to_string(o.to) +
                ": --from is after --to";
        return false;
    }
    return true;
}

// An empty path means that the format was not asked for and counts as success. If the SVG fails,
// the PNG is not tried, so error holds the message of the first failure.
bool writePictures(const Options& o, const std::vector<picture::Stroke>& strokes,
                   std::string& error) {
    return (o.svg.empty() || picture::writeSvg(o.svg, strokes, error)) &&
           (o.png.empty() || picture::writePng(o.png, strokes, error));
}

// felspilot's player over the frames up to `last` (-1: all), with its progress and its
// verdict on the keys on standard error. False with a message for bad settings.
bool runPilot(const Options& o, const std::vector<host::Record>& records, long last,
              dump::PilotRun& run, std::string& error) {
    // Starts from the default weights, and the settings file changes them.
    pilot::PlanWeights weights;
    if (!o.settings.empty() && !pilot::ApplySettingsFile(weights, o.settings, error)) {
        return false;
    }
    // What the player says as it plays (a lock lost) goes with the progress, not among the
    // frames on standard output.
    std::fflush(stdout);
    // The player prints to standard output by itself, so the descriptor is redirected and not just
    // the stream. The flush before it sends text already buffered to the real output.
    const int output = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    run = dump::RunPilot(records, weights, last, [](long done, long total) {
        std::fprintf(stderr, "felsdump: felspilot's turns: %ld of %ld frames\n", done, total);
    });
    // Flushed while the redirection still holds; otherwise the player's buffered words would come
    // out among the frames after the restore.
    std::fflush(stdout);
    // A negative value means that dup failed and there is no saved descriptor to put back.
    if (output >= 0) {
        dup2(output, STDOUT_FILENO);
        close(output);
    }
    std::fprintf(stderr, "felsdump: %s\n", run.verdict().c_str());
    return true;
}

// The pilot's view of one frame, a line a figure.
std::string pilotText(const dump::PilotFrame& f) {
    std::string text;
    for (const auto& [name, value] : dump::PilotFigures(f)) {
        text += "  pilot " + name + ": " + value + "\n";
    }
    return text;
}

// The handler does nothing but set this flag, and volatile makes the loop in serve() read it
// afresh on each pass.
volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

// Serves the replay until SIGINT or SIGTERM.
int serve(const Options& o, const std::vector<host::Record>& records) {
    std::fprintf(stderr, "felsdump: decoding %s\n", o.file.c_str());
    // Declared before the server, whose callback holds a reference to it: locals are destroyed in
    // reverse order, so the replay outlives the server.
    dump::Replay replay(records, o.file);
    if (o.pilot) {
        dump::PilotRun run;
        std::string error;
        // Runs the pilot over the whole recording, as --from and --to do not apply to the replay.
        if (!runPilot(o, records, -1, run, error)) {
            std::fprintf(stderr, "felsdump: %s\n", error.c_str());
            return 2;
        }
        replay.setPilot(std::move(run));
    }
    view::ViewServer server([&replay](const view::Params& params, view::EventSink& sink) {
        replay.stream(params, sink);
    });
    std::string error;
    if (!server.start(o.viewAddress, static_cast<std::uint16_t>(o.servePort), error)) {
        std::fprintf(stderr, "felsdump: %s\n", error.c_str());
        return 1;
    }
    // The handlers are set only once the server has started. Until then, during the decoding or
    // the pilot's run, Ctrl-C ends the program in the default way.
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::fprintf(stderr, "felsdump: replay of %s (%ld frames) on http://%s:%ld/ (Ctrl-C ends it)\n",
                 o.file.c_str(), replay.frames(), o.viewAddress.c_str(), o.servePort);
    while (stopRequested == 0) {
        std::this_thread::sleep_for(STOP_LOOK_INTERVAL);
    }
    server.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "felsdump: %s\n%s", error.c_str(), USAGE);
        return 2;
    }
    if (options.help) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    std::vector<host::Record> records;
    // A damaged file is reported first; the frames before the fault are still shown.
    const bool intact = host::readRecording(options.file, records, error);
    // A damaged file with some readable records goes on, and intact turns the exit status of the
    // dump to 1 at the end.
    if (!intact) {
        std::fprintf(stderr, "felsdump: %s\n", error.c_str());
        if (records.empty()) {
            return 1;
        }
    }

    // The replay takes over here, so the range, the output mode and the picture options have no
    // effect with --serve.
    if (options.servePort != 0) {
        return serve(options, records);
    }

    // Asking for a picture replaces the text output: the loop below then prints nothing for the
    // frames.
    const bool pictures = !options.svg.empty() || !options.png.empty() || !options.sheet.empty();
    dump::Decoder decoder;
    std::vector<std::vector<picture::Stroke>> tiles;
    // The recording holds other records besides frames, so its size would give too high a count.
    const long frames =
        static_cast<long>(std::count_if(records.begin(), records.end(), [](const host::Record& r) {
            return r.type == host::Record::FRAME;
        }));
    // Also catches a file without frames, since from is at least 0. An upper end beyond the last
    // frame is accepted and simply never reached. After this check at least one frame is chosen.
    if (options.from >= frames) {
        std::fprintf(stderr, "felsdump: %s: no frame %ld (the file has %ld)\n",
                     options.file.c_str(), options.from, frames);
        return 1;
    }
    // Must be complete before the loop, which looks up the pilot's view by index. Frames after
    // --to are not needed, so the run ends there.
    dump::PilotRun pilotRun;
    if (options.pilot && !runPilot(options, records, options.to, pilotRun, error)) {
        std::fprintf(stderr, "felsdump: %s\n", error.c_str());
        return 2;
    }
    // Gives null for an index without a result, which is the case for each frame when --pilot is
    // off and pilotRun is empty. The pointer leads into pilotRun and lasts as long as that vector
    // is unchanged.
    const auto pilotFrame = [&pilotRun](long index) -> const dump::PilotFrame* {
        return index < static_cast<long>(pilotRun.frames.size())
                   ? &pilotRun.frames[static_cast<std::size_t>(index)]
                   : nullptr;
    };
    // Raised before use, so the first frame gets 0. It also counts the frames ahead of the range,
    // to keep the numbers those of the file.
    long index = -1;
    long chosen = 0;
    for (const host::Record& record : records) {
        if (record.type != host::Record::FRAME) {
            continue;
        }
        ++index;
        if (options.to >= 0 && index > options.to) {
            break;
        }
        FramePacket packet;
        // Copies the bytes into a packet of its own and relies on a frame record holding at least
        // that many.
        std::memcpy(&packet, record.bytes.data(), sizeof packet);
        // The trackers build on earlier frames, so this comes before the test for --from. The
        // plain listing reads only the packet and can do without the decoder.
        if (options.mode != Mode::LIST || pictures) {
            decoder.decode(packet);
        }
        if (index < options.from) {
            continue;
        }
        if (pictures) {
            std::vector<picture::Stroke> strokes = picture::drawFrame(packet);
            if (options.overlay) {
                picture::addOverlay(decoder.status(), strokes);
            }
            const dump::PilotFrame* p = pilotFrame(index);
            // Without --pilot the pointer is null; frames not marked as taken get no pilot view
            // drawn.
            if (p != nullptr && p->taken) {
                picture::addPilotView(p->view, strokes);
            }
            // Written at the first chosen frame only. That happens before the sheet label is
            // added, so the single pictures carry no number.
            if (chosen == 0 && !writePictures(options, strokes, error)) {
                std::fprintf(stderr, "felsdump: %s\n", error.c_str());
                return 1;
            }
            // With --from 10 and --every 3 the sheet gets frames 10, 13, 16 and so on, as chosen
            // starts from 0 at the first frame of the range.
            if (!options.sheet.empty() && chosen % options.every == 0) {
                // Checked before the push, so the sheet can hold exactly the maximum; one tile
                // more ends the run without writing a sheet.
                if (static_cast<long>(tiles.size()) >= MAX_SHEET_TILES) {
                    std::fprintf(
                        stderr,
                        "felsdump: more than %ld frames for the sheet; use a larger --every\n",
                        MAX_SHEET_TILES);
                    return 1;
                }
                picture::addLabel(std::to_string(index), strokes);
                // The strokes are moved and must not be used after this line in the same pass.
                tiles.push_back(std::move(strokes));
            }
            ++chosen;
            continue;
        }
        std::string text;
        switch (options.mode) {
            case Mode::LIST:
                text = "frame " + std::to_string(index) + " (host frame " +
                       std::to_string(record.hostFrame) + ")\n" + dump::listFrame(packet);
                break;
            case Mode::JSON:
                text = dump::describeJson(index, packet, decoder.status());
                break;
            case Mode::DECODED:
                text = dump::describeText(index, packet, decoder.status());
                // Adds the pilot's figures below the decoder's text when there is a result for
                // this frame.
                if (const dump::PilotFrame* p = pilotFrame(index)) {
                    text += pilotText(*p);
                }
                break;
        }
        std::fputs(text.c_str(), stdout);
    }
    // The sheet needs its full number of tiles, so it is written only after the last frame.
    if (!options.sheet.empty() &&
        !picture::writeSheet(options.sheet, tiles, SHEET_COLUMNS, SHEET_SCALE, SHEET_GAP, error)) {
        std::fprintf(stderr, "felsdump: %s\n", error.c_str());
        return 1;
    }
    // The flush brings out a failed write of buffered text, such as on a full disk. Status 0 needs
    // both that and an undamaged recording.
    return std::fflush(stdout) == 0 && intact ? 0 : 1;
}
