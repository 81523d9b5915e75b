// felsdump: shows what a recording of the host's link (or one raw frame datagram) holds,
// frame by frame: the display list, or what the bot's decoder makes of it.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framedump.h"
#include "picture.h"
#include "recording.h"

namespace {

enum class Mode { DECODED, LIST, JSON };

struct Options {
    Mode mode = Mode::DECODED;
    long from = 0;
    long to = -1;  // -1: to the last frame
    std::string file;
    std::string svg;  // picture of the first chosen frame
    std::string png;
    std::string sheet;  // contact sheet of every `every`-th chosen frame
    long every = 1;
    bool overlay = false;
    bool help = false;
};

const float SHEET_SCALE = 0.25f;
const int SHEET_COLUMNS = 10;
const int SHEET_GAP = 4;
const long MAX_SHEET_TILES = 2000;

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
    "  --png OUT      the same as PNG (1024 x 768)\n"
    "  --overlay      draw the decoder's objects and velocities over the picture\n"
    "  --sheet OUT    a PNG contact sheet of the chosen frames\n"
    "  --every K      the sheet shows every K-th of them (default 1)\n"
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
        } else if (a == "--overlay") {
            o.overlay = true;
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
            if (o.every < 1) {
                error = "option --every needs a number of 1 or more";
                return false;
            }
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

bool writePictures(const Options& o, const std::vector<picture::Stroke>& strokes,
                   std::string& error) {
    if (!o.svg.empty()) {
        std::FILE* file = std::fopen(o.svg.c_str(), "w");
        const std::string svg = picture::toSvg(strokes);
        const bool written = file != nullptr && std::fputs(svg.c_str(), file) >= 0;
        if (file == nullptr || std::fclose(file) != 0 || !written) {
            error = "cannot write " + o.svg;
            return false;
        }
    }
    if (!o.png.empty()) {
        picture::Raster raster(picture::FIELD_WIDTH, picture::FIELD_HEIGHT);
        raster.draw(strokes, 1.0f, 0, 0);
        return raster.writePng(o.png, error);
    }
    return true;
}

bool writeSheet(const std::string& path, const std::vector<std::vector<picture::Stroke>>& tiles,
                std::string& error) {
    const int tileWidth = static_cast<int>(picture::FIELD_WIDTH * SHEET_SCALE);
    const int tileHeight = static_cast<int>(picture::FIELD_HEIGHT * SHEET_SCALE);
    const int count = static_cast<int>(tiles.size());
    const int columns = std::max(1, std::min(count, SHEET_COLUMNS));
    const int rows = std::max(1, (count + columns - 1) / columns);
    picture::Raster raster(columns * (tileWidth + SHEET_GAP) - SHEET_GAP,
                           rows * (tileHeight + SHEET_GAP) - SHEET_GAP);
    for (int i = 0; i < count; ++i) {
        raster.draw(tiles[static_cast<std::size_t>(i)], SHEET_SCALE,
                    (i % columns) * (tileWidth + SHEET_GAP),
                    (i / columns) * (tileHeight + SHEET_GAP));
    }
    return raster.writePng(path, error);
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
    if (!intact) {
        std::fprintf(stderr, "felsdump: %s\n", error.c_str());
        if (records.empty()) {
            return 1;
        }
    }

    const bool pictures = !options.svg.empty() || !options.png.empty() || !options.sheet.empty();
    if ((!options.png.empty() || !options.sheet.empty()) && !picture::pngAvailable()) {
        std::fprintf(stderr, "felsdump: built without PNG support (libpng)\n");
        return 1;
    }
    dump::Decoder decoder;
    std::vector<std::vector<picture::Stroke>> tiles;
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
        std::memcpy(&packet, record.bytes.data(), sizeof packet);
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
            if (chosen == 0 && !writePictures(options, strokes, error)) {
                std::fprintf(stderr, "felsdump: %s\n", error.c_str());
                return 1;
            }
            if (!options.sheet.empty() && chosen % options.every == 0) {
                if (static_cast<long>(tiles.size()) >= MAX_SHEET_TILES) {
                    std::fprintf(
                        stderr,
                        "felsdump: more than %ld frames for the sheet; use a larger --every\n",
                        MAX_SHEET_TILES);
                    return 1;
                }
                picture::addLabel(std::to_string(index), strokes);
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
                break;
        }
        std::fputs(text.c_str(), stdout);
    }
    if (index < options.from) {
        std::fprintf(stderr, "felsdump: %s: no frame %ld (the file has %ld)\n",
                     options.file.c_str(), options.from, index + 1);
        return 1;
    }
    if (!options.sheet.empty() && !writeSheet(options.sheet, tiles, error)) {
        std::fprintf(stderr, "felsdump: %s\n", error.c_str());
        return 1;
    }
    return std::fflush(stdout) == 0 && intact ? 0 : 1;
}
