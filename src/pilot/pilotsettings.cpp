// The table of the pilot's settings and their reading from a command line or a file.
#include "pilotsettings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "rules/constants.h"

namespace pilot {

using rules::DIRECTIONS;
using rules::FIELD_X;
using rules::FIELD_Y;
using rules::SHOT_LIFE_MAX;
using rules::SIZE_LARGE;
using rules::SIZE_MEDIUM;
using rules::SIZE_SMALL;

namespace {

// Frames a hit may be worth: beyond these one weight overrules every other in the plan.
const int SAUCER_WEIGHT_MAX = 400;
// The highest ceiling among the hit weights, so that a threat can still be set to outweigh a
// saucer weighted at its own maximum of 400.
const int THREAT_WEIGHT_MAX = 1000;
const int REVERSAL_MAX = 60;
const int NO_FOLLOW_COST_MAX = 400;
// Bounds followPercent alone, where 200 counts the follow-up shot's cost twice. The two flight
// percents may be negative and carry their own -100..100 in the table.
const int PERCENT_MAX = 200;
// The shift divides the spread by a power of two: at 0 the reach loses the whole spread, at 3 a
// spread of 80 units costs 10, and at 8 any spread below 256 units costs nothing.
const int SPREAD_SHIFT_MAX = 8;
// The budget counts passes and not time, so this ceiling is also what bounds how long one turn's
// search can run.
const int SEARCH_PASSES_MAX = 100000;
const int SHIPS_SHOWN_MAX = 20;
const int APPROACH_TURN_MAX = 43;     // frames: a half turn
const int HOME_SPEED_MAX = 4096;      // 8.8: 16 internal units a frame, a quarter of the top speed
const int THRUST_CHECK_MAX = 600;     // frames: ten seconds of the game
const int FORESIGHT_TRUST_MAX = 600;  // frames: ten seconds of the game
const int HOME_RADIUS_MAX = 2048;
const int DODGE_HORIZON_MAX = 100;  // the shots in flight are followed about this far
const int DODGE_MARGIN_MAX = 60;
const int WAIT_FRAMES_MAX = 20;
const int SIZE_BONUS_MAX = 100;
const int MAX_LOOKAHEAD = 16;

// Strips '\r' too, because getline takes off only the '\n' and a file with CRLF line ends would
// leave the '\r' on each value.
std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    // Text of blanks alone has to leave here: both searches would give npos, and substr from npos
    // throws.
    if (first == std::string::npos) {
        return "";
    }
    const std::size_t last = text.find_last_not_of(" \t\r");
    // Both ends are inclusive, hence the + 1: for " 42 \r" first is 1 and last is 2, which gives
    // the two characters "42".
    return text.substr(first, last - first + 1);
}

}  // namespace

// One row per setting: name, lowest and highest value allowed, meaning, and a function that gives
// a reference to the field in whichever PlanWeights it is handed. Reading a default and writing a
// value both go through that function, so a new setting needs a row here and nothing in the
// functions below. Names are looked up from the top and the first match wins, so they must stay
// unique. The size bonuses are indexed by size code, so the unused entries of sizeBonus have no
// row.
const std::vector<SettingInfo>& Settings() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference and to the rows.
    static const std::vector<SettingInfo> table = {
        {"saucerSmall", 0, SAUCER_WEIGHT_MAX, "frames a hit on the small saucer is worth",
         [](PlanWeights& w) -> int& { return w.saucerSmall; }},
        {"saucerLarge", 0, SAUCER_WEIGHT_MAX, "frames a hit on the large saucer is worth",
         [](PlanWeights& w) -> int& { return w.saucerLarge; }},
        {"threat", 0, THREAT_WEIGHT_MAX, "frames a hit on what is on course for the ship is worth",
         [](PlanWeights& w) -> int& { return w.threat; }},
        {"reversal", 0, REVERSAL_MAX, "frames charged for turning the other way than last turn",
         [](PlanWeights& w) -> int& { return w.reversal; }},
        {"opportunity", 0, SHOT_LIFE_MAX,
         "a shot on the way is taken if it hits within this many frames",
         [](PlanWeights& w) -> int& { return w.opportunity; }},
        {"sizeBonusSmall", 0, SIZE_BONUS_MAX, "frames a hit on a small asteroid is worth",
         [](PlanWeights& w) -> int& { return w.sizeBonus[SIZE_SMALL]; }},
        {"sizeBonusMedium", 0, SIZE_BONUS_MAX, "frames a hit on a medium asteroid is worth",
         [](PlanWeights& w) -> int& { return w.sizeBonus[SIZE_MEDIUM]; }},
        {"sizeBonusLarge", 0, SIZE_BONUS_MAX, "frames a hit on a large asteroid is worth",
         [](PlanWeights& w) -> int& { return w.sizeBonus[SIZE_LARGE]; }},
        {"flightPercent", -100, 100, "percent of a shot's flight time added to its cost",
         [](PlanWeights& w) -> int& { return w.flightPercent; }},
        {"waitFrames", 0, WAIT_FRAMES_MAX, "frames a shot may wait on its direction for a target",
         [](PlanWeights& w) -> int& { return w.waitFrames; }},
        {"lookaheadTargets", 1, MAX_LOOKAHEAD,
         "nearest targets weighed with the shot that can follow (1: none)",
         [](PlanWeights& w) -> int& { return w.lookaheadTargets; }},
        {"followPercent", 0, PERCENT_MAX, "percent of the follow-up shot's cost added",
         [](PlanWeights& w) -> int& { return w.followPercent; }},
        {"noFollowCost", 0, NO_FOLLOW_COST_MAX,
         "the follow-up's cost in frames where no shot can follow",
         [](PlanWeights& w) -> int& { return w.noFollowCost; }},
        {"homeX", 0, FIELD_X - 1, "internal units: where the ship waits, across",
         [](PlanWeights& w) -> int& { return w.homeX; }},
        {"homeY", 0, FIELD_Y - 1, "internal units: where the ship waits, up from the bottom",
         [](PlanWeights& w) -> int& { return w.homeY; }},
        {"waitDirection", -1, DIRECTIONS - 1, "the nose while the ship waits (-1: any)",
         [](PlanWeights& w) -> int& { return w.waitDirection; }},
        {"spreadShift", 0, SPREAD_SHIFT_MAX,
         "an inexact asteroid's reach shrinks by its spread shifted right by this",
         [](PlanWeights& w) -> int& { return w.spreadShift; }},
        {"homeRadius", 0, HOME_RADIUS_MAX,
         "internal units from home the ship is left to drift (0: never goes home)",
         [](PlanWeights& w) -> int& { return w.homeRadius; }},
        {"homeSpeed", 0, HOME_SPEED_MAX, "8.8 units a frame: the fastest the ship makes home",
         [](PlanWeights& w) -> int& { return w.homeSpeed; }},
        {"dodgeHorizon", 0, DODGE_HORIZON_MAX,
         "frames: a threat further off than this is left to later turns",
         [](PlanWeights& w) -> int& { return w.dodgeHorizon; }},
        {"dodgeMargin", 0, DODGE_MARGIN_MAX, "frames an escape must stay clear after the threat",
         [](PlanWeights& w) -> int& { return w.dodgeMargin; }},
        {"knowRandom", 0, 1,
         "1: take the locked random generator's word for fragments, waves and hyperspace",
         [](PlanWeights& w) -> int& { return w.knowRandom; }},
        {"approachSpeed", 0, rules::VELOCITY_LIMIT,
         "8.8 units a frame: the ship closes in on its target up to this speed (0: never)",
         [](PlanWeights& w) -> int& { return w.approachSpeed; }},
        {"approachDistance", 0, FIELD_X / 2,
         "internal units: the ship stops closing in this near its target's hit point",
         [](PlanWeights& w) -> int& { return w.approachDistance; }},
        {"approachTurn", 0, APPROACH_TURN_MAX,
         "frames of turning to its target within which the ship still closes in",
         [](PlanWeights& w) -> int& { return w.approachTurn; }},
        {"approachShips", 0, SHIPS_SHOWN_MAX,
         "the ship flies only while this many ships are left, the one in play included",
         [](PlanWeights& w) -> int& { return w.approachShips; }},
        {"searchPasses", 0, SEARCH_PASSES_MAX,
         "game passes a turn may step searching an escape on the game's own state (0: none)",
         [](PlanWeights& w) -> int& { return w.searchPasses; }},
        {"approachSaucer", 0, 1,
         "1: the ship also closes in while a saucer is on the field or about to enter",
         [](PlanWeights& w) -> int& { return w.approachSaucer; }},
        {"chaseSpeed", 0, rules::VELOCITY_LIMIT,
         "8.8 units a frame: the ship goes after asteroids out of its shots' reach (0: never)",
         [](PlanWeights& w) -> int& { return w.chaseSpeed; }},
        {"chaseRadius", 0, FIELD_X / 2,
         "internal units: the ship stops going after an asteroid this near it",
         [](PlanWeights& w) -> int& { return w.chaseRadius; }},
        {"fragmentRadius", 0, FIELD_X / 2,
         "internal units: with every asteroid taken, the ship closes in on the nearest about to "
         "split from farther than this",
         [](PlanWeights& w) -> int& { return w.fragmentRadius; }},
        {"thrustCheck", 0, THRUST_CHECK_MAX,
         "frames the game, stepped with a thrust and then coasting, must keep the ship (0: "
         "not asked)",
         [](PlanWeights& w) -> int& { return w.thrustCheck; }},
        {"lockedOpportunity", 0, SHOT_LIFE_MAX, "opportunity while the lock's foresight is on",
         [](PlanWeights& w) -> int& { return w.lockedOpportunity; }},
        {"lockedFlightPercent", -100, 100, "flightPercent while the lock's foresight is on",
         [](PlanWeights& w) -> int& { return w.lockedFlightPercent; }},
        {"foresightTrust", 0, FORESIGHT_TRUST_MAX,
         "frames a lock must have held before its word is taken for what is still to come",
         [](PlanWeights& w) -> int& { return w.foresightTrust; }},
    };
    return table;
}

// The defaults stand only in PlanWeights' member initializers; a fresh object is read through the
// row's accessor, so a changed initializer shows up here by itself. The accessor gives a reference
// into that local object, and returning an int copies the value out before the object is gone.
int SettingDefault(const SettingInfo& setting) {
    PlanWeights defaults;
    return setting.field(defaults);
}

std::string SettingsListing() {
    std::string out;
    for (const SettingInfo& s : Settings()) {
        // The columns before the meaning take 41 characters when nothing overruns its width. With
        // the line end and the closing zero that leaves 213 for the meaning; snprintf would cut a
        // longer one, and the line end with it.
        char line[256];
        std::snprintf(line, sizeof line, "%-17s %6d  %6d..%-6d %s\n", s.name, SettingDefault(s),
                      s.low, s.high, s.meaning);
        out += line;
    }
    return out;
}

// Sets one field by name. The name must match exactly, case included, and is not trimmed here,
// while the value is. The field is written only after every check has passed: on false the weights
// are as they were and `error` holds the reason, on true `error` is left alone.
bool ApplySetting(PlanWeights& weights, const std::string& name, const std::string& value,
                  std::string& error) {
    for (const SettingInfo& s : Settings()) {
        if (name != s.name) {
            continue;
        }
        // strtol skips blanks before a number but stops at those after it, so an untrimmed "42 "
        // would fail the end test below.
        const std::string text = trim(value);
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success; a value left by an
        // earlier call would make a good number look bad.
        errno = 0;
        // Empty text does not reach strtol, and `end` stays null. The test below must therefore
        // ask for empty text first, before it looks at *end.
        const long v = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
        // The number must use up the whole text: "-60" passes, "12x" stops at the x, "1.5" at the
        // point, and "abc" at its first letter. Base 10 reads "010" as ten and refuses "0x10".
        if (text.empty() || errno != 0 || *end != '\0') {
            error = "setting " + name + ": '" + text + "' is not a whole number";
            return false;
        }
        // Both bounds are allowed values: homeSpeed takes 4096 and refuses 4097. The comparison is
        // made on the long, before the cast to int; where long has 64 bits, 4294967297 would
        // otherwise be cut down to 1 and accepted.
        if (v < s.low || v > s.high) {
            error = "setting " + name + ": " + text + " is outside its range " +
                    std::to_string(s.low) + ".." + std::to_string(s.high);
            return false;
        }
        s.field(weights) = static_cast<int>(v);
        return true;
    }
    error = "unknown setting '" + name + "' (felsarena --player pilot --list-settings lists them)";
    return false;
}

// Takes NAME=VALUE items separated by commas and applies them from left to right, so a name given
// twice ends with its last value. It stops at the first bad item, and the items before it have by
// then been written to `weights`.
bool ApplySettingList(PlanWeights& weights, const std::string& list, std::string& error) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        // For "homeX=100,homeY=50" the comma is at 9, so the first item is the 9 characters from 0
        // and the next starts at 10. On the last item `comma` is npos, and substr cuts the
        // oversized length to the end of the list.
        const std::string item = list.substr(start, comma - start);
        const std::size_t equals = item.find('=');
        // An empty item ends up here as well, so an empty list, a doubled comma and a comma at the
        // end are all refused.
        if (equals == std::string::npos) {
            error = "bad setting '" + item + "' (NAME=VALUE)";
            return false;
        }
        // The split is at the first '='; a second one stays in the value, which then fails as a
        // number.
        if (!ApplySetting(weights, trim(item.substr(0, equals)), item.substr(equals + 1), error)) {
            return false;
        }
        if (comma == std::string::npos) {
            return true;
        }
        start = comma + 1;
    }
}

// Reads one NAME = VALUE per line, with '#' starting a comment. Like the list, it writes each
// setting as it goes: a later line overrides an earlier one, and lines before a bad one have
// already taken effect when it returns false. A file without settings succeeds and changes
// nothing.
bool ApplySettingsFile(PlanWeights& weights, const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read settings file " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number in a message is the
        // line's place in the file.
        ++number;
        // The comment is cut off before trimming, so "homeX = 100  # middle" leaves "homeX = 100"
        // and a line of comment alone leaves nothing. Without a '#', find gives npos and substr
        // keeps the whole line.
        const std::string text = trim(line.substr(0, line.find('#')));
        if (text.empty()) {
            continue;
        }
        const std::size_t equals = text.find('=');
        const std::string where = path + " line " + std::to_string(number) + ": ";
        if (equals == std::string::npos) {
            error = where + "not NAME = VALUE: '" + text + "'";
            return false;
        }
        if (!ApplySetting(weights, trim(text.substr(0, equals)), text.substr(equals + 1), error)) {
            // ApplySetting has put its reason in `error`; the path and line number go in front of
            // it, so the message tells both where and why.
            error = where + error;
            return false;
        }
    }
    return true;
}

}  // namespace pilot
