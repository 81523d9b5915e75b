// Cuts recordings of the simulated host into seed corpora for the fuzz targets: single
// frames, short frame sequences, letter-entry frames and small recording files.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framedump.h"
#include "game.h"
#include "recording.h"

namespace {

// Turns each recording named on the command line into seed files, with one Cutter per recording.
// Its cut method collects the frame records and decodes them in order to pick single frames and
// letter-entry frames, then takes runs of neighbouring frames and runs of raw records at fixed
// strides. put and smallRecording write the files and count them in written, which main adds up. A
// failed write does not stop the cutting of that recording, but main then returns 1 without
// reading the next one.
const char USAGE[] =
    "Usage: fuzz_corpus OUTDIR RECORDING...\n"
    "Writes seed inputs to OUTDIR/fuzz_frame, fuzz_frames, fuzz_highscore and\n"
    "fuzz_recording (the directories must exist).\n";

const std::size_t FRAME_EVERY = 25;  // besides every frame whose phase changed
// The caps hold per recording, because cut starts its counters at zero: two recordings can give up
// to 120 single frames.
const std::size_t MAX_FRAMES = 60;
const std::size_t SEQUENCE_EVERY = 100;
const std::size_t SEQUENCE_LENGTH = 4;
const std::size_t MAX_SEQUENCES = 20;
const std::size_t ENTRY_EVERY = 5;
const std::size_t MAX_ENTRY_FRAMES = 40;
const std::size_t RECORDING_EVERY = 150;
const std::size_t RECORDING_LENGTH = 6;  // records per small recording
const std::size_t MAX_RECORDINGS = 10;

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "fuzz_corpus: cannot create %s\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed after a short write too. It also flushes the
    // buffer, so a write error may show up only here.
    return std::fclose(file) == 0 && written;
}

// The directory goes first, so a dot in a directory name cannot cut the result: "a.b/run1.frec"
// gives "run1". Only the last extension is dropped.
std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

struct Cutter {
    std::string out;
    std::string prefix;
    std::size_t written = 0;

    // With out "seeds" and prefix "run1", put("fuzz_frame", 3, bytes) writes
    // seeds/fuzz_frame/run1-3. The prefix keeps seeds of differently named recordings apart.
    bool put(const char* target, std::size_t n, const std::vector<std::uint8_t>& bytes) {
        ++written;
        return writeFile(out + "/" + target + "/" + prefix + "-" + std::to_string(n), bytes);
    }

    bool cut(const std::vector<host::Record>& records) {
        // Points into records, which must stay unchanged while the frames are in use.
        std::vector<const host::Record*> frames;
        for (const host::Record& r : records) {
            if (r.type == host::Record::FRAME) {
                frames.push_back(&r);
            }
        }
        dump::Decoder decoder;
        Connection link("127.0.0.1");  // the reader needs one; it is never used
        Game reader(link, nullptr);
        GameStatus::State last = GameStatus::STATE_UNKNOWN;
        std::size_t singles = 0;
        std::size_t entries = 0;
        std::size_t entryFrames = 0;
        bool ok = true;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const std::vector<std::uint8_t>& bytes = frames[i]->bytes;
            FramePacket packet;
            std::memcpy(&packet, bytes.data(), sizeof packet);
            // Decodes the frames that are not saved as well, so that now and last belong to
            // neighbouring frames.
            decoder.decode(packet);
            const GameStatus::State now = decoder.status().state;
            if ((now != last || i % FRAME_EVERY == 0) && singles < MAX_FRAMES) {
                // put comes before ok in the test, so later seeds are still written after one has
                // failed.
                ok = put("fuzz_frame", singles++, bytes) && ok;
            }
            last = now;
            if (reader.InterpretHighscoreScreen(packet, 0, nullptr)) {
                // The counter moves on for each entry frame, saved or not, so the 1st, 6th and
                // 11th are taken. The cap of 40 is reached at the 196th.
                if (entryFrames++ % ENTRY_EVERY == 0 && entries < MAX_ENTRY_FRAMES) {
                    ok = put("fuzz_highscore", entries++, bytes) && ok;
                }
            }
        }
        std::size_t sequences = 0;
        // Adding to i instead of subtracting from the size keeps the unsigned test right for fewer
        // than four frames, which give no sequence. All 20 sequences need 1904 frames.
        for (std::size_t i = 0; i + SEQUENCE_LENGTH <= frames.size() && sequences < MAX_SEQUENCES;
             i += SEQUENCE_EVERY) {
            std::vector<std::uint8_t> bytes;
            for (std::size_t k = i; k < i + SEQUENCE_LENGTH; ++k) {
                bytes.insert(bytes.end(), frames[k]->bytes.begin(), frames[k]->bytes.end());
            }
            ok = put("fuzz_frames", sequences++, bytes) && ok;
        }
        std::size_t small = 0;
        // Counts records of each type, not just frames, so a small recording keeps the mix of the
        // original. Starts are 0, 150, 300 and so on.
        for (std::size_t i = 0; i + RECORDING_LENGTH <= records.size() && small < MAX_RECORDINGS;
             i += RECORDING_EVERY) {
            ok = smallRecording(records, i, small++) && ok;
        }
        return ok;
    }

    // The caller makes sure that RECORDING_LENGTH records exist from first on; there is no range
    // check here.
    bool smallRecording(const std::vector<host::Record>& records, std::size_t first,
                        std::size_t n) {
        const std::string path = out + "/fuzz_recording/" + prefix + "-" + std::to_string(n);
        host::RecordingWriter writer;
        std::string error;
        if (!writer.open(path, error)) {
            std::fprintf(stderr, "fuzz_corpus: %s\n", error.c_str());
            return false;
        }
        for (std::size_t i = first; i < first + RECORDING_LENGTH; ++i) {
            writer.write(records[i].type, records[i].hostFrame, records[i].bytes.data(),
                         records[i].bytes.size());
        }
        ++written;
        if (!writer.close(error)) {
            std::fprintf(stderr, "fuzz_corpus: %s\n", error.c_str());
            return false;
        }
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    std::size_t total = 0;
    for (int i = 2; i < argc; ++i) {
        std::vector<host::Record> records;
        std::string error;
        if (!host::readRecording(argv[i], records, error)) {
            std::fprintf(stderr, "fuzz_corpus: %s\n", error.c_str());
            return 1;
        }
        Cutter cutter{argv[1], baseName(argv[i])};
        if (!cutter.cut(records)) {
            return 1;
        }
        total += cutter.written;
    }
    std::printf("fuzz_corpus: %zu seed files from %d recording(s)\n", total, argc - 2);
    return 0;
}
