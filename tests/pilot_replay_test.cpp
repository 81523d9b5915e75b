// felspilot's player replayed over a recording of its own lockstep game: its keys are the
// recorded ones frame for frame, a recorded key changed is found at its frame, and felsdump
// tells it, draws the view into its pictures and takes the player's settings.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pilot_recording.h"
#include "pilotreplay.h"
#include "png_pixels.h"
#include "recording.h"
#include "strokes.h"
#include "test_files.h"
#include "test_loopback.h"

namespace {

const int GAME_FRAMES = 300;
const std::size_t KEYS_BYTE = 6;

std::vector<host::Record> recordGame(const char* address, const std::string& name) {
    const std::string path = ::testing::TempDir() + name + ".rec";
    std::string log;
    EXPECT_TRUE(testhost::recordPilotGame(FELSHOST_BINARY, FELSPILOT_BINARY, address, GAME_FRAMES,
                                          path, log))
        << log;
    std::vector<host::Record> records;
    std::string error;
    EXPECT_TRUE(host::readRecording(path, records, error)) << error;
    return records;
}

// The frame index of the first frame of play whose view has a planned shot.
long firstPlannedShot(const dump::PilotRun& run, long from = 0) {
    for (long i = from; i < static_cast<long>(run.frames.size()); ++i) {
        const dump::PilotFrame& f = run.frames[static_cast<std::size_t>(i)];
        if (f.taken && f.view.plan.any) {
            return i;
        }
    }
    return -1;
}

TEST(PilotReplay, ItsKeysAreTheRecordedOnesOverAWholeLockstepGame) {
    std::vector<host::Record> records = recordGame(testnet::loopback("127.0.6.20"), "replay_keys");
    ASSERT_FALSE(records.empty());
    const dump::PilotRun run = dump::RunPilot(records, pilot::PlanWeights(), -1, nullptr);
    EXPECT_GE(run.answered, GAME_FRAMES);
    EXPECT_EQ(run.compared, run.answered);
    EXPECT_EQ(run.differing, 0) << run.verdict();
    EXPECT_EQ(run.unanswered, 0) << run.verdict();
    EXPECT_EQ(run.verdict().find("felspilot's keys equal the recorded keys in all"), 0u)
        << run.verdict();
    // The views were kept: the lock found, shots claimed.
    bool locked = false;
    bool claimed = false;
    for (const dump::PilotFrame& f : run.frames) {
        locked = locked || (f.taken && f.view.locked);
        for (const pilot::ViewShot& s : f.view.shots) {
            claimed = claimed || s.targetId != pilot::TARGET_NONE;
        }
    }
    EXPECT_TRUE(locked);
    EXPECT_TRUE(claimed);
    // The frames the views name are the file's, as --frame and the page count them: each
    // view is of its own frame, and the lock is dated by the frame whose view found it.
    long firstLocked = -1;
    for (long i = 0; i < static_cast<long>(run.frames.size()); ++i) {
        const dump::PilotFrame& f = run.frames[static_cast<std::size_t>(i)];
        if (!f.taken) {
            continue;
        }
        EXPECT_EQ(f.view.frame, i);
        if (f.view.locked) {
            firstLocked = firstLocked < 0 ? i : firstLocked;
            EXPECT_EQ(f.view.lockedSince, firstLocked) << "frame " << i;
        }
    }

    // One recorded answer changed in the middle of play: the replay parts there, and says so.
    const long changed = firstPlannedShot(run, static_cast<long>(run.frames.size()) / 2);
    ASSERT_GT(changed, 0);
    long frame = -1;
    for (host::Record& r : records) {
        frame += r.type == host::Record::FRAME ? 1 : 0;
        if (frame == changed && r.type == host::Record::KEYS) {
            r.bytes[KEYS_BYTE] ^= KeysPacket::KEY_HYPERSPACE;
            break;
        }
    }
    const dump::PilotRun parted = dump::RunPilot(records, pilot::PlanWeights(), -1, nullptr);
    EXPECT_EQ(parted.firstParting, changed);
    EXPECT_NE(parted.verdict().find("part from the recorded keys at frame " +
                                    std::to_string(changed) + " (recorded "),
              std::string::npos)
        << parted.verdict();
    EXPECT_NE(parted.verdict().find("hyperspace"), std::string::npos) << parted.verdict();
}

struct Output {
    int code = -1;
    std::string out, err;
};

Output felsdump(const std::string& arguments, const std::string& name) {
    const std::string base = ::testing::TempDir() + "pilot_replay_" + name;
    const std::string command =
        "'" FELSDUMP_BINARY "' " + arguments + " >'" + base + ".out' 2>'" + base + ".err'";
    const int status = std::system(command.c_str());
    Output o;
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = testfiles::readFile(base + ".out");
    o.err = testfiles::readFile(base + ".err");
    return o;
}

// Pixels of the picture in the ink.
long inked(const testpng::Image& image, picture::PilotInk ink) {
    const picture::InkColour c = picture::pilotInkColour(ink);
    const int LIT = 100;
    long n = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            n += image.inks(x, y, c.red, c.green, c.blue, LIT) ? 1 : 0;
        }
    }
    return n;
}

TEST(PilotReplay, FelsdumpTellsItDrawsItAndTakesTheSettings) {
    const std::string path = ::testing::TempDir() + "replay_program.rec";
    std::string log;
    ASSERT_TRUE(testhost::recordPilotGame(FELSHOST_BINARY, FELSPILOT_BINARY,
                                          testnet::loopback("127.0.6.21"), GAME_FRAMES, path, log))
        << log;
    std::vector<host::Record> records;
    std::string error;
    ASSERT_TRUE(host::readRecording(path, records, error)) << error;
    const long frame = firstPlannedShot(dump::RunPilot(records, pilot::PlanWeights(), -1, nullptr));
    ASSERT_GT(frame, 0);
    const std::string at = " --frame " + std::to_string(frame) + " '" + path + "'";

    const Output text = felsdump("--pilot" + at, "text");
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_NE(text.err.find("felspilot's keys equal the recorded keys in all"), std::string::npos)
        << text.err;
    EXPECT_NE(text.err.find("felspilot's turns: " + std::to_string(frame + 1) + " of "),
              std::string::npos)
        << "the run goes as far as the frame shown: " << text.err;
    EXPECT_NE(text.out.find("  pilot plan: "), std::string::npos) << text.out;

    // The planned shot is drawn in its ink with --pilot, and nothing of the pilot without.
    const std::string png = ::testing::TempDir() + "pilot_replay.png";
    for (const bool pilot : {true, false}) {
        std::remove(png.c_str());
        const Output o = felsdump(std::string(pilot ? "--pilot" : "") + " --png '" + png + "'" + at,
                                  pilot ? "png" : "png_plain");
        ASSERT_EQ(o.code, 0) << o.err;
        const testpng::Image image = testpng::readPng(png, error);
        ASSERT_EQ(image.width, picture::FIELD_WIDTH) << error;
        if (pilot) {
            EXPECT_GT(inked(image, picture::PILOT_PLAN), 20);
        } else {
            EXPECT_EQ(inked(image, picture::PILOT_PLAN), 0);
            EXPECT_EQ(inked(image, picture::PILOT_EXACT), 0);
        }
    }

    // Settings other than those it played with: the keys part, and the replay says where.
    const std::string settings = ::testing::TempDir() + "pilot_replay.settings";
    std::ofstream(settings) << "lookaheadTargets = 1\n";
    const Output other = felsdump("--pilot --settings '" + settings + "' '" + path + "'", "other");
    ASSERT_EQ(other.code, 0) << other.err;
    EXPECT_NE(other.err.find("felspilot's keys part from the recorded keys at frame "),
              std::string::npos)
        << other.err;

    struct Refused {
        std::string arguments;
        std::string message;
    };
    const Refused refused[] = {
        {"--settings '" + settings + "' '" + path + "'", "it needs --pilot"},
        {"--pilot --json '" + path + "'", "--pilot goes with the default output"},
        {"--pilot --settings '" + settings + ".none' '" + path + "'", "pilot_replay.settings.none"},
    };
    for (const Refused& r : refused) {
        const Output o = felsdump(r.arguments, "refused");
        EXPECT_EQ(o.code, 2) << r.arguments;
        EXPECT_NE(o.err.find(r.message), std::string::npos) << o.err;
    }
}

}  // namespace
