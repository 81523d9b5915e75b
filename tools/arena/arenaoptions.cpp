// Parses felsarena's options and seed lists.
#include "arenaoptions.h"

#include <cstdlib>

#include "arenaplayers.h"
#include "hostoptions.h"
#include "optionreader.h"
#include "pilotsettings.h"

namespace arena {

using host::OptionReader;
using host::ParseWhole;

namespace {

// Bound on the whole list, not on one range: parseSeedList checks it before it expands each part,
// so an overlong range is refused without its memory being taken.
const std::uint64_t MAX_SEEDS = 1000000;
const long long MAX_GAMES = 10000;

// Keeps empty parts and returns at least one: "a,,b" gives "a", "" and "b", and an empty text
// gives one empty part. Callers must therefore refuse empty parts themselves.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        // At the last part `at` is npos, so the length comes out far too large and substr cuts it
        // to what is left of the text.
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos) {
            return parts;
        }
        start = at + 1;
    }
}

}  // namespace

// Collects into a local list and assigns it at the end, so a malformed part leaves the caller's
// `seeds` as it was. Seeds named twice are kept twice: "3,1-3" gives 3, 1, 2, 3.
bool parseSeedList(const std::string& text, std::vector<std::uint64_t>& seeds) {
    std::vector<std::uint64_t> out;
    for (const std::string& part : split(text, ',')) {
        // The part is split at its first dash, so a range is two whole numbers from 0 up. A part
        // without a dash is a range of one seed, which lets both kinds share the size check and
        // the loop below.
        const std::size_t dash = part.find('-');
        long long first = 0;
        long long last = 0;
        if (dash == std::string::npos) {
            if (!ParseWhole(part, 0, INT64_MAX, first)) {
                return false;
            }
            last = first;
        } else if (!ParseWhole(part.substr(0, dash), 0, INT64_MAX, first) ||
                   !ParseWhole(part.substr(dash + 1), 0, INT64_MAX, last) || last < first) {
            return false;
        }
        // `last - first` is one less than the number of seeds the part adds, hence >= and not >.
        // With nothing collected yet, 1-1000000 gives 999999 and passes, while 0-1000000 gives
        // 1000000 and is refused.
        if (static_cast<std::uint64_t>(last - first) + out.size() >= MAX_SEEDS) {
            return false;
        }
        for (long long s = first; s <= last; ++s) {
            out.push_back(static_cast<std::uint64_t>(s));
        }
    }
    if (out.empty()) {
        return false;
    }
    seeds = out;
    return true;
}

// The player names come from playerNames(), so a new player shows up here by itself. The defaults
// and ranges are plain text and have to be changed together with the fields of ArenaOptions and
// the bounds in parseArenaOptions.
std::string arenaUsage() {
    std::string names;
    for (const std::string& name : playerNames()) {
        // `names` is still empty for the first name, which therefore gets no comma before it.
        names += (names.empty() ? "" : ", ") + name;
    }
    return "Usage: felsarena [options]\n"
           "Plays whole games of a player against the host's game in one process each, on a\n"
           "virtual clock (as fast as the computation goes), and prints each game's summary and\n"
           "the statistics of the scores.\n"
           "  --player NAME[,NAME]  the players (" +
           names +
           "; default bot); with two, a paired\n"
           "                        comparison on the same seeds\n"
           "  --seeds LIST          seeds: 1,2,5 or 1-100 or a mix (default 1-10)\n"
           "  --frames N            time limit of a game in frames (default 18000; 0: none)\n"
           "  --games N             games in a row per seed with one host and one player, the\n"
           "                        host going on from game to game as felshost --games N\n"
           "                        does (default 1); figures per game number and overall\n"
           "  --ships N             ships at the start of a game, 3 or 4 (default 3)\n"
           "  --revision R          the game program's revision, 4 or 2 (default 4)\n"
           "  --display-delay D     the host's display delay, 0 to 4 (default 1)\n"
           "  --realtime            the host's real-time clock (61.5 frames/s of virtual\n"
           "                        time, frames sent whether the player answers or not)\n"
           "                        instead of lockstep, where the game waits for its keys\n"
           "  --jobs N              games (or runs of --games) at a time, each in a process\n"
           "                        of its own (default: the number of cores)\n"
           "  --timeout S           virtual seconds before a seed's games count as stuck\n"
           "                        (default 600 + 0.05 s per frame, per game)\n"
           "  --json FILE           also write every game and the statistics as JSON\n"
           "  --player-output DIR   keep each seed's standard output (all its games) as\n"
           "                        DIR/PLAYER-SEED.out\n"
           "  --record DIR          record each game in felshost's format as\n"
           "                        DIR/PLAYER-SEED-GAME.rec (GAME 1 unless --games), for\n"
           "                        felsdump and its replay; DIR is made if its parent exists,\n"
           "                        and files of the run already there are not replaced\n"
           "  --list-settings       print the pilot's settings (name, default, range, meaning)\n"
           "                        and exit\n"
           "  --set NAME=VALUE[,NAME=VALUE]  change pilot settings for every pilot game\n"
           "  --settings FILE       read pilot settings from FILE (NAME = VALUE lines, #\n"
           "                        comments); --settings and --set apply in the order given\n"
           "  --quiet               no progress lines on standard error\n"
           "  --help                this text\n" +
           host::faultUsage() +
           "Exit code: 0 when every game finished, 1 when one failed or the run was\n"
           "interrupted, 2 for a bad command line.\n";
}

// Writes into `options` as it reads, so after a false return some fields may already be changed.
// An option given twice takes its last value, except --set and --settings, which add up in
// `settingSources` and are applied later by applyPilotSettings.
bool parseArenaOptions(int argc, const char* const* argv, ArenaOptions& options,
                       std::string& error) {
    bool seedsGiven = false;
    OptionReader reader(argc, argv);
    while (reader.next()) {
        const std::string& name = reader.name();
        // Bound before the value has been taken: the branches below read it only after takeValue()
        // has succeeded, and rely on the reader handing out a reference to the string it fills.
        const std::string& value = reader.value();
        auto takeValue = [&]() { return reader.takeValue(error); };
        // Takes the option's value and checks its range; `out` changes only on success. The cast
        // to int loses nothing as long as callers keep their bounds within int, as those below do.
        auto number = [&](long long low, long long high, int& out) {
            long long n = 0;
            if (!takeValue()) {
                return false;
            }
            if (!ParseWhole(value, low, high, n)) {
                error = "bad value for " + name + ": '" + value + "'";
                return false;
            }
            out = static_cast<int>(n);
            return true;
        };
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--quiet") {
            options.quiet = true;
        } else if (name == "--realtime") {
            options.realtime = true;
        } else if (name == "--player") {
            if (!takeValue()) {
                return false;
            }
            // An empty name, as from "bot,", reaches the check below as its own part and is
            // refused as an unknown player.
            options.players = split(value, ',');
            options.playersGiven = true;
            for (const std::string& p : options.players) {
                if (!knownPlayer(p)) {
                    error = "unknown player '" + p + "'";
                    return false;
                }
            }
            // The same player twice could not be compared: the report picks out games by player
            // name, so both sides would get the same set.
            if (options.players.size() > 2 ||
                (options.players.size() == 2 && options.players[0] == options.players[1])) {
                error = "one player, or two different ones to compare: '" + value + "'";
                return false;
            }
        } else if (name == "--seeds") {
            if (!takeValue()) {
                return false;
            }
            // Replaces the list as a whole; a second --seeds does not add to the first.
            if (!parseSeedList(value, options.seeds)) {
                error = "bad seed list '" + value + "' (for example 1-100,200)";
                return false;
            }
            seedsGiven = true;
        } else if (name == "--frames") {
            if (!number(0, INT32_MAX, options.frames)) {
                return false;
            }
        } else if (name == "--games") {
            if (!number(1, MAX_GAMES, options.games)) {
                return false;
            }
        } else if (name == "--ships") {
            if (!number(3, 4, options.ships)) {
                return false;
            }
        } else if (name == "--revision") {
            if (!takeValue()) {
                return false;
            }
            // Compared as text because the allowed values are not a range: 3 lies between them and
            // must be refused.
            if (value != "2" && value != "4") {
                error = "bad value for --revision: '" + value + "' (2 or 4)";
                return false;
            }
            options.revision = value == "2" ? 2 : 4;
        } else if (name == "--display-delay") {
            if (!number(0, host::MAX_DISPLAY_DELAY, options.displayDelay)) {
                return false;
            }
        } else if (name == "--jobs") {
            if (!number(1, 1024, options.jobs)) {
                return false;
            }
        } else if (name == "--timeout") {
            // The limit is a double in the options but is given in whole seconds. It starts at 1
            // because 0 in `timeLimit` means that the limit is worked out from the frames.
            int seconds = 0;
            if (!number(1, INT32_MAX, seconds)) {
                return false;
            }
            options.timeLimit = seconds;
        } else if (name == "--json") {
            if (!takeValue()) {
                return false;
            }
            options.json = value;
        } else if (name == "--list-settings") {
            options.listSettings = true;
        } else if (name == "--set" || name == "--settings") {
            if (!takeValue()) {
                return false;
            }
            // Only noted here, with true marking a file name. The one list for both options keeps
            // their order, on which the outcome depends when two sources change the same setting.
            options.settingSources.emplace_back(value, name == "--settings");
        } else if (name == "--player-output") {
            if (!takeValue()) {
                return false;
            }
            options.playerOutput = value;
        } else if (name == "--record") {
            if (!takeValue()) {
                return false;
            }
            // An empty `record` means no recordings, so an empty value let through here would turn
            // the option off without a message.
            if (value.empty()) {
                error = "--record needs a directory";
                return false;
            }
            // Stands after the arena's own options, so those win over a fault option of the same
            // name. A true result says only that the option was a fault option; whether its value
            // was good is read from `error`, so the caller has to pass `error` in empty.
            options.record = value;
        } else if (host::readFaultOption(reader, options.faults, error)) {
            if (!error.empty()) {
                return false;
            }
        } else {
            error = "unknown option '" + name + "'";
            return false;
        }
    }
    // The default is filled in here since the field itself starts empty. The result needs no
    // check, as the text is a fixed, well-formed range.
    if (!seedsGiven) {
        parseSeedList("1-10", options.seeds);
    }
    return true;
}

// To be called after parseArenaOptions, which only collects the sources. With neither a source nor
// --list-settings there is nothing to check, and a player without settings is fine.
bool applyPilotSettings(ArenaOptions& options, std::string& error) {
    if (!options.listSettings && options.settingSources.empty()) {
        return true;
    }
    // One player with settings is enough: "bot,pilot" may be given --set, which then changes the
    // pilot alone.
    bool settingsTaken = false;
    for (const std::string& p : options.players) {
        settingsTaken = settingsTaken || hasSettings(p);
    }
    // The pilot's are the only settings there are: asked for without a player, they are listed.
    const bool listingAlone = options.listSettings && !options.playersGiven;
    // `--list-settings` alone passes although the default player is the bot, but `--player bot
    // --list-settings` is refused, because there the bot was asked for by name.
    if (!settingsTaken && !listingAlone) {
        error = "the player " + options.players.front() +
                " has no settings: it plays as designed (the pilot has settings: --player pilot)";
        return false;
    }
    // Each source changes the weights the ones before it left, so a --set after a --settings file
    // overrides the file's value, and the other way round. When a source fails, the changes of
    // those before it stay in `pilotWeights`.
    for (const auto& source : options.settingSources) {
        const bool ok = source.second
                            ? pilot::ApplySettingsFile(options.pilotWeights, source.first, error)
                            : pilot::ApplySettingList(options.pilotWeights, source.first, error);
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace arena
