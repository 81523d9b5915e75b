// The browser view in a real browser: headless chromium loads the page of a lockstep game
// and of a replay, and its screenshots are lit where the decoder puts the ship and the
// asteroids of the frame shown, and where felspilot's view puts its planned shot and its
// claims while that view is switched on. Skipped when chromium is not installed.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bot_process.h"
#include "connection.h"
#include "displaylist.h"
#include "framedump.h"
#include "http_client.h"
#include "pilot_recording.h"
#include "pilotreplay.h"
#include "png_pixels.h"
#include "recording.h"
#include "strokes.h"
#include "test_files.h"

namespace {

using testhost::BotProcess;

const int VIEW_PORT = 8080;
// With the panel of 270 pixels beside it, the canvas shows the field at one pixel a unit.
const int WINDOW_WIDTH = 1024 + 270;
const int WINDOW_HEIGHT = picture::FIELD_HEIGHT;
const int FIELD_TOP = picture::FIELD_TOP;
const int LIT = 60;  // a pixel this bright or brighter is lit

bool chromiumInstalled() {
    return std::system("command -v chromium >/dev/null 2>&1") == 0;
}

// A machine set up by tools/test.sh has chromium, so there a missing one is a failure, not a
// quiet skip.
#define SKIP_WITHOUT_CHROMIUM()                                                             \
    do {                                                                                    \
        if (!chromiumInstalled()) {                                                         \
            if (std::getenv("FELSBOT_REQUIRE_CHROMIUM") != nullptr) {                       \
                FAIL() << "chromium is not installed, but FELSBOT_REQUIRE_CHROMIUM is set"; \
            }                                                                               \
            GTEST_SKIP()                                                                    \
                << "chromium is not installed (Debian package chromium): no browser test";  \
        }                                                                                   \
    } while (false)

// Takes a screenshot of the page at `url`; false with chromium's output on failure.
bool screenshot(const std::string& url, const std::string& png, std::string& log,
                int width = WINDOW_WIDTH) {
    const std::string profile =
        ::testing::TempDir() + "chromium_profile_" + std::to_string(std::hash<std::string>{}(png));
    const std::string logFile = png + ".log";
    std::remove(png.c_str());
    const std::string command = "rm -rf '" + profile +
                                "' && timeout 60 chromium --headless --no-sandbox --disable-gpu "
                                "--disable-quic --no-first-run --disable-background-networking "
                                "--disable-component-update --disable-sync --hide-scrollbars "
                                "--force-device-scale-factor=1 --user-data-dir='" +
                                profile + "' --window-size=" + std::to_string(width) + "," +
                                std::to_string(WINDOW_HEIGHT) + " --screenshot='" + png + "' '" +
                                url + "' >'" + logFile + "' 2>&1; rc=$?; rm -rf '" + profile +
                                "'; exit $rc";
    const int status = std::system(command.c_str());
    log = testfiles::readFile(logFile);
    return status == 0 && !testfiles::readFile(png).empty();
}

// The brightest pixel within `half` units of the field point (x, y), and the greenest one.
struct Light {
    int white = 0;
    int green = 0;
};
Light lightAround(const testpng::Image& image, float x, float y, int half) {
    Light light;
    const int cx = static_cast<int>(std::lround(x));
    const int cy = FIELD_TOP - static_cast<int>(std::lround(y));
    for (int py = cy - half; py <= cy + half; ++py) {
        for (int px = cx - half; px <= cx + half; ++px) {
            if (px < 0 || px >= picture::FIELD_WIDTH || py < 0 || py >= picture::FIELD_HEIGHT) {
                continue;
            }
            light.white = std::max(light.white, std::min(image.red(px, py), image.green(px, py)));
            if (image.green(px, py) > 2 * image.red(px, py)) {
                light.green = std::max(light.green, image.green(px, py));
            }
        }
    }
    return light;
}

// Points of the field on a grid that lie far from every decoded object and from the rows
// of text at the top and bottom: they must be dark.
void expectDarkAwayFromObjects(const testpng::Image& image, const GameStatus& s) {
    std::vector<std::pair<float, float>> objects;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(s.asteroidCount, MAX_ASTEROIDS); ++i) {
        objects.emplace_back(s.asteroids[i].sighting.x, s.asteroids[i].sighting.y);
    }
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(s.shotCount, MAX_SHOTS); ++i) {
        objects.emplace_back(s.shots[i].sighting.x, s.shots[i].sighting.y);
    }
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(s.explosionCount, MAX_EXPLOSIONS); ++i) {
        objects.emplace_back(s.explosions[i].sighting.x, s.explosions[i].sighting.y);
    }
    if (s.ship.present) {
        objects.emplace_back(s.ship.sighting.x, s.ship.sighting.y);
    }
    if (s.saucer.IsPresent()) {
        objects.emplace_back(s.saucer.sighting.x, s.saucer.sighting.y);
    }
    int checked = 0;
    for (int y = 200; y <= 800; y += 50) {
        for (int x = 30; x <= 1000; x += 50) {
            const bool near = std::any_of(objects.begin(), objects.end(), [&](const auto& o) {
                return std::hypot(o.first - static_cast<float>(x), o.second - y) < 90;
            });
            if (!near) {
                ++checked;
                EXPECT_LT(lightAround(image, static_cast<float>(x), static_cast<float>(y), 2).white,
                          LIT)
                    << "nothing is at (" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_GT(checked, 20);
}

// Waits for the view to answer its page.
bool viewUp(const char* address) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (testhttp::statusOf(testhttp::get(address, VIEW_PORT, "/")) == 200) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Waits up to 2 s for the next frame datagram; false when none came.
bool nextFrame(Connection& link, FramePacket& frame) {
    pollfd p = {static_cast<int>(link.sock), POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) {
        return false;
    }
    link.ReceivePacket(frame);
    return true;
}

TEST(ViewInBrowser, ALockstepGameShowsItsShipAndAsteroids) {
    SKIP_WITHOUT_CHROMIUM();
    const char* address = "127.0.6.10";
    BotProcess host(FELSHOST_BINARY,
                    {"--address", address, "--lockstep", "--view", "8080", "--view-address",
                     address, "--quiet"},
                    "browser_live", 90);
    ASSERT_TRUE(viewUp(address)) << host.err();
    // The test is the player: it starts a game and answers 300 frames without a key
    // pressed, then stops; in lockstep the game waits, and the view keeps its last frame.
    Connection link(address);
    KeysPacket keys;
    keys.start(true);
    link.SendPacket(keys);
    FramePacket frame;
    ASSERT_TRUE(nextFrame(link, frame)) << host.err();
    keys.clear();
    for (int i = 0; i < 300; ++i) {
        link.SendPacket(keys);
        ASSERT_TRUE(nextFrame(link, frame)) << i;
    }
    dump::Decoder decoder;
    decoder.decode(frame);
    const GameStatus& s = decoder.status();
    ASSERT_EQ(s.state, GameStatus::STATE_PLAYING);
    ASSERT_TRUE(s.ship.present);
    ASSERT_GT(s.asteroidCount, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a 60th of a second is enough

    const std::string png = ::testing::TempDir() + "view_browser_live.png";
    std::string log;
    ASSERT_TRUE(screenshot("http://" + std::string(address) + ":8080/", png, log)) << log;
    std::string error;
    const testpng::Image image = testpng::readPng(png, error);
    ASSERT_EQ(image.width, WINDOW_WIDTH) << error;
    ASSERT_EQ(image.height, WINDOW_HEIGHT);

    EXPECT_GE(lightAround(image, s.ship.sighting.x, s.ship.sighting.y, 12).white, LIT)
        << "the ship at (" << s.ship.sighting.x << ", " << s.ship.sighting.y << ")";
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(s.asteroidCount, MAX_ASTEROIDS); ++i) {
        const Asteroid& a = s.asteroids[i];
        EXPECT_GE(lightAround(image, a.sighting.x, a.sighting.y, std::max(a.radius, 8)).white, LIT)
            << "asteroid " << i << " at (" << a.sighting.x << ", " << a.sighting.y << ")";
    }
    // The score's units digit, always a 0 at (196, 876) scale 1: its top stroke at y 900
    // stands above the objects' field and is drawn whole.
    EXPECT_GE(lightAround(image, 204, 899, 3).white, LIT) << "the top of the score";
    expectDarkAwayFromObjects(image, s);
}

// A frame with the ship at (600, 500) and one large asteroid at (x, 400).
FramePacket replayFrame(int asteroidX, std::uint8_t frameNumber) {
    DisplayListWriter list;
    list.position(600, 500, 14);
    list.settle(14);
    list.longVector(6, 768, -256, 12);
    list.longVector(6, -768, -256, 12);
    list.longVector(6, 0, 512, 12);
    list.position(asteroidX, 400, 0);
    list.settle(0);
    list.call(vrom::ASTEROID[0]);
    list.halt();
    FramePacket packet;
    list.copyTo(packet);
    packet.frameNumber = frameNumber;
    return packet;
}

TEST(ViewInBrowser, AReplayOpensAtTheFrameAskedFor) {
    SKIP_WITHOUT_CHROMIUM();
    const std::string path = ::testing::TempDir() + "view_browser.rec";
    {
        host::RecordingWriter writer;
        std::string error;
        ASSERT_TRUE(writer.open(path, error)) << error;
        for (int i = 0; i < 40; ++i) {
            const FramePacket f = replayFrame(100 + 10 * i, static_cast<std::uint8_t>(i));
            writer.write(host::Record::FRAME, static_cast<std::uint64_t>(i), &f, sizeof f);
        }
        ASSERT_TRUE(writer.close(error)) << error;
    }
    const char* address = "127.0.6.11";
    BotProcess dump(FELSDUMP_BINARY, {"--serve", "8080", "--view-address", address, path},
                    "browser_replay", 60);
    ASSERT_TRUE(viewUp(address)) << dump.err();

    const std::string png = ::testing::TempDir() + "view_browser_replay.png";
    std::string log;
    ASSERT_TRUE(
        screenshot("http://" + std::string(address) + ":8080/?frame=25&overlay=1", png, log))
        << log;
    std::string error;
    const testpng::Image image = testpng::readPng(png, error);
    ASSERT_EQ(image.width, WINDOW_WIDTH) << error;

    // Frame 25: the asteroid at (350, 400), decoded with the frames before it.
    dump::Decoder decoder;
    for (int i = 0; i <= 25; ++i) {
        decoder.decode(replayFrame(100 + 10 * i, static_cast<std::uint8_t>(i)));
    }
    const GameStatus& s = decoder.status();
    ASSERT_TRUE(s.ship.present);
    ASSERT_EQ(s.asteroidCount, 1u);
    const Asteroid& a = s.asteroids[0];
    EXPECT_FLOAT_EQ(a.sighting.x, 350);
    EXPECT_GE(lightAround(image, s.ship.sighting.x, s.ship.sighting.y, 12).white, LIT);
    const Light asteroid = lightAround(image, a.sighting.x, a.sighting.y, a.radius + 4);
    EXPECT_GE(asteroid.white, LIT) << "the asteroid";
    EXPECT_GE(asteroid.green, LIT) << "the overlay's circle around it";
    // Where the asteroid was at the first frame and will be at the last, nothing is drawn.
    EXPECT_LT(lightAround(image, 100, 400, 20).white, LIT);
    EXPECT_LT(lightAround(image, 490, 400, 20).white, LIT);
    expectDarkAwayFromObjects(image, s);
    dump.signal("TERM");
    EXPECT_EQ(dump.wait(std::chrono::seconds(10)), 0);
}

// A pixel in the pilot's ink within `half` units of the field point (x, y).
bool inkAround(const testpng::Image& image, float x, float y, int half, picture::PilotInk ink) {
    const picture::InkColour c = picture::pilotInkColour(ink);
    const int cx = static_cast<int>(std::lround(x));
    const int cy = FIELD_TOP - static_cast<int>(std::lround(y));
    for (int py = std::max(cy - half, 0); py <= std::min(cy + half, picture::FIELD_HEIGHT - 1);
         ++py) {
        for (int px = std::max(cx - half, 0); px <= std::min(cx + half, picture::FIELD_WIDTH - 1);
             ++px) {
            if (image.inks(px, py, c.red, c.green, c.blue, LIT)) {
                return true;
            }
        }
    }
    return false;
}

struct ScreenPoint {
    float x = 0, y = 0;
};
ScreenPoint onScreen(int x, int y) {
    return ScreenPoint{static_cast<float>(x) / 8, static_cast<float>(y) / 8 + 128};
}

TEST(ViewInBrowser, FelspilotsViewOverAReplayWithItsSwitch) {
    SKIP_WITHOUT_CHROMIUM();
    const std::string path = ::testing::TempDir() + "view_browser_pilot.rec";
    std::string log;
    ASSERT_TRUE(
        testhost::recordPilotGame(FELSHOST_BINARY, FELSPILOT_BINARY, "127.0.6.22", 300, path, log))
        << log;
    std::vector<host::Record> records;
    std::string error;
    ASSERT_TRUE(host::readRecording(path, records, error)) << error;
    const dump::PilotRun run = dump::RunPilot(records, pilot::PlanWeights(), -1, nullptr);

    // A frame with a planned shot whose path crosses open field (its middle far from every
    // object on the screen) and a shot in flight whose claimed asteroid is on the screen.
    dump::Decoder decoder;
    long chosen = -1;
    ScreenPoint middle, target;
    float targetReach = 0;
    long index = -1;
    for (const host::Record& r : records) {
        if (r.type != host::Record::FRAME) {
            continue;
        }
        ++index;
        FramePacket packet;
        std::memcpy(&packet, r.bytes.data(), sizeof packet);
        decoder.decode(packet);
        const dump::PilotFrame& f = run.frames[static_cast<std::size_t>(index)];
        const pilot::ViewPlan& p = f.view.plan;
        if (!f.taken || !p.any) {
            continue;
        }
        const ScreenPoint ship = onScreen(f.view.shipX, f.view.shipY);
        const ScreenPoint hit = onScreen(p.hitX, p.hitY);
        const ScreenPoint m{(ship.x + hit.x) / 2, (ship.y + hit.y) / 2};
        const bool acrossNoEdge =
            pilot::WrapDelta(p.hitX, f.view.shipX, rules::FIELD_X) == p.hitX - f.view.shipX &&
            pilot::WrapDelta(p.hitY, f.view.shipY, rules::FIELD_Y) == p.hitY - f.view.shipY;
        const GameStatus& s = decoder.status();
        bool open = acrossNoEdge && std::hypot(hit.x - ship.x, hit.y - ship.y) > 200;
        for (std::uint32_t i = 0; i < std::min<std::uint32_t>(s.asteroidCount, MAX_ASTEROIDS);
             ++i) {
            open = open && std::hypot(s.asteroids[i].sighting.x - m.x,
                                      s.asteroids[i].sighting.y - m.y) > 90;
        }
        for (std::uint32_t i = 0; i < std::min<std::uint32_t>(s.shotCount, MAX_SHOTS); ++i) {
            open =
                open && std::hypot(s.shots[i].sighting.x - m.x, s.shots[i].sighting.y - m.y) > 40;
        }
        const auto claim =
            std::find_if(f.view.shots.begin(), f.view.shots.end(),
                         [](const pilot::ViewShot& v) { return v.targetSeen && v.targetId > 0; });
        if (open && claim != f.view.shots.end()) {
            chosen = index;
            middle = m;
            target = onScreen(claim->targetX, claim->targetY);
            for (const pilot::ViewAsteroid& asteroid : f.view.asteroids) {
                if (asteroid.id == claim->targetId) {
                    targetReach = asteroid.size == rules::SIZE_LARGE    ? 40
                                  : asteroid.size == rules::SIZE_MEDIUM ? 20
                                                                        : 10;
                }
            }
            break;
        }
    }
    ASSERT_GE(chosen, 0) << "no frame of the game shows a plan across open field";

    const char* address = "127.0.6.12";
    BotProcess dump(FELSDUMP_BINARY,
                    {"--serve", "8080", "--view-address", address, "--pilot", path},
                    "browser_pilot", 90);
    ASSERT_TRUE(viewUp(address)) << dump.err();
    const std::string url =
        "http://" + std::string(address) + ":8080/?frame=" + std::to_string(chosen);
    const int ringHalf = static_cast<int>(targetReach) + 16;
    for (const bool on : {true, false}) {
        const std::string png = ::testing::TempDir() + "view_browser_pilot.png";
        ASSERT_TRUE(screenshot(url + (on ? "" : "&pilot=0"), png, log)) << log;
        const testpng::Image image = testpng::readPng(png, error);
        ASSERT_EQ(image.width, WINDOW_WIDTH) << error;
        EXPECT_EQ(on, inkAround(image, middle.x, middle.y, 3, picture::PILOT_PLAN))
            << "the planned shot's path at (" << middle.x << ", " << middle.y << ") in frame "
            << chosen << ", the view " << (on ? "on" : "off");
        EXPECT_EQ(on, inkAround(image, target.x, target.y, ringHalf, picture::PILOT_CLAIM))
            << "the claimed asteroid at (" << target.x << ", " << target.y << ") in frame "
            << chosen << ", the view " << (on ? "on" : "off");
        if (!on) {
            EXPECT_LT(lightAround(image, middle.x, middle.y, 3).white, LIT)
                << "dark where the path was";
        }
    }
    // The legend of the inks wraps in the panel, so every ink's words show in narrow windows.
    for (const int width : {1024, 1400}) {
        const std::string png = ::testing::TempDir() + "view_browser_legend.png";
        ASSERT_TRUE(screenshot(url, png, log, width)) << log;
        const testpng::Image image = testpng::readPng(png, error);
        ASSERT_EQ(image.width, width) << error;
        const int panel = 270;
        // Grey, the way to go, is the panel's own colour too: the coloured inks tell.
        for (int ink = picture::PILOT_EXACT; ink <= picture::PILOT_THREAT; ++ink) {
            const picture::InkColour c = picture::pilotInkColour(ink);
            bool seen = false;
            for (int y = 0; y < image.height && !seen; ++y) {
                for (int x = width - panel; x < width && !seen; ++x) {
                    seen = image.inks(x, y, c.red, c.green, c.blue, 150);
                }
            }
            EXPECT_TRUE(seen) << "ink " << ink << " in the legend at " << width << " px";
        }
    }
    dump.signal("TERM");
    EXPECT_EQ(dump.wait(std::chrono::seconds(10)), 0);
}

}  // namespace
