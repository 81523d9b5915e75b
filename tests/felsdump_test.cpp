// The frame dump: the instruction listing, the decoded frame as JSON, and the program on
// recordings, raw frames and damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#ifdef FELSDUMP_PNG
#include <png.h>
#endif

#include "displaylist.h"
#include "framedump.h"
#include "picture.h"
#include "recording.h"

namespace {

FramePacket packetOf(const DisplayListWriter& list, std::uint8_t frameNumber = 0) {
    FramePacket packet;
    list.copyTo(packet);
    packet.frameNumber = frameNumber;
    return packet;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FrameListing, EveryInstructionFormWithItsFields) {
    DisplayListWriter list(JUMP_BUFFER_B);
    list.position(384, 500, 1);
    list.longVector(7, -5, 10, 12);
    list.longVector(0, 1023, -1023, 0);
    list.shortVector(3, -2, 1, 7);
    list.shortVector(1, 3, -3, 15);
    list.call(vrom::ASTEROID[3]);
    list.call(vrom::EXPLOSION[2]);
    list.call(vrom::SAUCER);
    list.call(vrom::SHIP_ICON);
    list.call(vrom::LETTER['Q' - 'A']);
    list.call(vrom::DIGIT[0]);
    list.call(vrom::DIGIT[7]);
    list.call(vrom::BLANK);
    list.call(0x123);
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
    list.longVector(7, 0, 0, 15);
    list.call(vrom::COPYRIGHT);
    list.position(100, 876, 1);
    list.longVector(7, 0, 0, 0);
    list.scoreDigits(1230);
    list.position(160, 852, 14);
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
    const std::string first = dump::describeJson(0, playFrame(100, 254), decoder.status());
    decoder.decode(playFrame(103, 255));
    EXPECT_EQ(decoder.lostFrames(), 0);
    decoder.decode(playFrame(109, 1));
    EXPECT_EQ(decoder.lostFrames(), 1);
    std::string third = dump::describeJson(2, playFrame(109, 1), decoder.status());
    third = std::regex_replace(third, std::regex("\"tag\": -?[0-9]+"), "\"tag\": T");

    EXPECT_EQ(first.find("{\"frame\": 0, \"frameNumber\": 254, \"frameno\": 254, "), 0u) << first;
    EXPECT_EQ(third,
              "{\"frame\": 2, \"frameNumber\": 1, \"frameno\": 257, \"state\": \"playing\", "
              "\"events\": \"\", \"score\": 1230, \"lives\": 1, \"waveCount\": 1, "
              "\"ship\": {\"present\": true, \"x\": 500, \"y\": 460, \"view\": [1536, 0], "
              "\"viewStep\": 0}, \"saucer\": {\"size\": 15, \"x\": 300, \"y\": 300}, "
              "\"asteroids\": [{\"x\": 109, \"y\": 400, \"shape\": 2, \"scale\": 0}], "
              "\"shots\": [{\"x\": 600, \"y\": 640}], "
              "\"explosions\": [{\"x\": 700, \"y\": 200, \"pattern\": 3, \"scale\": 0}], "
              "\"tracked\": {\"asteroids\": [{\"tag\": T, \"age\": 3, \"x\": 109, \"y\": 400, "
              "\"vx\": 3, \"vy\": 0}], \"shots\": [{\"tag\": T, \"age\": 3, \"x\": 600, "
              "\"y\": 640, \"vx\": 0, \"vy\": 0}]}}\n");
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
    EXPECT_EQ(decoder.status().score, 1230u);
    decoder.decode(messageFrame("STARTKNOEPFE ", 9));
    EXPECT_EQ(decoder.status().state, GameStatus::STATE_STANDBY);
    EXPECT_EQ(decoder.status().score, 0u);
    EXPECT_EQ(decoder.status().frameno, 9);
    decoder.decode(playFrame(100, 10));
    ASSERT_EQ(decoder.status().asteroidManager.count(), 1u);
    EXPECT_EQ(decoder.status().asteroidManager[0]->age, 1) << "nothing left of the last game";
}

#ifdef FELSDUMP_PNG
// The RGB pixels of a PNG file, with its size.
std::vector<unsigned char> readPng(const std::string& path, int& width, int& height) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << image.message;
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    EXPECT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0) << image.message;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return rgb;
}

// True when a pixel within one of the field's point (x, y) is lit.
bool litNear(const std::vector<unsigned char>& rgb, int width, int x, int y) {
    const int row = 895 - y;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const std::size_t p = 3 * static_cast<std::size_t>((row + dy) * width + x + dx);
            if (p + 2 < rgb.size() && (rgb[p] | rgb[p + 1] | rgb[p + 2]) != 0) {
                return true;
            }
        }
    }
    return false;
}

TEST(FramePicture, APngOfAKnownFrameIsLitWhereTheObjectsAre) {
    const std::string path = ::testing::TempDir() + "felsdump_frame.png";
    picture::Raster raster(picture::FIELD_WIDTH, picture::FIELD_HEIGHT);
    raster.draw(picture::drawFrame(playFrame(100, 0)), 1.0f, 0, 0);
    std::string error;
    ASSERT_TRUE(raster.writePng(path, error)) << error;

    int width = 0;
    int height = 0;
    const std::vector<unsigned char> rgb = readPng(path, width, height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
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
        EXPECT_EQ(litNear(rgb, width, p.x, p.y), p.lit) << p.what;
    }
}
#endif

TEST(FramePicture, SvgDrawsTheListAndTheOverlay) {
    std::vector<picture::Stroke> strokes = picture::drawFrame(playFrame(100, 0));
    dump::Decoder decoder;
    decoder.decode(playFrame(100, 0));
    picture::addOverlay(decoder.status(), strokes);
    const std::string svg = picture::toSvg(strokes);
    EXPECT_EQ(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1024\" height=\"768\""),
              0u);
    EXPECT_NE(svg.find("<circle cx=\"600.0\" cy=\"255.0\""), std::string::npos) << "the shot";
    EXPECT_NE(
        svg.find("<line x1=\"500.0\" y1=\"435.0\" x2=\"524.0\" y2=\"443.0\" stroke=\"white\""),
        std::string::npos)
        << "the ship's first vector";
    EXPECT_NE(svg.find("stroke=\"#30ff60\""), std::string::npos) << "the overlay";
}

class FelsdumpProgram : public ::testing::Test {
protected:
    const std::string base = ::testing::TempDir() + "felsdump_";

    // Runs felsdump; its exit code, with standard output and error in out and err.
    int run(const std::string& arguments, std::string& out, std::string& err) {
        const std::string command =
            "'" FELSDUMP_BINARY "' " + arguments + " >'" + base + "out' 2>'" + base + "err'";
        const int status = std::system(command.c_str());
        out = readText(base + "out");
        err = readText(base + "err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string writeRecording(int frames) {
        const std::string path = base + "game.rec";
        host::RecordingWriter writer;
        std::string error;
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
    ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_EQ(out.find("{\"frame\": 3, \"frameNumber\": 3,"), 0u) << out;
    EXPECT_NE(out.find("\"age\": 4,"), std::string::npos) << "tracked since frame 0: " << out;

    ASSERT_EQ(run("--frame 1 '" + path + "'", out, err), 0) << err;
    EXPECT_EQ(out.find("frame 1 (frame number 1, frameno 1): playing\n"), 0u) << out;
    EXPECT_NE(out.find("asteroids: 1\n    (101, 400) shape 2 scale 0\n"), std::string::npos);

    ASSERT_EQ(run("--list --frame 4 '" + path + "'", out, err), 0) << err;
    EXPECT_EQ(out.find("frame 4 (host frame 4)\n000  e001       JMPL 0x001\n"), 0u) << out;

    EXPECT_EQ(run("--frame 5 '" + path + "'", out, err), 1);
    EXPECT_NE(err.find("no frame 5 (the file has 5)"), std::string::npos) << err;
    EXPECT_EQ(run("--frame", out, err), 2);
    EXPECT_EQ(run("--help", out, err), 0);
    EXPECT_NE(out.find("--json"), std::string::npos);
}

TEST_F(FelsdumpProgram, PicturesAndAContactSheet) {
    if (!picture::pngAvailable()) {
        GTEST_SKIP() << "built without PNG support";
    }
    const std::string path = writeRecording(5);
    std::string out;
    std::string err;
    ASSERT_EQ(run("--frame 2 --overlay --svg '" + base + "p.svg' --png '" + base + "p.png' '" +
                      path + "'",
                  out, err),
              0)
        << err;
    EXPECT_NE(readText(base + "p.svg").find("<circle cx=\"600.0\""), std::string::npos);
    EXPECT_EQ(readText(base + "p.png").compare(1, 3, "PNG"), 0);
    ASSERT_EQ(run("--every 2 --sheet '" + base + "s.png' '" + path + "'", out, err), 0) << err;
#ifdef FELSDUMP_PNG
    int width = 0;
    int height = 0;
    readPng(base + "s.png", width, height);
    EXPECT_EQ(width, 3 * (256 + 4) - 4) << "frames 0, 2 and 4 side by side";
    EXPECT_EQ(height, 192);
#endif
    EXPECT_EQ(run("--every 0 --sheet x.png '" + path + "'", out, err), 2);
}

TEST_F(FelsdumpProgram, ARawFrameAndADamagedFile) {
    const std::string raw = base + "frame.bin";
    const FramePacket frame = playFrame(100, 7);
    {
        std::ofstream file(raw, std::ios::binary);
        file.write(reinterpret_cast<const char*>(&frame), sizeof frame);
    }
    std::string out;
    std::string err;
    ASSERT_EQ(run("--json '" + raw + "'", out, err), 0) << err;
    EXPECT_EQ(out.find("{\"frame\": 0, \"frameNumber\": 7,"), 0u) << out;

    // The recording cut in the middle of its third record (keys, frame, keys, ...).
    const std::string path = writeRecording(2);
    std::string bytes = readText(path);
    std::vector<host::Record> records;
    std::string error;
    ASSERT_TRUE(host::readRecording(path, records, error)) << error;
    const std::size_t third = static_cast<std::size_t>(records.at(2).offset);
    bytes.resize(third + 3);
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(run("'" + path + "'", out, err), 1);
    EXPECT_EQ(err, "felsdump: " + path + ": at byte offset " + std::to_string(third) +
                       ": truncated record header\n");
    EXPECT_EQ(out.find("frame 0 (frame number 0, frameno 0): playing, events: gamestart"), 0u)
        << "the frame before the fault is still shown: " << out;
    EXPECT_EQ(out.find("frame 1"), std::string::npos) << out;
}

}  // namespace
