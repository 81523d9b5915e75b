// The browser view's server, seen from plain HTTP clients: felshost --view serves its page
// and a stream of frames to many viewers, answers 404 and 400 and goes on, never lets a
// stalled viewer hold up a lockstep game; felsdump --serve replays a recording.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bot_process.h"
#include "connection.h"
#include "displaylist.h"
#include "http_client.h"
#include "recording.h"

namespace {

using Clock = std::chrono::steady_clock;
using testhost::BotProcess;
using testhttp::EventStream;
using testhttp::get;
using testhttp::statusOf;

const int VIEW_PORT = 8080;

nlohmann::json parse(const std::string& event) {
    return nlohmann::json::parse(event, nullptr, false);
}

// The frame events among `events`.
std::vector<nlohmann::json> framesOf(const std::vector<std::string>& events) {
    std::vector<nlohmann::json> frames;
    for (const std::string& e : events) {
        const nlohmann::json j = parse(e);
        if (j.is_object() && j["type"] == "frame") {
            frames.push_back(j);
        }
    }
    return frames;
}

// Waits for the view to answer its page.
bool viewUp(const char* address) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        if (statusOf(get(address, VIEW_PORT, "/")) == 200) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(LiveView, ThePageItsStreamAnd404ForAllElse) {
    const char* address = "127.0.6.1";
    BotProcess host(FELSHOST_BINARY,
                    {"--address", address, "--view", "8080", "--view-address", address, "--quiet"},
                    "view_page", 30);
    ASSERT_TRUE(viewUp(address)) << host.err();

    const std::string page = get(address, VIEW_PORT, "/");
    EXPECT_NE(page.find("Content-Type: text/html"), std::string::npos) << page.substr(0, 300);
    EXPECT_NE(page.find("<canvas"), std::string::npos);
    EXPECT_NE(page.find("new EventSource"), std::string::npos);

    // No player is connected: the attract screen is shown all the same.
    EventStream stream(address, VIEW_PORT, "/stream");
    const std::vector<std::string> events = stream.readEvents(3, std::chrono::seconds(5));
    ASSERT_GE(events.size(), 3u);
    EXPECT_NE(stream.head().find("text/event-stream"), std::string::npos) << stream.head();
    EXPECT_EQ(parse(events[0])["type"], "hello");
    EXPECT_EQ(parse(events[0])["mode"], "live");
    const std::vector<nlohmann::json> frames = framesOf(events);
    ASSERT_FALSE(frames.empty());
    const nlohmann::json& f = frames.back();
    EXPECT_GT(f["v"].size(), 50u) << "segments of the attract screen";
    EXPECT_EQ(f["v"].size() % 5, 0u) << "x0, y0, x1, y1, brightness";
    EXPECT_EQ(f["figures"][0][0], "phase");
    EXPECT_EQ(f["figures"][0][1], "attract");

    for (const char* path : {"/index.html", "/stream/x", "/../CMakeLists.txt", "/etc/passwd",
                             "/CMakeLists.txt", "/%2e%2e/README.md", "//"}) {
        EXPECT_EQ(statusOf(get(address, VIEW_PORT, path)), 404) << path;
    }
    EXPECT_EQ(statusOf(testhttp::exchange(address, VIEW_PORT,
                                          "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n"
                                          "Connection: close\r\n\r\nab")),
              404);
    // Malformed requests get an error answer, and the server goes on.
    const std::string longPath(10000, 'a');
    for (const std::string& request :
         {std::string("NONSENSE\r\n\r\n"), std::string("GET\r\n\r\n"),
          std::string("GET / HTTP/9\r\n\r\n"), "GET /" + longPath + " HTTP/1.1\r\n\r\n",
          std::string("\x16\x03\x01\x02\xfc\x03\x03 \x80\xff\r\n\r\n")}) {
        const int status = statusOf(
            testhttp::exchange(address, VIEW_PORT, request, std::chrono::milliseconds(2000)));
        EXPECT_TRUE(status >= 400 && status < 500) << request.substr(0, 40) << ": " << status;
    }
    EXPECT_EQ(statusOf(get(address, VIEW_PORT, "/")), 200) << "still serving";
    EXPECT_FALSE(framesOf(stream.readEvents(1, std::chrono::seconds(2))).empty())
        << "the open stream goes on";
}

TEST(LiveView, TenViewersAtOnceEachGetFrames) {
    const char* address = "127.0.6.2";
    BotProcess host(FELSHOST_BINARY,
                    {"--address", address, "--view", "8080", "--view-address", address, "--quiet"},
                    "view_ten", 30);
    ASSERT_TRUE(viewUp(address)) << host.err();
    const int viewers = 10;
    std::vector<std::unique_ptr<EventStream>> streams;
    for (int i = 0; i < viewers; ++i) {
        streams.emplace_back(new EventStream(address, VIEW_PORT, "/stream"));
        ASSERT_TRUE(streams.back()->connected());
    }
    for (int i = 0; i < viewers; ++i) {
        const std::vector<nlohmann::json> frames =
            framesOf(streams[static_cast<std::size_t>(i)]->readEvents(4, std::chrono::seconds(5)));
        ASSERT_GE(frames.size(), 3u) << "viewer " << i;
        EXPECT_GT(frames.back()["frame"].get<long>(), frames.front()["frame"].get<long>());
    }
}

TEST(LiveView, AStalledViewerNeverSlowsALockstepGame) {
    const char* address = "127.0.6.3";
    BotProcess host(FELSHOST_BINARY,
                    {"--address", address, "--lockstep", "--games", "1", "--view", "8080",
                     "--view-address", address, "--quiet"},
                    "view_stall", 60);
    ASSERT_TRUE(viewUp(address)) << host.err();
    // A viewer that asks for the stream and then never reads, with a small receive buffer
    // so the server's writes to it soon block; and one that reads.
    EventStream stalled(address, VIEW_PORT, "/stream", 4096);
    ASSERT_TRUE(stalled.connected());
    EventStream reader(address, VIEW_PORT, "/stream");
    ASSERT_FALSE(reader.readEvents(2, std::chrono::seconds(5)).empty());

    // The bot plays in lockstep, as fast as it answers (here about twice the game's rate),
    // each frame made on the host's thread. Had that thread to wait for the stalled viewer,
    // the game, and with it the reading viewer's frames, would stand still for seconds.
    BotProcess bot(FELSBOT_BINARY, {address, "-n1"}, "view_stall_bot", 60);
    const Clock::time_point start = Clock::now();
    Clock::time_point lastNew = start;
    double longestGap = 0;
    long events = 0;
    long firstFrame = -1;
    long lastFrame = -1;
    std::string lastPhase;
    while (Clock::now() - start < std::chrono::seconds(7)) {
        for (const nlohmann::json& f : framesOf(reader.read(std::chrono::milliseconds(50)))) {
            const long n = f["frame"].get<long>();
            lastPhase = f["figures"][0][1].get<std::string>();
            ++events;
            if (n > lastFrame) {
                const Clock::time_point now = Clock::now();
                if (lastFrame >= 0) {
                    longestGap =
                        std::max(longestGap, std::chrono::duration<double>(now - lastNew).count());
                }
                lastNew = now;
                lastFrame = n;
                firstFrame = firstFrame < 0 ? n : firstFrame;
            }
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // A game thread held up by the stalled viewer would stand still for the whole write
    // time-out (2 s) at least.
    EXPECT_LT(longestGap, 1.5) << "the game stood still";
    EXPECT_GT(static_cast<double>(lastFrame - firstFrame), 61.5 * seconds / 2) << "it went on";
    EXPECT_EQ(lastPhase, "play") << "lockstep play all along";
    EXPECT_LE(events, static_cast<long>(60 * seconds) + 10) << "at most 60 frames a second";
    // The stalled viewer was dropped once its socket had stayed full for the write
    // time-out: after the data that fitted, its stream ends.
    for (int i = 0; i < 500 && !stalled.closed(); ++i) {
        stalled.read(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(stalled.closed());
}

class ReplayServer : public ::testing::Test {
protected:
    const char* address = "127.0.6.4";
    const std::string path = ::testing::TempDir() + "view_replay.rec";

    // Frames 0 to count-1, each with one asteroid at (100 + 10 i, 400).
    void writeRecording(int count) {
        host::RecordingWriter writer;
        std::string error;
        ASSERT_TRUE(writer.open(path, error)) << error;
        for (int i = 0; i < count; ++i) {
            DisplayListWriter list;
            list.position(100 + 10 * i, 400, 0);
            list.settle(0);
            list.call(vrom::ASTEROID[1]);
            list.halt();
            FramePacket frame;
            list.copyTo(frame);
            frame.frameNumber = static_cast<std::uint8_t>(i);
            writer.write(host::Record::FRAME, static_cast<std::uint64_t>(i), &frame, sizeof frame);
        }
        ASSERT_TRUE(writer.close(error)) << error;
    }
};

TEST_F(ReplayServer, ShowsTheFrameAskedForAndPlaysOnFromThere) {
    writeRecording(40);
    BotProcess dump(FELSDUMP_BINARY, {"--serve", "8080", "--view-address", address, path},
                    "view_replay", 30);
    ASSERT_TRUE(viewUp(address)) << dump.err();
    EXPECT_NE(dump.err().find("40 frames"), std::string::npos) << dump.err();

    EventStream still(address, VIEW_PORT, "/stream?frame=12");
    std::vector<std::string> events = still.readEvents(2, std::chrono::seconds(5));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(parse(events[0])["mode"], "replay");
    EXPECT_EQ(parse(events[0])["frames"], 40);
    nlohmann::json frame = parse(events[1]);
    EXPECT_EQ(frame["frame"], 12);
    EXPECT_FALSE(frame["o"].empty()) << "the decoder's overlay comes along";
    // The asteroid (shape 2) reaches 32 units right of its centre, 220 at frame 12.
    long right = 0;
    for (std::size_t i = 0; i + 4 < frame["v"].size(); i += 5) {
        right = std::max(right, frame["v"][i].get<long>());
    }
    EXPECT_EQ(right, 2520) << "tenths of a unit";
    EXPECT_TRUE(still.readEvents(1, std::chrono::milliseconds(500)).empty()) << "paused";

    // Played at speed 8 from frame 30: frames in order up to the last, then no more.
    EventStream playing(address, VIEW_PORT, "/stream?frame=30&play=1&speed=8");
    const std::vector<nlohmann::json> played =
        framesOf(playing.readEvents(40, std::chrono::seconds(3)));
    ASSERT_GE(played.size(), 2u);
    EXPECT_EQ(played.front()["frame"], 30);
    EXPECT_EQ(played.back()["frame"], 39);
    for (std::size_t i = 1; i < played.size(); ++i) {
        EXPECT_GT(played[i]["frame"].get<long>(), played[i - 1]["frame"].get<long>());
    }

    // Parameters out of range or not numbers are taken in range.
    const struct {
        const char* query;
        long frame;
    } cases[] = {{"frame=-5", 0}, {"frame=x", 0}, {"frame=999", 39}, {"frame=7&speed=abc", 7}};
    for (const auto& c : cases) {
        EventStream s(address, VIEW_PORT, std::string("/stream?") + c.query);
        const std::vector<nlohmann::json> f = framesOf(s.readEvents(2, std::chrono::seconds(5)));
        ASSERT_EQ(f.size(), 1u) << c.query;
        EXPECT_EQ(f[0]["frame"], c.frame) << c.query;
    }
    // The recording itself is not served.
    EXPECT_EQ(statusOf(get(address, VIEW_PORT, "/view_replay.rec")), 404);
    EXPECT_EQ(statusOf(get(address, VIEW_PORT, "/" + path)), 404);
    dump.signal("TERM");
    EXPECT_EQ(dump.wait(std::chrono::seconds(10)), 0);
}

TEST_F(ReplayServer, ErrorsBeforeServing) {
    writeRecording(3);
    BotProcess missing(FELSDUMP_BINARY, {"--serve", "8080", path + ".none"}, "view_missing", 10);
    EXPECT_EQ(missing.wait(std::chrono::seconds(10)), 1);
    EXPECT_NE(missing.err().find(".none"), std::string::npos) << missing.err();
    BotProcess badPort(FELSDUMP_BINARY, {"--serve", "0", path}, "view_badport", 10);
    EXPECT_EQ(badPort.wait(std::chrono::seconds(10)), 2);
    EXPECT_NE(badPort.err().find("--serve needs a port"), std::string::npos) << badPort.err();
    BotProcess badAddress(FELSDUMP_BINARY,
                          {"--serve", "8080", "--view-address", "127.0.6.300", path},
                          "view_badaddress", 10);
    EXPECT_EQ(badAddress.wait(std::chrono::seconds(10)), 1);
    EXPECT_NE(badAddress.err().find("cannot serve the view on 127.0.6.300: not an IP address"),
              std::string::npos)
        << badAddress.err();

    // A port in use: felsdump and felshost both say so and end.
    BotProcess first(FELSDUMP_BINARY, {"--serve", "8080", "--view-address", address, path},
                     "view_first", 30);
    ASSERT_TRUE(viewUp(address)) << first.err();
    BotProcess second(FELSDUMP_BINARY, {"--serve", "8080", "--view-address", address, path},
                      "view_second", 10);
    EXPECT_EQ(second.wait(std::chrono::seconds(10)), 1);
    EXPECT_NE(second.err().find("cannot serve the view on 127.0.6.4:8080"), std::string::npos)
        << second.err();
    BotProcess host(FELSHOST_BINARY,
                    {"--address", address, "--view", "8080", "--view-address", address},
                    "view_host_in_use", 10);
    EXPECT_EQ(host.wait(std::chrono::seconds(10)), 1);
    EXPECT_NE(host.err().find("cannot serve the view on 127.0.6.4:8080"), std::string::npos)
        << host.err();
}

}  // namespace
