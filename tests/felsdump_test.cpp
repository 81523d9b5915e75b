// The frame dump: the instruction listing, the decoded frame as JSON, and the program on
// recordings, raw frames and damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <cairo.h>

#include <nlohmann/json.hpp>

#include "displaylist.h"
#include "framedump.h"
#include "picture.h"
#include "recording.h"

namespace {

// Checks a frame dump at three levels: functions that turn a frame into a listing, JSON or
// strokes, the picture writers, and the felsdump program run as a child process. Frames are built
// with DisplayListWriter, packed by packetOf, then handed straight to the functions or written to
// files for the program. Most expected coordinates, scores and counts go back to the one scene in
// playFrame, so a change there shifts expectations in many tests. A Decoder carries state from
// frame to frame, so the order of decode calls matters, and status() has to be read before the
// next frame is decoded.
FramePacket packetOf(const DisplayListWriter& list, std::uint8_t frameNumber = 0) {
    FramePacket packet;
    list.copyTo(packet);
    packet.frameNumber = frameNumber;
    return packet;
}

// Reads in binary so that byte offsets and exact comparisons hold. A file that cannot be opened
// yields an empty string, so a missing output shows up as a failed content check in the caller.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The left column counts 16-bit words in hex, not instructions: LABS at 001 takes two words, so
// the next entry is 003.
TEST(FrameListing, EveryInstructionFormWithItsFields) {
    // The constructor itself writes the first instruction, the JMPL 0x201 at word 000; no call
    // below accounts for it.
    DisplayListWriter list(JUMP_BUFFER_B);
    list.position(384, 500, 1);
    // Negative components are stored as a sign bit plus magnitude. Here -5 becomes 0x405, and with
    // z=12 in the top four bits the second word is c405; the first word, 700a, holds the scale 7
    // and dy=10.
    list.longVector(7, -5, 10, 12);
    // 1023 is the largest magnitude ten bits can hold, so both signs are tried at the limit: 3ff
    // for +1023 and 7ff for -1023.
    list.longVector(0, 1023, -1023, 0);
    // The two bits of ss lie apart in the word, bit 11 the low one and bit 3 the high one. The
    // pair ss=3 (f97e) and ss=1 (fff3) would expose a swap of the two.
    list.shortVector(3, -2, 1, 7);
    list.shortVector(1, 3, -3, 15);
    // Asteroid shapes are named from one, so index 3 is listed as shape 4, while explosion
    // patterns keep their index, so 2 stays pattern 2.
    list.call(vrom::ASTEROID[3]);
    list.call(vrom::EXPLOSION[2]);
    list.call(vrom::SAUCER);
    list.call(vrom::SHIP_ICON);
    list.call(vrom::LETTER['Q' - 'A']);
    // Digit 0 and letter O share one picture at 0xadd, so the address alone cannot tell them apart
    // and the listing names both.
    list.call(vrom::DIGIT[0]);
    list.call(vrom::DIGIT[7]);
    list.call(vrom::BLANK);
    list.call(0x123);
    // Neither a return nor the jump after it ends the listing; it runs on to the HALT.
    list.ret();
    list.jump(0x201);
    list.halt();
    list.position(1, 2, 3);  // after the halt: not listed
    EXPECT_EQ(dump::listFrame(packetOf(list)),
              "000  e201       JMPL 0x201\n"
              "001  a1f4 1180  LABS x=384 y=500 scale=1\n"
              "003  700a c405  VCTR scale=7 dx=-5 dy=10 z=12\n"
              "005  07ff 03ff  VCTR scale=0 dx=1023 dy=-1023 z=0\n"
              "007  f97e       SVEC ss=3 dx=-2 dy=1 z=7\n"
              "008  fff3       SVEC ss=1 dx=3 dy=-3 z=15\n"
              "009  c91a       JSRL 0x91a  ; asteroid shape 4\n"
              "00a  c896       JSRL 0x896  ; explosion pattern 2\n"
              "00b  c929       JSRL 0x929  ; saucer\n"
              "00c  ca6d       JSRL 0xa6d  ; reserve ship icon\n"
              "00d  caea       JSRL 0xaea  ; letter Q\n"
              "00e  cadd       JSRL 0xadd  ; letter O / digit 0\n"
              "00f  cb56       JSRL 0xb56  ; digit 7\n"
              "010  cb2c       JSRL 0xb2c  ; blank\n"
              "011  c123       JSRL 0x123  ; no known picture\n"
              "012  d000       RTSL\n"
              "013  e201       JMPL 0x201\n"
              "014  b0b0       HALT\n");
}

// A frame of play: ship, saucer, one large asteroid, a shot, an explosion, score and a
// reserve ship; the asteroid is at (x, 400).
FramePacket playFrame(int asteroidX, std::uint8_t frameNumber) {
    DisplayListWriter list;
    list.position(500, 460, 14);
    list.settle(14);
    // The ship is recognised from this pair of vectors. The view the JSON test expects, [1536,0],
    // equals the first minus the second: 768 - (-768) and -256 - (-256).
    list.longVector(6, 768, -256, 12);
    list.longVector(6, -768, -256, 12);
    list.position(300, 300, 15);
    list.settle(15);
    list.call(vrom::SAUCER);
    list.position(asteroidX, 400, 0);
    list.settle(0);
    list.call(vrom::ASTEROID[1]);
    list.position(700, 200, 0);
    list.settle(0);
    list.call(vrom::EXPLOSION[3]);
    list.position(600, 640, 15);
    list.settle(15);
    // A bright vector of zero length is a dot, which decodes as the shot at (600, 640).
    list.longVector(7, 0, 0, 15);
    list.call(vrom::COPYRIGHT);
    list.position(100, 876, 1);
    list.longVector(7, 0, 0, 0);
    list.scoreDigits(1230);
    list.position(160, 852, 14);
    // One icon is drawn, hence the "lives":1 in the expected JSON.
    list.call(vrom::SHIP_ICON);
    list.halt();
    return packetOf(list, frameNumber);
}

TEST(FrameDecoding, JsonOfKnownFramesWithTheTrackersOverThem) {
    dump::Decoder decoder;
    // Frame numbers 254, 255, 1: the wrap is followed and one frame counts as lost. The
    // asteroid moves by 3, then by 6 (over two frames); the bot's young estimate averages
    // the displacements before the newest, so it reads 3.
    decoder.decode(playFrame(100, 254));
    // The status describes the frame decoded last, so this text has to be made before the next
    // decode call.
    const std::string first = dump::describeJson(0, playFrame(100, 254), decoder.status());
    decoder.decode(playFrame(103, 255));
    EXPECT_EQ(decoder.lostFrames(), 0);
    decoder.decode(playFrame(109, 1));
    // From 255 to 1 is a distance of 2 modulo 256: one frame is missing, and frameno goes on to
    // 255 + 2 = 257.
    EXPECT_EQ(decoder.lostFrames(), 1);
    std::string third = dump::describeJson(2, playFrame(109, 1), decoder.status());
    // The expected text leaves the tracker's tag values open, so each number is replaced by T
    // before the comparison.
    third = std::regex_replace(third, std::regex("\"tag\":-?[0-9]+"), "\"tag\":T");

    EXPECT_EQ(first.find("{\"frame\":0,\"frameNumber\":254,\"frameno\":254,"), 0u) << first;
    EXPECT_EQ(third,
              "{\"frame\":2,\"frameNumber\":1,\"frameno\":257,\"state\":\"playing\","
              "\"events\":\"\",\"score\":1230,\"lives\":1,\"waveCount\":1,"
              "\"ship\":{\"present\":true,\"x\":500,\"y\":460,\"view\":[1536,0],"
              "\"viewStep\":0},\"saucer\":{\"size\":15,\"x\":300,\"y\":300},"
              "\"asteroids\":[{\"x\":109,\"y\":400,\"shape\":2,\"scale\":0}],"
              "\"shots\":[{\"x\":600,\"y\":640}],"
              "\"explosions\":[{\"x\":700,\"y\":200,\"pattern\":3,\"scale\":0}],"
              "\"tracked\":{\"asteroids\":[{\"tag\":T,\"age\":3,\"x\":109,\"y\":400,"
              "\"vx\":3,\"vy\":0}],\"shots\":[{\"tag\":T,\"age\":3,\"x\":600,"
              "\"y\":640,\"vx\":0,\"vy\":0}]}}\n");
    // The text ends in a line break, which is cut off here; parsing covers the whole object, where
    // the check above looks at its beginning only.
    EXPECT_TRUE(nlohmann::json::accept(first.substr(0, first.size() - 1))) << first;
}

FramePacket messageFrame(const char* text, std::uint8_t frameNumber) {
    DisplayListWriter list;
    list.message(400, 628, text);
    list.halt();
    return packetOf(list, frameNumber);
}

TEST(FrameDecoding, AGameAfterTheEndOfTheLastStartsAFreshRecord) {
    dump::Decoder decoder;
    decoder.decode(playFrame(100, 1));
    decoder.decode(playFrame(101, 2));
    decoder.decode(messageFrame("SPIELENDE ", 3));
    // The end screen carries no score of its own, so the 1230 of the last playing frame has to
    // survive it.
    EXPECT_EQ(decoder.status().score, 1230u);
    decoder.decode(messageFrame("STARTKNOEPFE ", 9));
    EXPECT_EQ(decoder.status().state, GameStatus::STATE_STANDBY);
    EXPECT_EQ(decoder.status().score, 0u);
    EXPECT_EQ(decoder.status().frameno, 9);
    decoder.decode(playFrame(100, 10));
    ASSERT_EQ(decoder.status().asteroidManager.count(), 1u);
    // Two playing frames came before the end screen, so an age above 1 would mean that the old
    // track had been carried over.
    EXPECT_EQ(decoder.status().asteroidManager[0]->age, 1) << "nothing left of the last game";
}

// The pixels of a PNG file (cairo's RGB24: 0x00RRGGBB), with its size.
std::vector<std::uint32_t> readPng(const std::string& path, int& width, int& height) {
    // Cairo returns a surface object even when loading fails and keeps the error in its status.
    // That is why the status is tested, not the pointer, and why the surface is destroyed on both
    // paths.
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    std::vector<std::uint32_t> pixels;
    // On failure the caller gets a size of 0 by 0 and no pixels.
    width = height = 0;
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        ADD_FAILURE() << path << ": " << cairo_status_to_string(cairo_surface_status(image));
    } else {
        cairo_surface_flush(image);
        width = cairo_image_surface_get_width(image);
        height = cairo_image_surface_get_height(image);
        // The stride is in bytes and may include padding after the row, so rows are found through
        // it. The result has no padding: pixel (x, y) is at y * width + x.
        const int stride = cairo_image_surface_get_stride(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
            pixels.insert(pixels.end(), row, row + width);
        }
    }
    cairo_surface_destroy(image);
    return pixels;
}

// The brightest channel of the pixels within one of the field's point (x, y).
int lightNear(const std::vector<std::uint32_t>& pixels, int width, int x, int y) {
    // The field's y grows upwards and image rows grow downwards.
    const int row = picture::FIELD_TOP - y;
    int light = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            // A negative index turns into a huge unsigned one, which the size check drops.
            // Sideways there is no such check: at x = 0 the left neighbour would be the last pixel
            // of the row above, so points should keep off the side edges.
            const std::size_t p = static_cast<std::size_t>((row + dy) * width + x + dx);
            if (p < pixels.size()) {
                for (const int shift : {0, 8, 16}) {
                    light = std::max(light, static_cast<int>((pixels[p] >> shift) & 0xFF));
                }
            }
        }
    }
    return light;
}

TEST(FramePicture, APngOfAKnownFrameIsLitWhereTheObjectsAre) {
    const std::string path = ::testing::TempDir() + "felsdump_frame.png";
    std::string error;
    ASSERT_TRUE(picture::writePng(path, picture::drawFrame(playFrame(100, 0)), error)) << error;

    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> pixels = readPng(path, width, height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, picture::FIELD_HEIGHT);
    // The points follow from playFrame. The ship's first vector (768, -256) is drawn with scale 6
    // under position scale 14, which shrinks it by 32 to (24, -8); half of that from (500, 460)
    // gives (512, 456).
    const struct {
        const char* what;
        int x, y;
        bool lit;
    } points[] = {
        {"shot", 600, 640, true},
        {"ship's first vector, halfway", 512, 456, true},
        {"asteroid outline (shape 2), right of its centre", 132, 400, true},
        {"asteroid centre", 100, 400, false},
        {"saucer's middle line (scale 15: half width 20)", 315, 300, true},
        {"empty space", 800, 500, false},
    };
    for (const auto& p : points) {
        // Dark points count as much as lit ones: a single channel above 0 within one pixel of them
        // fails the test.
        EXPECT_EQ(lightNear(pixels, width, p.x, p.y) > 0, p.lit) << p.what;
    }
    // The score " 1230" at (100, 876), scale 1: a blank, then the 1 in the next 24 units,
    // drawn whole: its foot and its top, 24 units up at 900, above the objects' field.
    for (const auto& [bottom, top] : {std::pair{878, 882}, std::pair{896, 900}}) {
        int digit = 0;
        // lightNear covers three columns, so steps of 3 leave no gap: x = 125, 128 to 146 takes in
        // columns 124 to 147, the width of the digit's cell.
        for (int x = 125; x < 148; x += 3) {
            for (int y = bottom; y <= top; ++y) {
                digit = std::max(digit, lightNear(pixels, width, x, y));
            }
        }
        EXPECT_GT(digit, 0) << "the score's first digit between y " << bottom << " and " << top;
    }
}

TEST(FramePicture, BrightnessLevelsAreShadesOfTheLine) {
    // Three horizontal lines of brightness 15, 7 and 1: each one dimmer, none dark.
    DisplayListWriter list;
    const int levels[] = {15, 7, 1};
    for (int i = 0; i < 3; ++i) {
        list.position(200, 300 + 100 * i, 0);
        // Scale 9 under position scale 0 draws at full length, so the lines run from x = 200 to
        // 600 and the samples at 400 lie in the middle.
        list.longVector(9, 400, 0, levels[i]);
    }
    list.halt();
    const std::string path = ::testing::TempDir() + "felsdump_levels.png";
    std::string error;
    ASSERT_TRUE(picture::writePng(path, picture::drawFrame(packetOf(list)), error)) << error;
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> pixels = readPng(path, width, height);
    const int bright = lightNear(pixels, width, 400, 300);
    const int middle = lightNear(pixels, width, 400, 400);
    const int dim = lightNear(pixels, width, 400, 500);
    EXPECT_GT(bright, middle);
    EXPECT_GT(middle, dim);
    EXPECT_GT(dim, 0);
    // Brightness is expected to be proportional to the level. If the brightest line reads 255, the
    // middle one should be near 255 * 7 / 15 = 119; the 20 leaves room for smoothing at the line's
    // edges.
    EXPECT_NEAR(middle, bright * 7 / 15, 20);
}

TEST(FramePicture, SvgDrawsTheListAndTheOverlay) {
    std::vector<picture::Stroke> strokes = picture::drawFrame(playFrame(100, 0));
    dump::Decoder decoder;
    decoder.decode(playFrame(100, 0));
    // addOverlay appends to the same vector, so the count is taken first; it marks where the
    // display's own strokes end and the overlay's begin.
    const std::size_t display = strokes.size();
    picture::addOverlay(decoder.status(), strokes);
    ASSERT_GT(strokes.size(), display);
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        EXPECT_EQ(strokes[i].overlay, i >= display);
    }
    const std::string path = ::testing::TempDir() + "felsdump_frame.svg";
    std::string error;
    ASSERT_TRUE(picture::writeSvg(path, strokes, error)) << error;
    const std::string svg = readText(path);
    EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_NE(svg.find("width=\"1024pt\" height=\"800pt\""), std::string::npos)
        << svg.substr(0, 300);
    EXPECT_NE(svg.find("stroke-linecap:round"), std::string::npos);
    // A directory that does not exist makes the write fail; the caller must get false and a
    // message naming the path.
    EXPECT_FALSE(picture::writeSvg("/nonexistent/dir/x.svg", strokes, error));
    EXPECT_NE(error.find("cannot write /nonexistent/dir/x.svg"), std::string::npos) << error;
}

// Runs the built program through the shell and keeps its input and output files under a prefix
// made from the test's name.
class FelsdumpProgram : public ::testing::Test {
protected:
    // One set of files per test: ctest runs the tests of this fixture side by side.
    const std::string base = ::testing::TempDir() + "felsdump_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_";

    // Runs felsdump; its exit code, with standard output and error in out and err.
    int run(const std::string& arguments, std::string& out, std::string& err) {
        // The arguments go to the shell as they are, so callers put their own quotes around paths.
        // Each run overwrites the out and err files of the one before.
        const std::string command =
            "'" FELSDUMP_BINARY "' " + arguments + " >'" + base + "out' 2>'" + base + "err'";
        const int status = std::system(command.c_str());
        out = readText(base + "out");
        err = readText(base + "err");
        // system() returns a wait status, which has to be unpacked to get the exit code; -1 stands
        // for a command that did not exit normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Writes a keys record and then a frame record per step, so frame i is record 2 * i + 1. Frame
    // number i and an asteroid at x = 100 + i let a test tell from the output which frame was
    // shown.
    std::string writeRecording(int frames) {
        const std::string path = base + "game.rec";
        host::RecordingWriter writer;
        std::string error;
        // EXPECT and not ASSERT, since gtest's ASSERT macros need a function that returns void.
        EXPECT_TRUE(writer.open(path, error)) << error;
        for (int i = 0; i < frames; ++i) {
            const std::uint8_t keys[KEYS_PACKET_SIZE] = {'p', 'l', 'o', 'v', 'i', 'x', 0x40, 1};
            writer.write(host::Record::KEYS, static_cast<std::uint64_t>(i), keys, sizeof keys);
            const FramePacket frame = playFrame(100 + i, static_cast<std::uint8_t>(i));
            writer.write(host::Record::FRAME, static_cast<std::uint64_t>(i), &frame, sizeof frame);
        }
        EXPECT_TRUE(writer.close(error)) << error;
        return path;
    }
};

TEST_F(FelsdumpProgram, SelectsFramesButTracksOverAllOfThem) {
    const std::string path = writeRecording(5);
    std::string out;
    std::string err;
    ASSERT_EQ(run("--json --from 3 '" + path + "'", out, err), 0) << err;
    // Frames 3 and 4 of the five remain, one line of JSON for each.
    ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_EQ(out.find("{\"frame\":3,\"frameNumber\":3,"), 0u) << out;
    // At frame 3 the asteroid has been seen in frames 0 to 3, which makes age 4; had the decoder
    // skipped the unselected frames, it would be 1.
    EXPECT_NE(out.find("\"age\":4,"), std::string::npos) << "tracked since frame 0: " << out;

    ASSERT_EQ(run("--frame 1 '" + path + "'", out, err), 0) << err;
    EXPECT_EQ(out.find("frame 1 (frame number 1, frameno 1): playing\n"), 0u) << out;
    EXPECT_NE(out.find("asteroids: 1\n    (101, 400) shape 2 scale 0\n"), std::string::npos);

    ASSERT_EQ(run("--list --frame 4 '" + path + "'", out, err), 0) << err;
    EXPECT_EQ(out.find("frame 4 (host frame 4)\n000  e001       JMPL 0x001\n"), 0u) << out;

    // Exit code 1 means that the file did not provide what was asked for; code 2, below, means
    // that the command line itself was refused.
    EXPECT_EQ(run("--frame 5 '" + path + "'", out, err), 1);
    EXPECT_NE(err.find("no frame 5 (the file has 5)"), std::string::npos) << err;
    EXPECT_TRUE(out.empty()) << out;
    // An empty range is refused as such, not as a frame missing from the file.
    EXPECT_EQ(run("--from 4 --to 2 '" + path + "'", out, err), 2);
    EXPECT_NE(err.find("no frames from 4 to 2: --from is after --to"), std::string::npos) << err;
    EXPECT_EQ(run("--from 2 --to 2 '" + path + "'", out, err), 0) << err;
    EXPECT_EQ(run("--frame", out, err), 2);
    EXPECT_EQ(run("--help", out, err), 0);
    EXPECT_NE(out.find("--json"), std::string::npos);
}

TEST_F(FelsdumpProgram, PicturesAndAContactSheet) {
    const std::string path = writeRecording(5);
    std::string out;
    std::string err;
    ASSERT_EQ(run("--frame 2 --overlay --svg '" + base + "p.svg' --png '" + base + "p.png' '" +
                      path + "'",
                  out, err),
              0)
        << err;
    EXPECT_NE(readText(base + "p.svg").find("<svg"), std::string::npos);
    // The PNG signature has the letters at bytes 1 to 3, after a first byte that is not ASCII.
    EXPECT_EQ(readText(base + "p.png").compare(1, 3, "PNG"), 0);
    ASSERT_EQ(run("--every 2 --sheet '" + base + "s.png' '" + path + "'", out, err), 0) << err;
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> sheet = readPng(base + "s.png", width, height);
    // Each of the three pictures is 1024 / 4 = 256 wide, with 4 pixels between neighbours and none
    // after the last: 776 in all.
    EXPECT_EQ(width, 3 * (256 + 4) - 4) << "frames 0, 2 and 4 side by side";
    EXPECT_EQ(height, picture::FIELD_HEIGHT / 4) << "one row at a quarter size";
    // The first gap covers columns 256 to 259. The mask drops the top byte, which holds no colour.
    EXPECT_EQ(sheet.at(static_cast<std::size_t>(100 * width + 258)) & 0xFFFFFF, 0u) << "the gap";
    EXPECT_EQ(run("--every 0 --sheet x.png '" + path + "'", out, err), 2);
}

TEST_F(FelsdumpProgram, ARawFrameAndADamagedFile) {
    const std::string raw = base + "frame.bin";
    const FramePacket frame = playFrame(100, 7);
    {
        // The inner block closes the file, so its bytes are on disk before the program reads it.
        std::ofstream file(raw, std::ios::binary);
        file.write(reinterpret_cast<const char*>(&frame), sizeof frame);
    }
    std::string out;
    std::string err;
    ASSERT_EQ(run("--json '" + raw + "'", out, err), 0) << err;
    EXPECT_EQ(out.find("{\"frame\":0,\"frameNumber\":7,"), 0u) << out;

    // The recording cut in the middle of its third record (keys, frame, keys, ...).
    const std::string path = writeRecording(2);
    std::string bytes = readText(path);
    std::vector<host::Record> records;
    std::string error;
    ASSERT_TRUE(host::readRecording(path, records, error)) << error;
    // Record 2 is the keys record of frame 1, so frame 0 is still complete in front of the cut.
    const std::size_t third = static_cast<std::size_t>(records.at(2).offset);
    // Three bytes of the record's header are kept, too few to read it. The message gives the
    // offset where the record starts, not where the file ends.
    bytes.resize(third + 3);
    // The unnamed stream is closed at the end of this statement, so the shortened file is complete
    // before the next run.
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(run("'" + path + "'", out, err), 1);
    EXPECT_EQ(err, "felsdump: " + path + ": at byte offset " + std::to_string(third) +
                       ": truncated record header\n");
    EXPECT_EQ(out.find("frame 0 (frame number 0, frameno 0): playing, events: gamestart"), 0u)
        << "the frame before the fault is still shown: " << out;
    EXPECT_EQ(out.find("frame 1"), std::string::npos) << out;
}

}  // namespace
