// Cuts the benchmarks' excerpts out of a recording of the simulated host: the frames are
// chosen by what the bot's decoder reads from them, so a changed game cannot shift them
// silently. Usage: benchpick RECORDING OUTDIR
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framedump.h"
#include "frames.h"
#include "recording.h"

namespace {

// Filters the recording down to its well-sized frame records, runs them through the decoder in
// order, and copies the chosen stretches into the excerpt files. Positions in Choice count within
// that filtered list, not within the recording's records. Nothing is written until a frame of each
// kind has been found, so an unsuitable recording leaves existing excerpts alone.
const std::uint32_t QUIET_MAX_ASTEROIDS = 4;
const int BUSY_SEQUENCE_FRAMES = 120;  // frames of the whole-turn benchmark, busy frame first

bool inPlay(const GameStatus& s) {
    return s.state == GameStatus::STATE_PLAYING && s.ship.IsPresent();
}

// Asking for at least one asteroid keeps out an empty field; 1 to 4 qualify.
bool isQuiet(const GameStatus& s) {
    return inPlay(s) && s.asteroidCount > 0 && s.asteroidCount <= QUIET_MAX_ASTEROIDS &&
           !s.saucer.IsPresent() && s.shotCount == 0 && s.explosionCount == 0;
}

bool isLetterEntry(const GameStatus& s) {
    return s.state == GameStatus::STATE_HIGHSCORE;
}

// A position of -1 means that no such frame has been found.
struct Choice {
    long quiet = -1;
    long busy = -1;
    long letters = -1;
};

// Decodes every frame in order, as the bot would, and takes the first frame of each kind;
// the busy frame must also have the warm-up frames before it and the sequence from it on
// in play, without a lost frame.
Choice choose(const std::vector<host::Record>& frames) {
    Choice choice;
    dump::Decoder decoder;
    const long count = static_cast<long>(frames.size());
    // Verdicts are stored per frame because judging a busy frame needs the frames after it, which
    // are not decoded yet during the pass.
    std::vector<bool> steadyPlay(frames.size());
    std::vector<bool> busy(frames.size());
    for (long i = 0; i < count; ++i) {
        const host::Record& record = frames[static_cast<std::size_t>(i)];
        FramePacket packet;
        // Relies on main having kept just the records of exactly this size.
        std::memcpy(&packet, record.bytes.data(), sizeof packet);
        decoder.decode(packet);
        const GameStatus& s = decoder.status();
        // The ship is not asked for here, so a stretch in which it is briefly gone still counts as
        // steady.
        steadyPlay[static_cast<std::size_t>(i)] =
            s.state == GameStatus::STATE_PLAYING && decoder.lostFrames() == 0;
        busy[static_cast<std::size_t>(i)] = bench::isBusy(s);
        if (choice.quiet < 0 && isQuiet(s)) {
            choice.quiet = i;
        }
        if (choice.letters < 0 && isLetterEntry(s)) {
            choice.letters = i;
        }
    }
    // The bounds keep the whole window inside the list: with 1000 frames, b runs from 16 to 880,
    // and the last window ends at frame 999.
    for (long b = bench::BUSY_WARMUP_FRAMES; b + BUSY_SEQUENCE_FRAMES <= count; ++b) {
        if (!busy[static_cast<std::size_t>(b)]) {
            continue;
        }
        bool steady = true;
        // Covers 136 frames, 16 before the busy one and 120 from it on; a single unsteady one
        // rules the candidate out.
        for (long i = b - bench::BUSY_WARMUP_FRAMES; i < b + BUSY_SEQUENCE_FRAMES; ++i) {
            steady = steady && steadyPlay[static_cast<std::size_t>(i)];
        }
        if (steady) {
            choice.busy = b;
            break;
        }
    }
    return choice;
}

// Writes the frames from first up to but not including end, keeping their original host frame
// numbers. The printed range is inclusive, hence end - 1.
bool writeExcerpt(const std::string& path, const std::vector<host::Record>& frames, long first,
                  long end) {
    host::RecordingWriter writer;
    std::string error;
    if (!writer.open(path, error)) {
        std::fprintf(stderr, "benchpick: %s\n", error.c_str());
        return false;
    }
    for (long i = first; i < end; ++i) {
        const host::Record& r = frames[static_cast<std::size_t>(i)];
        writer.write(host::Record::FRAME, r.hostFrame, r.bytes.data(), r.bytes.size());
    }
    // Closing can still report an error, so success is announced after it.
    if (!writer.close(error)) {
        std::fprintf(stderr, "benchpick: %s\n", error.c_str());
        return false;
    }
    std::printf("%s: frames %ld to %ld of the recording\n", path.c_str(), first, end - 1);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: benchpick RECORDING OUTDIR\n");
        return 2;
    }
    std::vector<host::Record> records;
    std::string error;
    if (!host::readRecording(argv[1], records, error)) {
        std::fprintf(stderr, "benchpick: %s\n", error.c_str());
        return 1;
    }
    std::vector<host::Record> frames;
    for (host::Record& r : records) {
        // Frame records of another size are dropped without a message. The rest are moved, so
        // records must not be used after this loop.
        if (r.type == host::Record::FRAME && r.bytes.size() == sizeof(FramePacket)) {
            frames.push_back(std::move(r));
        }
    }

    const Choice choice = choose(frames);
    // Names the first missing kind alone, even if several are missing.
    const char* missing = choice.quiet < 0     ? "quiet frame"
                          : choice.busy < 0    ? "busy frame with its warm-up and sequence"
                          : choice.letters < 0 ? "letter-entry frame"
                                               : nullptr;
    if (missing != nullptr) {
        std::fprintf(stderr, "benchpick: %s: no %s\n", argv[1], missing);
        return 1;
    }
    const std::string dir = argv[2];
    // The chain stops at the first failed write, and files written before it remain. Starting the
    // busy excerpt 16 frames early puts the busy frame at index 16, where bench::busyFrame looks
    // for it: a choice of 900 writes frames 884 to 1019.
    const bool written =
        writeExcerpt(dir + "/" + bench::QUIET_FILE, frames, choice.quiet, choice.quiet + 1) &&
        writeExcerpt(dir + "/" + bench::LETTERS_FILE, frames, choice.letters, choice.letters + 1) &&
        writeExcerpt(dir + "/" + bench::BUSY_FILE, frames, choice.busy - bench::BUSY_WARMUP_FRAMES,
                     choice.busy + BUSY_SEQUENCE_FRAMES);
    return written ? 0 : 1;
}
