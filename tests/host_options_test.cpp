// The simulated host's command line, its key-datagram check and its summary formats.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "hostserver.h"

using namespace host;

namespace {

// Puts a program name in front, because parseHostOptions takes its input in argc/argv form; the
// cases then list only what a user would type. The vector is taken by value, so the insertion
// leaves the caller's list as it was.
bool parse(std::vector<const char*> arguments, HostOptions& options, std::string& error) {
    arguments.insert(arguments.begin(), "felshost");
    return parseHostOptions(static_cast<int>(arguments.size()), arguments.data(), options, error);
}

TEST(HostOptions, DefaultsAndEveryOption) {
    HostOptions defaults;
    std::string error;
    // With no arguments only the program name is passed, so the values checked next are those that
    // a successful parse leaves when nothing is set.
    ASSERT_TRUE(parse({}, defaults, error));
    EXPECT_EQ(defaults.address, "127.0.0.1");
    EXPECT_EQ(defaults.port, 1979);
    EXPECT_FALSE(defaults.lockstep);
    EXPECT_DOUBLE_EQ(defaults.fps, 61.5);
    EXPECT_EQ(defaults.ships, 3);
    EXPECT_EQ(defaults.revision, 4);
    EXPECT_EQ(defaults.displayDelay, 1);

    HostOptions o;
    // Mixes both spellings, "--port=2000" in one argument and "--seed" "99" in two. The flags
    // --lockstep and --quiet take no value, so the argument after each must still be read as an
    // option of its own.
    ASSERT_TRUE(
        parse({"--address",         "127.0.0.5", "--port=2000", "--seed",         "99",
               "--lockstep",        "--fps",     "30",          "--games",        "2",
               "--frames=18000",    "--ships",   "4",           "--quiet",        "--json",
               "out.json",          "--record",  "game.rec",    "--revision",     "2",
               "--display-delay=0", "--view",    "8080",        "--view-address", "127.0.0.6"},
              o, error))
        << error;
    EXPECT_EQ(o.address, "127.0.0.5");
    EXPECT_EQ(o.port, 2000);
    EXPECT_EQ(o.seed, 99u);
    EXPECT_TRUE(o.lockstep);
    EXPECT_DOUBLE_EQ(o.fps, 30);
    EXPECT_EQ(o.games, 2);
    EXPECT_EQ(o.frames, 18000);
    EXPECT_EQ(o.ships, 4);
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.json, "out.json");
    EXPECT_EQ(o.record, "game.rec");
    EXPECT_EQ(o.revision, 2);
    EXPECT_EQ(o.displayDelay, 0);
    EXPECT_EQ(o.viewPort, 8080);
    EXPECT_EQ(o.viewAddress, "127.0.0.6");
    EXPECT_EQ(defaults.viewPort, 0) << "no view unless asked";

    // The search is for plain substrings, so it checks that a name occurs in the usage, not how it
    // is described. A new option needs its name added to this list.
    const std::string usage = hostUsage();
    for (const char* name : {"--address", "--port", "--seed", "--lockstep", "--fps", "--games",
                             "--frames", "--ships", "--revision", "--display-delay", "--json",
                             "--record", "--quiet", "--help", "--view", "--view-address"}) {
        EXPECT_NE(usage.find(name), std::string::npos) << name;
    }
}

TEST(HostOptions, BadValuesAreRefused) {
    // Numbers must be in range and used up to their last character: "12x" fails despite its
    // leading 12. Ships 2 and 5 lie just outside the accepted 3 and 4, while revision 3 fails
    // although 2 and 4 are accepted. "--games=" is refused even with a "1" as the next argument.
    const std::vector<std::vector<const char*>> cases = {
        {"--ships", "5"},     {"--ships", "2"},          {"--fps", "0"},
        {"--fps", "abc"},     {"--port", "0"},           {"--port", "70000"},
        {"--games", "-1"},    {"--frames", "12x"},       {"--seed"},
        {"--bogus"},          {"--games=", "1"},         {"--revision", "3"},
        {"--revision", "4x"}, {"--display-delay", "-1"}, {"--display-delay", "5"},
        {"--view", "0"},      {"--view", "x"},           {"--view-address"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so that a message left by an earlier refusal cannot satisfy the
        // check that this one wrote its own.
        HostOptions o;
        std::string error;
        EXPECT_FALSE(parse(c, o, error)) << c[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(HostOptions, KeyDatagramsAreEightBytesWithTheSignature) {
    // Nine bytes long, so that the call with length 9 stays inside the array; the first eight form
    // a valid datagram.
    const std::uint8_t good[9] = {'p', 'l', 'o', 'v', 'i', 'x', 0x40, 3, 0};
    // Differs from the good datagram only in the sixth byte, so the refusal must come from the
    // signature and not from the length or the last two bytes.
    const std::uint8_t wrong[8] = {'p', 'l', 'o', 'v', 'i', 'y', 0x40, 3};
    EXPECT_TRUE(isKeyDatagram(good, 8));
    EXPECT_FALSE(isKeyDatagram(good, 7));
    EXPECT_FALSE(isKeyDatagram(good, 9));
    EXPECT_FALSE(isKeyDatagram(wrong, 8));
}

TEST(HostOptions, SummaryAsTextAndJson) {
    HostOptions o;
    // Differs from the record's own seed, 77, to show which one is printed where: the text gives 3
    // for the game, the JSON gives 3 as "seed" and 77 as "gameSeed".
    o.seed = 3;
    o.lockstep = true;
    GameRecord g;
    g.number = 1;
    g.seed = 77;
    g.score = 104200;
    g.frames = 1992;
    g.shipsLost = 2;
    g.waves = 3;
    g.saucersDestroyed = 1;
    g.asteroidsDestroyed = 54;
    g.shotsFired = 105;
    g.hits = 55;
    g.hyperspaceJumps = 4;
    g.ended = "time limit";
    g.initials = "KPZ";
    EXPECT_EQ(summaryText(o, {g}),
              "felshost summary: 1 game(s), seed 3, lockstep, revision 4, display delay 1\n"
              "game 1: seed 3, score 104200, frames 1992, ships lost 2, waves 3, saucers "
              "destroyed 1, asteroids destroyed 54, shots fired 105, hits 55, hyperspace jumps "
              "4, ended: time limit, initials 'KPZ'\n");
    // The JSON keeps its field names and their order; each game is one object.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(summaryJson(o, {g}));
    // The ordered type keeps the fields as they were written, so the dump exposes a changed order.
    // Parsing first drops the whitespace, which leaves the layout of the summary free.
    EXPECT_EQ(json.dump(),
              "{\"seed\":3,\"lockstep\":true,\"revision\":4,\"displayDelay\":1,\"games\":[{"
              "\"game\":1,\"seed\":3,\"gameSeed\":77,\"score\":104200,\"frames\":1992,"
              "\"shipsLost\":2,\"waves\":3,\"saucersDestroyed\":1,\"asteroidsDestroyed\":54,"
              "\"shotsFired\":105,\"hits\":55,\"hyperspaceJumps\":4,\"ended\":\"time limit\","
              "\"initials\":\"KPZ\"}]}");
    // Without games the field must remain as an empty array.
    EXPECT_EQ(nlohmann::ordered_json::parse(summaryJson(o, {})).dump(),
              "{\"seed\":3,\"lockstep\":true,\"revision\":4,\"displayDelay\":1,\"games\":[]}");
    g.initials = "A\"\\";  // quoted as JSON wants
    // Only one value is looked up, so the order of fields does not matter here. The initials must
    // come back as the same three characters, A, a quote and a backslash.
    EXPECT_EQ(nlohmann::json::parse(summaryJson(o, {g}))["games"][0]["initials"], "A\"\\");
}

}  // namespace
