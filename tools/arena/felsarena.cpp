// Program entry of the arena: whole games of the players on the seeds asked for, at the
// speed of the computation, then the summaries and statistics.
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "arenaoptions.h"
#include "arenarecord.h"
#include "arenareport.h"
#include "arenarun.h"
#include "pilotsettings.h"

namespace {

// Reads the options, checks the settings and the places to write to, and only then plays the games
// and reports them as text and, if asked, as JSON. The signal handler and runGames share one flag,
// through which an interruption ends the games early but still leads to a report. The exit code is
// 2 for a refusal before any game, 1 for an interruption, a failed game or a failed JSON write,
// and 0 otherwise.
const int EXIT_BAD_USAGE = 2;
const int EXIT_FAILED = 1;

volatile std::sig_atomic_t stopRequested = 0;

// Sets a flag and nothing more, since printing or freeing memory is not allowed in a signal
// handler.
void requestStop(int) {
    stopRequested = 1;
}

}  // namespace

int main(int argc, char** argv) {
    arena::ArenaOptions options;
    std::string error;
    if (!arena::parseArenaOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "felsarena: %s\n%s", error.c_str(), arena::arenaUsage().c_str());
        return EXIT_BAD_USAGE;
    }
    if (options.help) {
        std::fputs(arena::arenaUsage().c_str(), stdout);
        return 0;
    }
    // Comes before the listing, so an error here ends the program even when only the listing was
    // asked for.
    if (!arena::applyPilotSettings(options, error)) {
        std::fprintf(stderr, "felsarena: %s\n", error.c_str());
        return EXIT_BAD_USAGE;
    }
    if (options.listSettings) {
        std::fputs(pilot::SettingsListing().c_str(), stdout);
        return 0;
    }
    // Before the JSON file is made: a refusal leaves nothing behind.
    if (!options.record.empty()) {
        if (!arena::prepareRecordingDir(options.record, options.players, options.seeds,
                                        options.games, error)) {
            std::fprintf(stderr, "felsarena: %s\n", error.c_str());
            return EXIT_BAD_USAGE;
        }
        if (!options.quiet) {
            std::fprintf(stderr, "felsarena: recording each game into %s as PLAYER-SEED-GAME.rec\n",
                         options.record.c_str());
        }
    }
    // A JSON file that cannot be written is found now, not after all the games.
    std::ofstream json;
    if (!options.json.empty()) {
        // Opening empties an existing file at once, before the first game.
        json.open(options.json);
        if (!json) {
            std::fprintf(stderr, "felsarena: cannot write %s\n", options.json.c_str());
            return EXIT_BAD_USAGE;
        }
    }
    // The zeroed flags leave out SA_RESTART, so a signal breaks off a waiting call with EINTR
    // instead of resuming it.
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    bool interrupted = false;
    const std::vector<arena::GameResult> results =
        arena::runGames(options, stopRequested, interrupted);
    std::fputs(arena::reportText(options, results).c_str(), stdout);
    std::fflush(stdout);
    if (json.is_open()) {
        json << arena::reportJson(options, results, interrupted);
        // Buffered text may reach the disk only on close, so the stream is tested after it; a full
        // disk can show up here.
        json.close();
        if (!json) {
            std::fprintf(stderr, "felsarena: cannot write %s\n", options.json.c_str());
            return EXIT_FAILED;
        }
    }
    if (interrupted) {
        std::fprintf(stderr, "felsarena: interrupted; %zu finished game(s) reported\n",
                     results.size());
        return EXIT_FAILED;
    }
    for (const arena::GameResult& r : results) {
        if (r.failed) {
            return EXIT_FAILED;
        }
    }
    return 0;
}
