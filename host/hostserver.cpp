// The host's run loop with its two clocks, the frame datagram, the options and the summary.
#include "hostserver.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "connection.h"
#include "displaylist.h"
#include "hostdisplay.h"
#include "hostlink.h"
#include "recording.h"

namespace host {

namespace {

const char SIGNATURE[] = "plovix";
const int SIGNATURE_LENGTH = 6;
const int KEYS_OFFSET = 6;
const int PING_OFFSET = 7;
const std::uint8_t KEY_MASK = 0x3F;  // bit 6 is always set, bit 7 always clear
const std::uint8_t ENTRY_KEYS = keys::LEFT | keys::RIGHT | keys::HYPERSPACE;

const int WAIT_SLICE_MS = 100;          // longest single wait, so signals are seen soon
const double PROGRESS_SECONDS = 5;      // between progress lines
const double QUIET_PEER_SECONDS = 0.5;  // after the last game: exit once the peer is quiet,
const double MAX_LINGER_SECONDS = 5;    // or at the latest after this long
const double MAX_LAG_FRAMES = 10;       // real time: drop the backlog beyond this
const double MAX_FPS = 1000;

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

bool parseInt(const std::string& text, long long low, long long high, long long& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) {
        return false;
    }
    value = v;
    return true;
}

const char* phaseName(Phase phase) {
    switch (phase) {
        case Phase::ATTRACT:
            return "attract";
        case Phase::PLAY:
            return "play";
        case Phase::ENDING:
            return "game over";
        case Phase::ENTRY:
            return "initials";
    }
    return "?";
}

// One run: the game, the link and the state of the clocks.
class Server {
public:
    // recorder: null or an open writer that receives every datagram in and out.
    // watcher: null or the one who sees every frame built.
    Server(const HostOptions& options, HostLink& link, RecordingWriter* recorder,
           FrameWatcher* watcher)
        : options_(options),
          link_(link),
          recorder_(recorder),
          watcher_(watcher),
          game_(settingsOf(options)) {}

    int run(volatile std::sig_atomic_t& stop);

private:
    static HostSettings settingsOf(const HostOptions& o) {
        HostSettings s;
        s.seed = o.seed;
        s.startShips = o.ships;
        s.frameLimit = o.frames;
        s.maxGames = o.games;
        // Lockstep games must depend on the seed and the game number only.
        s.keepDirection = !o.lockstep;
        return s;
    }

    bool take(const Datagram& d);
    void stepAndSend(std::uint8_t keys);
    void progress(bool force);
    bool finished(Clock::time_point now);

    const HostOptions& options_;
    HostLink& link_;
    RecordingWriter* recorder_;
    FrameWatcher* watcher_;
    HostGame game_;
    LinkCounters counters_;
    bool peerKnown_ = false;
    std::uint32_t peerAddress_ = 0;
    std::uint16_t peerPort_ = 0;
    std::uint8_t ping_ = 0;
    std::uint8_t newestKeys_ = 0;
    std::uint64_t hostFrame_ = 0;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastDatagram_ = Clock::now();
    Clock::time_point lastProgress_ = Clock::now();
    std::uint64_t framesAtProgress_ = 0;
    bool lingering_ = false;  // the last game is over and the attract screen is back
    Clock::time_point lingerStart_;
};

bool Server::take(const Datagram& d) {
    if (!isKeyDatagram(d.bytes, d.length)) {
        ++counters_.ignored;
        return false;
    }
    ++counters_.keyDatagrams;
    if (recorder_ != nullptr) {
        recorder_->write(Record::KEYS, hostFrame_, d.bytes, KEYS_PACKET_SIZE);
    }
    peerKnown_ = true;
    peerAddress_ = d.fromAddress;
    peerPort_ = d.fromPort;
    ping_ = d.bytes[PING_OFFSET];
    newestKeys_ = d.bytes[KEYS_OFFSET] & KEY_MASK;
    lastDatagram_ = Clock::now();
    return true;
}

void Server::stepAndSend(std::uint8_t keys) {
    game_.step(keys);
    ++counters_.frames;
    // Word 0 alternates frame by frame; the list that follows is always the newest.
    DisplayListWriter writer((hostFrame_ & 1) != 0 ? JUMP_BUFFER_A : JUMP_BUFFER_B);
    buildFrame(game_, writer);
    FramePacket packet;
    writer.copyTo(packet);
    packet.frameNumber = static_cast<std::uint8_t>(hostFrame_ & 0xFF);
    packet.ping = ping_;
    if (watcher_ != nullptr) {
        watcher_->frameBuilt(packet,
                             {phaseName(game_.phase), game_.record.number, game_.record.frames,
                              game_.record.score, game_.ships, game_.record.waves,
                              counters_.keyDatagrams, counters_.ignored, counters_.frames},
                             game_.history);
    }
    if (peerKnown_) {
        link_.send(&packet, sizeof packet, peerAddress_, peerPort_);
        ++counters_.sent;
        if (recorder_ != nullptr) {
            recorder_->write(Record::FRAME, hostFrame_, &packet, sizeof packet);
        }
    }
    ++hostFrame_;
}

void Server::progress(bool force) {
    const Clock::time_point now = Clock::now();
    const double elapsed = seconds(now - lastProgress_);
    if (options_.quiet || (!force && elapsed < PROGRESS_SECONDS)) {
        return;
    }
    const double fps = elapsed > 0 ? (counters_.frames - framesAtProgress_) / elapsed : 0;
    std::fprintf(stderr,
                 "felshost: %s, game %d, frame %d, score %" PRIu64 ", ships %d, wave %d; %" PRIu64
                 " key datagrams, %" PRIu64 " ignored, %.1f frames/s\n",
                 phaseName(game_.phase), game_.record.number, game_.record.frames,
                 game_.record.score, game_.ships, game_.record.waves, counters_.keyDatagrams,
                 counters_.ignored, fps);
    lastProgress_ = now;
    framesAtProgress_ = counters_.frames;
}

bool Server::finished(Clock::time_point now) {
    if (options_.games == 0 || static_cast<int>(game_.history.size()) < options_.games ||
        game_.phase != Phase::ATTRACT) {
        return false;
    }
    // Serve the peer a little longer: it may still be waiting for the screens to change.
    if (!lingering_) {
        lingering_ = true;
        lingerStart_ = now;
    }
    return seconds(now - lastDatagram_) >= QUIET_PEER_SECONDS ||
           seconds(now - lingerStart_) >= MAX_LINGER_SECONDS;
}

int Server::run(volatile std::sig_atomic_t& stop) {
    const Clock::duration period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / options_.fps));
    Clock::time_point next = Clock::now();
    Datagram d;
    while (stop == 0 && !finished(Clock::now())) {
        progress(false);
        if (options_.lockstep && game_.keysMatter()) {
            // One frame per key datagram, as fast as the peer answers.
            if (!link_.wait(WAIT_SLICE_MS)) {
                continue;
            }
            while (stop == 0 && game_.keysMatter() && link_.receive(d)) {
                if (take(d)) {
                    stepAndSend(newestKeys_);
                }
            }
            next = Clock::now() + period;
            continue;
        }

        // Real time: frames at the game's rate, whatever the peer does.
        while (link_.receive(d)) {
            if (take(d) && options_.lockstep) {
                // The peer holds a key for one datagram: each one steps or accepts once.
                game_.entryPress(newestKeys_);
            }
        }
        const Clock::time_point now = Clock::now();
        if (now < next) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now);
            link_.wait(static_cast<int>(std::min<long long>(ms.count(), WAIT_SLICE_MS)));
            continue;
        }
        // As on the real host, the newest datagram's keys hold for every frame until the
        // next datagram arrives; a press the peer sent and replaced between two frames
        // is not seen.
        std::uint8_t keys = newestKeys_;
        if (options_.lockstep && game_.phase == Phase::ENTRY) {
            keys &= static_cast<std::uint8_t>(~ENTRY_KEYS);
        }
        stepAndSend(keys);
        next += period;
        if (seconds(now - next) > MAX_LAG_FRAMES / options_.fps) {
            next = now + period;
        }
    }
    game_.interrupt();
    progress(true);

    const std::string text = summaryText(options_, game_.history);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    if (!options_.json.empty()) {
        std::ofstream file(options_.json);
        file << summaryJson(options_, game_.history);
        if (!file) {
            std::fprintf(stderr, "felshost: cannot write %s\n", options_.json.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

bool isKeyDatagram(const std::uint8_t* bytes, long length) {
    return length == KEYS_PACKET_SIZE && std::memcmp(bytes, SIGNATURE, SIGNATURE_LENGTH) == 0;
}

std::string hostUsage() {
    return "Usage: felshost [options]\n"
           "Simulated game host: plays the game and serves frame datagrams over UDP.\n"
           "  --address A    IPv4 address to listen on (default 127.0.0.1)\n"
           "  --port P       UDP port (default 1979, the port the bot sends to)\n"
           "  --seed S       seed of the random source (default 1); each game's source is\n"
           "                 seeded from S and the game's number\n"
           "  --lockstep     one frame per key datagram during play, for tests and\n"
           "                 benchmarks; real time outside play\n"
           "  --fps F        frames per second in real time (default 61.5)\n"
           "  --games N      exit after N games (default: no limit)\n"
           "  --frames N     time limit per game in frames from the start key; at the limit\n"
           "                 the game ends as if the last ship were lost (default: none)\n"
           "  --ships N      ships at the start of a game, 3 or 4 (default 3)\n"
           "  --json FILE    also write the summary as JSON to FILE\n"
           "  --record FILE  record every frame datagram sent and key datagram taken in\n"
           "                 to FILE (see felsdump)\n"
           "  --view PORT    serve a live view of the game to a browser on PORT\n"
           "  --view-address A  address of the view (default 127.0.0.1)\n"
           "  --quiet        no progress lines on standard error\n"
           "  --help         this text\n";
}

bool parseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        bool hasValue = false;
        const std::size_t equals = name.find('=');
        if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        auto takeValue = [&]() {
            if (hasValue) {
                return true;
            }
            if (i + 1 >= argc) {
                error = "option " + name + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        auto number = [&](long long low, long long high, long long& out) {
            if (!takeValue()) {
                return false;
            }
            if (!parseInt(value, low, high, out)) {
                error = "bad value for " + name + ": '" + value + "'";
                return false;
            }
            return true;
        };
        long long n = 0;
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--lockstep") {
            options.lockstep = true;
        } else if (name == "--quiet") {
            options.quiet = true;
        } else if (name == "--address") {
            if (!takeValue()) {
                return false;
            }
            options.address = value;
        } else if (name == "--json") {
            if (!takeValue()) {
                return false;
            }
            options.json = value;
        } else if (name == "--record") {
            if (!takeValue()) {
                return false;
            }
            options.record = value;
        } else if (name == "--view-address") {
            if (!takeValue()) {
                return false;
            }
            options.viewAddress = value;
        } else if (name == "--view") {
            if (!number(1, 65535, n)) {
                return false;
            }
            options.viewPort = static_cast<std::uint16_t>(n);
        } else if (name == "--port") {
            if (!number(1, 65535, n)) {
                return false;
            }
            options.port = static_cast<std::uint16_t>(n);
        } else if (name == "--seed") {
            if (!number(0, INT64_MAX, n)) {
                return false;
            }
            options.seed = static_cast<std::uint64_t>(n);
        } else if (name == "--games") {
            if (!number(0, INT32_MAX, n)) {
                return false;
            }
            options.games = static_cast<int>(n);
        } else if (name == "--frames") {
            if (!number(0, INT32_MAX, n)) {
                return false;
            }
            options.frames = static_cast<int>(n);
        } else if (name == "--ships") {
            if (!number(3, 4, n)) {
                return false;
            }
            options.ships = static_cast<int>(n);
        } else if (name == "--fps") {
            if (!takeValue()) {
                return false;
            }
            char* end = nullptr;
            const double fps = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !(fps > 0) || fps > MAX_FPS) {
                error = "bad value for --fps: '" + value + "'";
                return false;
            }
            options.fps = fps;
        } else {
            error = "unknown option '" + name + "'";
            return false;
        }
    }
    return true;
}

std::string gameSummaryLine(std::uint64_t seed, const GameRecord& g) {
    char line[512];
    std::snprintf(line, sizeof line,
                  "game %d: seed %" PRIu64 ", score %" PRIu64
                  ", frames %d, ships lost %d, waves %d, saucers destroyed %d, asteroids "
                  "destroyed %d, shots fired %d, hits %d, hyperspace jumps %d, ended: %s",
                  g.number, seed, g.score, g.frames, g.shipsLost, g.waves, g.saucersDestroyed,
                  g.asteroidsDestroyed, g.shotsFired, g.hits, g.hyperspaceJumps, g.ended.c_str());
    return line + (g.initials.empty() ? std::string() : ", initials '" + g.initials + "'");
}

std::string summaryText(const HostOptions& options, const std::vector<GameRecord>& games) {
    char line[512];
    std::snprintf(line, sizeof line, "felshost summary: %zu game(s), seed %" PRIu64 ", %s\n",
                  games.size(), options.seed, options.lockstep ? "lockstep" : "real time");
    std::string out = line;
    for (const GameRecord& g : games) {
        out += gameSummaryLine(options.seed, g) + "\n";
    }
    return out;
}

std::string summaryJson(const HostOptions& options, const std::vector<GameRecord>& games) {
    using Json = nlohmann::ordered_json;
    Json list = Json::array();
    for (const GameRecord& g : games) {
        list.push_back({{"game", g.number},
                        {"seed", options.seed},
                        {"gameSeed", g.seed},
                        {"score", g.score},
                        {"frames", g.frames},
                        {"shipsLost", g.shipsLost},
                        {"waves", g.waves},
                        {"saucersDestroyed", g.saucersDestroyed},
                        {"asteroidsDestroyed", g.asteroidsDestroyed},
                        {"shotsFired", g.shotsFired},
                        {"hits", g.hits},
                        {"hyperspaceJumps", g.hyperspaceJumps},
                        {"ended", g.ended},
                        {"initials", g.initials}});
    }
    const Json summary = {{"seed", options.seed}, {"lockstep", options.lockstep}, {"games", list}};
    return summary.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

int runHost(const HostOptions& options, volatile std::sig_atomic_t& stop, FrameWatcher* watcher) {
    HostLink link;
    std::string error;
    if (!link.open(options.address, options.port, error)) {
        std::fprintf(stderr, "felshost: %s\n", error.c_str());
        return 1;
    }
    if (!options.quiet) {
        std::fprintf(stderr, "felshost: listening on %s:%u, %s, seed %" PRIu64 "\n",
                     options.address.c_str(), options.port,
                     options.lockstep ? "lockstep" : "real time", options.seed);
    }
    RecordingWriter recorder;
    if (!options.record.empty() && !recorder.open(options.record, error)) {
        std::fprintf(stderr, "felshost: %s\n", error.c_str());
        return 1;
    }
    // A summary file that cannot be written is found now, not after all the games.
    if (!options.json.empty() && !std::ofstream(options.json)) {
        std::fprintf(stderr, "felshost: cannot write %s\n", options.json.c_str());
        return 1;
    }
    Server server(options, link, recorder.isOpen() ? &recorder : nullptr, watcher);
    const int code = server.run(stop);
    // Also after a signal: run() returns normally and the tail is flushed here.
    if (!recorder.close(error)) {
        std::fprintf(stderr, "felshost: %s\n", error.c_str());
        return 1;
    }
    return code;
}

}  // namespace host
