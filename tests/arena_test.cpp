// The arena: its games are the games of felshost --lockstep over loopback, its command line
// and statistics, and games that fail (a throwing player, a stuck one) or an interrupted run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "arenagame.h"
#include "arenaoptions.h"
#include "arenarecord.h"
#include "arenastats.h"
#include "exampleplayer.h"
#include "framedump.h"
#include "game.h"
#include "recording.h"
#include "test_files.h"

namespace {

using testfiles::readFile;

std::string basePath(const std::string& tag) {
    return ::testing::TempDir() + "arena_test_" + tag;
}

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lines of the player's output with the frame numbers at their start taken relative to
// the first one: a game's frame count starts wherever the host's counter stood. Lost-frame
// lines stay: outside play a lockstep host moves by key datagrams, not by the clock.
std::vector<std::string> relativeLines(const std::string& text) {
    static const std::regex numbered("^(-?\\d+)(:.*)$");
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    long origin = 0;
    bool haveOrigin = false;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, numbered)) {
            const long frame = std::stol(m[1]);
            if (!haveOrigin) {
                origin = frame;
                haveOrigin = true;
            }
            line = std::to_string(frame - origin) + m[2].str();
        }
        out.push_back(line);
    }
    return out;
}

TEST(Arena, ItsGamesAreTheGamesOfTheHostOverLoopback) {
    const std::vector<std::uint64_t> seeds = {3, 8};
    const int frames = 3000;
    const std::string base = basePath("same");
    const std::string outputs = base + "_players";
    ASSERT_EQ(run("rm -rf '" + outputs + "' && mkdir -p '" + outputs + "'"), 0);

    // Both seeds over UDP side by side, each on an address of its own.
    std::string udp;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const std::string address = "127.0.0." + std::to_string(110 + i);
        const std::string seed = std::to_string(seeds[i]);
        // Both under a time limit, so that a bot that stalls fails the test rather than
        // leaving the lockstep host waiting for ever.
        udp += "( timeout 240 '" FELSHOST_BINARY "' --address " + address +
               " --lockstep --games 1 --frames " + std::to_string(frames) + " --seed " + seed +
               " --quiet --json '" + base + seed + ".json' >/dev/null & sleep 0.3; timeout 230 '" +
               FELSBOT_BINARY "' " + address + " -n1 >'" + base + seed + ".out'; wait ) & ";
    }
    udp += "wait";
    ASSERT_EQ(run(udp), 0);
    const std::string arena = "'" FELSARENA_BINARY "' --quiet --player bot --seeds 3,8 --frames " +
                              std::to_string(frames) + " --json '" + base +
                              "arena.json' --player-output '" + outputs + "' >/dev/null";
    ASSERT_EQ(run(arena), 0);

    const nlohmann::json arenaGames = nlohmann::json::parse(readFile(base + "arena.json"))["games"];
    ASSERT_EQ(arenaGames.size(), seeds.size());
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const std::string seed = std::to_string(seeds[i]);
        const nlohmann::json host = nlohmann::json::parse(readFile(base + seed + ".json"));
        ASSERT_EQ(host["games"].size(), 1u) << seed;
        const nlohmann::json& h = host["games"][0];
        const nlohmann::json& a = arenaGames[i];
        for (const char* field :
             {"gameSeed", "score", "frames", "shipsLost", "waves", "saucersDestroyed",
              "asteroidsDestroyed", "shotsFired", "hits", "hyperspaceJumps", "ended", "initials"}) {
            EXPECT_EQ(a[field], h[field]) << "seed " << seed << ", " << field;
        }
        // Every turn of play is timed: 3000 frames and the ones after the time limit.
        EXPECT_GE(a["turnTimes"]["count"].get<int>(), frames) << seed;
        EXPECT_LE(a["turnTimes"]["medianUs"].get<double>(),
                  a["turnTimes"]["worstUs"].get<double>());
        const std::vector<std::string> overUdp = relativeLines(readFile(base + seed + ".out"));
        const std::vector<std::string> inArena =
            relativeLines(readFile(outputs + "/bot-" + seed + ".out"));
        EXPECT_FALSE(inArena.empty());
        EXPECT_EQ(inArena, overUdp) << "seed " << seed;
    }
}

// Games in a row: one host and one player for all of them, the host going on from game to game
// (initials, table, attract, the next start) with its generator and frame counter running on,
// as felshost --lockstep --games N does over loopback.
TEST(Arena, GamesInARowAreTheHostsRunOfGames) {
    const int games = 3;
    const std::string frames = "600";
    const std::string seed = "5";
    const std::string base = basePath("row");
    const std::string address = "127.0.0.112";
    ASSERT_EQ(
        run("( '" FELSHOST_BINARY "' --address " + address + " --lockstep --games 3 --frames " +
            frames + " --seed " + seed + " --quiet --json '" + base +
            "host.json' >/dev/null & sleep 0.3; timeout 300 '" FELSBOT_BINARY "' " + address +
            " -n3 >/dev/null; wait )"),
        0);
    const std::string arena =
        "'" FELSARENA_BINARY "' --quiet --player bot --seeds " + seed + " --frames " + frames;
    ASSERT_EQ(run(arena + " --games 3 --json '" + base + "row.json' >'" + base + "row.out'"), 0);
    ASSERT_EQ(run(arena + " --json '" + base + "one.json' >/dev/null"), 0);

    const nlohmann::json host = nlohmann::json::parse(readFile(base + "host.json"))["games"];
    const nlohmann::json row = nlohmann::json::parse(readFile(base + "row.json"));
    const nlohmann::json one = nlohmann::json::parse(readFile(base + "one.json"))["games"];
    ASSERT_EQ(host.size(), 3u);
    ASSERT_EQ(row["games"].size(), 3u);
    EXPECT_EQ(row["gamesPerSeed"], games);
    for (int i = 0; i < games; ++i) {
        const nlohmann::json& a = row["games"][i];
        EXPECT_EQ(a["game"], i + 1);
        EXPECT_EQ(a["seed"], 5);
        for (const char* field :
             {"game", "gameSeed", "score", "frames", "shipsLost", "waves", "saucersDestroyed",
              "asteroidsDestroyed", "shotsFired", "hits", "hyperspaceJumps", "ended", "initials"}) {
            EXPECT_EQ(a[field], host[i][field]) << "game " << i + 1 << ", " << field;
        }
        // Each game is played to its limit and traced and timed on its own.
        EXPECT_GE(a["frames"].get<int>(), 600) << i + 1;
        EXPECT_GT(a["shotsFired"].get<int>(), 0) << i + 1;
        EXPECT_FALSE(a["scoreTrace"].empty()) << i + 1;
        EXPECT_GE(a["turnTimes"]["count"].get<int>(), 600) << i + 1;
        EXPECT_EQ(row["statistics"]["bot"]["byGame"][i]["game"], i + 1);
        EXPECT_EQ(row["statistics"]["bot"]["byGame"][i]["score"]["count"], 1);
    }
    // The first game is the arena's single game; the later ones start where the generator
    // has got to, each from a state of its own.
    const nlohmann::json& first = row["games"][0];
    for (const char* field : {"gameSeed", "score", "frames", "shotsFired", "scoreTrace"}) {
        EXPECT_EQ(first[field], one[0][field]) << field;
    }
    EXPECT_NE(row["games"][1]["gameSeed"], first["gameSeed"]);
    EXPECT_NE(row["games"][2]["gameSeed"], row["games"][1]["gameSeed"]);

    const std::string text = readFile(base + "row.out");
    for (const char* expected : {"3 game(s), 3 in a row per seed", "\ngame 2: seed 5, score ",
                                 "\ngame 3: seed 5, score ", "\ngame of the run:", "\ngame 3 "}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
}

// The frame records of a recording, in order.
std::vector<host::Record> frameRecords(const std::string& path) {
    std::vector<host::Record> records;
    std::string error;
    EXPECT_TRUE(host::readRecording(path, records, error)) << error;
    std::vector<host::Record> frames;
    for (const host::Record& r : records) {
        if (r.type == host::Record::FRAME) {
            frames.push_back(r);
        }
    }
    return frames;
}

// Recording writes what goes over the link and changes nothing of the games; a run of games
// in a row is split at the attract screen between them, each file felshost's format, which
// felsdump replays with the pilot's own keys.
TEST(Arena, RecordingsHoldEachGameAndChangeNone) {
    const std::string base = basePath("record");
    const std::string dir = base + "_files";
    ASSERT_EQ(run("rm -rf '" + dir + "'"), 0);
    const std::string arena =
        "'" FELSARENA_BINARY "' --quiet --player pilot,bot --seeds 6 --frames 400 --games 2 ";
    ASSERT_EQ(run(arena + "--json '" + base + "plain.json' >/dev/null"), 0);
    ASSERT_EQ(run(arena + "--record '" + dir + "' --json '" + base + "rec.json' >/dev/null"), 0);
    nlohmann::json plain = nlohmann::json::parse(readFile(base + "plain.json"))["games"];
    nlohmann::json recorded = nlohmann::json::parse(readFile(base + "rec.json"))["games"];
    ASSERT_EQ(recorded.size(), 4u);
    for (nlohmann::json* games : {&plain, &recorded}) {
        for (nlohmann::json& g : *games) {
            g.erase("turnTimes");  // the real clock's
        }
    }
    EXPECT_EQ(recorded, plain);

    for (const nlohmann::json& g : recorded) {
        const std::string player = g["player"];
        const int game = g["game"];
        const std::string path = arena::recordingPath(dir, player, 6, game);
        const std::vector<host::Record> frames = frameRecords(path);
        ASSERT_GT(frames.size(), 400u) << "a frame a datagram while the keys matter: " << path;
        // Each file opens outside play, holds its game's start and play, and ends after it.
        dump::Decoder decoder;
        std::vector<GameStatus::State> states;
        for (const host::Record& r : frames) {
            FramePacket packet;
            std::memcpy(&packet, r.bytes.data(), sizeof packet);
            decoder.decode(packet);
            if (states.empty() || states.back() != decoder.status().state) {
                states.push_back(decoder.status().state);
            }
        }
        EXPECT_LT(states.front(), GameStatus::STATE_PREPARE) << path;
        EXPECT_EQ(std::count(states.begin(), states.end(), GameStatus::STATE_PLAYING), 1) << path;
        EXPECT_NE(states.back(), GameStatus::STATE_PLAYING) << path;
    }
    EXPECT_TRUE(readFile(arena::recordingPath(dir, "bot", 6, 3)).empty()) << "two games, two files";
    const std::string replay = base + "replay.err";
    ASSERT_EQ(run("'" FELSDUMP_BINARY "' --pilot '" + arena::recordingPath(dir, "pilot", 6, 1) +
                  "' >/dev/null 2>'" + replay + "'"),
              0);
    EXPECT_NE(readFile(replay).find("felspilot's keys equal the recorded keys in all"),
              std::string::npos)
        << readFile(replay);

    // The folder is made one level deep, and no file of the run is replaced.
    struct Case {
        std::string directory;
        std::string message;
    } const refusals[] = {
        {dir, "felsarena: --record " + dir + ": " + dir + "/pilot-6-1.rec and 3 more"},
        {base + "_none/deeper", "felsarena: cannot make the directory " + base +
                                    "_none/deeper for --record: " + base + "_none does not exist"},
        {base + "plain.json", "felsarena: " + base + "plain.json is not a directory"},
    };
    for (const Case& c : refusals) {
        const int code =
            run(arena + "--record '" + c.directory + "' >'" + base + ".out' 2>'" + base + ".err'");
        EXPECT_EQ(code, 2) << c.directory;
        EXPECT_EQ(readFile(base + ".err").rfind(c.message, 0), 0u) << readFile(base + ".err");
        EXPECT_TRUE(readFile(base + ".out").empty()) << "no game";
    }
}

TEST(Arena, SeedListsAndBadCommandLines) {
    struct SeedCase {
        const char* text;
        std::vector<std::uint64_t> seeds;  // empty: refused
    } const seedCases[] = {
        {"1-3,7", {1, 2, 3, 7}},
        {"5", {5}},
        {"2-2,2", {2, 2}},
        {"", {}},
        {"5-2", {}},
        {"1,,2", {}},
        {"a", {}},
        {"-3", {}},
        {"1-", {}},
        {"3 ", {}},
    };
    for (const SeedCase& c : seedCases) {
        std::vector<std::uint64_t> seeds;
        EXPECT_EQ(arena::parseSeedList(c.text, seeds), !c.seeds.empty()) << "'" << c.text << "'";
        if (!c.seeds.empty()) {
            EXPECT_EQ(seeds, c.seeds) << c.text;
        }
    }

    // A one-line message, the usage, exit code 2.
    for (const char* arguments :
         {"--bogus", "--seeds ''", "--seeds 9-1", "--player nobody", "--player bot,bot", "--frames",
          "--revision 3", "--games 0", "--games x"}) {
        const std::string base = basePath("usage");
        const int code = run("'" FELSARENA_BINARY "' " + std::string(arguments) + " >'" + base +
                             ".out' 2>'" + base + ".err'");
        EXPECT_EQ(code, 2) << arguments;
        const std::string err = readFile(base + ".err");
        EXPECT_EQ(err.rfind("felsarena: ", 0), 0u) << err;
        EXPECT_NE(err.find("\nUsage: felsarena"), std::string::npos) << arguments;
        EXPECT_TRUE(readFile(base + ".out").empty());
    }
}

TEST(Arena, StatisticsWorkedOutByHand) {
    const arena::Summary s = arena::summarize({4, 8, 6, 2});
    EXPECT_EQ(s.count, 4);
    EXPECT_DOUBLE_EQ(s.mean, 5);
    EXPECT_DOUBLE_EQ(s.median, 5);
    EXPECT_DOUBLE_EQ(s.sd, std::sqrt(20.0 / 3));
    EXPECT_DOUBLE_EQ(s.min, 2);
    EXPECT_DOUBLE_EQ(s.max, 8);
    // t(3) = 3.182: half-width 3.182 * 2.582 / 2.
    EXPECT_NEAR(s.ciHigh - s.mean, 4.1087, 1e-3);
    EXPECT_NEAR(s.mean - s.ciLow, 4.1087, 1e-3);

    struct TCase {
        int df;
        double t;
    } const tCases[] = {{1, 12.706}, {10, 2.228}, {11, 2.201},
                        {30, 2.042}, {99, 1.984}, {1000, 1.962}};
    for (const TCase& c : tCases) {
        EXPECT_NEAR(arena::t95(c.df), c.t, 1e-3) << c.df;
    }

    const arena::Summary one = arena::summarize({7});
    EXPECT_DOUBLE_EQ(one.sd, 0);
    EXPECT_DOUBLE_EQ(one.ciLow, 7);

    // Differences 10, -2, 10, 0: mean 4.5, squared deviations 123, sd sqrt(41).
    const arena::Paired p = arena::comparePaired({20, 8, 30, 5}, {10, 10, 20, 5});
    EXPECT_EQ(p.count, 4);
    EXPECT_DOUBLE_EQ(p.meanDifference, 4.5);
    EXPECT_NEAR(p.ciHigh - p.meanDifference, 3.182446 * std::sqrt(41.0) / 2, 1e-4);
    EXPECT_EQ(p.firstWins, 2);
    EXPECT_EQ(p.secondWins, 1);
    EXPECT_EQ(p.ties, 1);
}

// Throws in its hundredth turn.
class ThrowingPlayer : public ExamplePlayer {
public:
    void MakeTurn(GameStatus& status, KeysPacket& keys) override {
        if (++turns_ == 100) {
            throw std::runtime_error("boom");
        }
        ExamplePlayer::MakeTurn(status, keys);
    }

private:
    int turns_ = 0;
};

// Takes a virtual second for every turn: the game cannot end within its bound.
class DawdlingPlayer : public ExamplePlayer {
public:
    void MakeTurn(GameStatus& status, KeysPacket& keys) override {
        Sleep(1000);
        ExamplePlayer::MakeTurn(status, keys);
    }
};

TEST(Arena, AThrowingOrStuckPlayerFailsItsGame) {
    arena::GameSetup setup;
    setup.seed = 2;
    setup.frames = 600;
    ThrowingPlayer thrower;
    const arena::GameResult thrown = arena::playGame(setup, thrower);
    EXPECT_TRUE(thrown.failed);
    EXPECT_EQ(thrown.error, "the player threw: boom");
    EXPECT_GT(thrown.record.frames, 600) << "the run loop goes on after the throw";

    DawdlingPlayer dawdler;
    setup.timeLimit = 60;
    const arena::GameResult stuck = arena::playGame(setup, dawdler);
    EXPECT_TRUE(stuck.failed);
    EXPECT_EQ(stuck.error, "the game did not end within its virtual time limit");
    EXPECT_GT(stuck.record.frames, 30);
    EXPECT_LT(stuck.record.frames, 100);
    EXPECT_EQ(stuck.record.ended, "interrupted");
}

TEST(Arena, FailedGamesAreMarkedAndTheOthersGoOn) {
    const std::string base = basePath("failed");
    // No game ends within one virtual second: each fails, and each is still played.
    const int code =
        run("'" FELSARENA_BINARY "' --quiet --seeds 1,2 --frames 300 --timeout 1 --json '" + base +
            ".json' >'" + base + ".out' 2>'" + base + ".err'");
    EXPECT_EQ(code, 1);
    const nlohmann::json j = nlohmann::json::parse(readFile(base + ".json"));
    ASSERT_EQ(j["games"].size(), 2u);
    for (const nlohmann::json& g : j["games"]) {
        EXPECT_TRUE(g["failed"].get<bool>());
    }
    EXPECT_EQ(j["statistics"]["bot"]["failed"], 2);
    const std::string out = readFile(base + ".out");
    EXPECT_NE(out.find("FAILED: the game did not end within its virtual time limit"),
              std::string::npos)
        << out;

    // In a row, the game the run got stuck in has the reason and those after it never started.
    EXPECT_EQ(run("'" FELSARENA_BINARY "' --quiet --seeds 3 --games 3 --frames 300 --timeout 1 "
                  "--json '" +
                  base + "row.json' >/dev/null"),
              1);
    const nlohmann::json row = nlohmann::json::parse(readFile(base + "row.json"));
    ASSERT_EQ(row["games"].size(), 3u);
    EXPECT_EQ(row["games"][0]["error"], "the game did not end within its virtual time limit");
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(row["games"][i]["game"], i + 1);
        EXPECT_EQ(row["games"][i]["error"], "an earlier game of the run did not finish");
        EXPECT_EQ(row["games"][i]["ended"], "not started");
    }
    EXPECT_EQ(row["statistics"]["bot"]["failed"], 3);
}

TEST(Arena, AnInterruptedRunWritesTheFinishedGames) {
    const std::string base = basePath("interrupted");
    std::remove((base + ".json").c_str());
    const std::string command = "'" FELSARENA_BINARY
                                "' --quiet --seeds 1-2000 --frames 3000 --jobs 2 "
                                "--json '" +
                                base +
                                ".json' >/dev/null 2>&1 & pid=$!; sleep 2; "
                                "kill -INT $pid; wait $pid";
    EXPECT_EQ(run(command), 1);
    const nlohmann::json j = nlohmann::json::parse(readFile(base + ".json"), nullptr, false);
    ASSERT_TRUE(j.is_object());
    EXPECT_TRUE(j["interrupted"].get<bool>());
    EXPECT_GT(j["games"].size(), 0u);
    EXPECT_LT(j["games"].size(), 2000u);
}

}  // namespace
