// felsdump: shows what a recording of the host's link (or one raw frame datagram) holds,
// frame by frame: the display list, or what the bot's decoder makes of it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framedump.h"
#include "recording.h"

namespace {

enum class Mode { DECODED, LIST, JSON };

struct Options {
    Mode mode = Mode::DECODED;
    long from = 0;
    long to = -1;  // -1: to the last frame
    std::string file;
    bool help = false;
};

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
    "  --help         this text\n"
    "Frames outside the range are still decoded, so tracking is that of the whole run.\n";

bool parseNumber(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 0) {
        return false;
    }
    value = v;
    return true;
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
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
        } else if (a == "--frame") {
            if (!numberOption(n)) {
                return false;
            }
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
    return true;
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
    if (!host::readRecording(options.file, records, error)) {
        std::fprintf(stderr, "felsdump: %s\n", error.c_str());
        return 1;
    }

    dump::Decoder decoder;
    long index = -1;
    for (const host::Record& record : records) {
        if (record.type != host::Record::FRAME) {
            continue;
        }
        ++index;
        if (options.to >= 0 && index > options.to) {
            break;
        }
        FramePacket packet;
        std::memcpy(&packet, record.bytes.data(), sizeof packet);
        if (options.mode != Mode::LIST) {
            decoder.decode(packet);
        }
        if (index < options.from) {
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
                break;
        }
        std::fputs(text.c_str(), stdout);
    }
    if (index < options.from) {
        std::fprintf(stderr, "felsdump: %s: no frame %ld (the file has %ld)\n",
                     options.file.c_str(), options.from, index + 1);
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
