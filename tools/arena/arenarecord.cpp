// The arena's recordings: the folder checked once before the games, then in each game's
// process the run's datagrams split into a file a game.
#include "arenarecord.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "hostgame.h"

namespace arena {

namespace {

// "rec/" and "rec" are one folder; "/" stays itself.
std::string withoutTrailingSlashes(std::string dir) {
    // The size test comes first, so an empty string never reaches back(), and it stops at one
    // character, which keeps "/" whole.
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

// Expects a path without trailing slashes: "rec" gives ".", "/rec" gives "/" and "a/b" gives "a".
std::string parentOf(const std::string& dir) {
    const std::size_t slash = dir.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : dir.substr(0, slash);
}

// stat follows symbolic links, so a link to a directory counts as one.
bool isDirectory(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

// lstat looks at the name itself, so a symbolic link whose target is gone still counts as taken.
bool exists(const std::string& path) {
    struct stat s;
    return lstat(path.c_str(), &s) == 0;
}

}  // namespace

// Both the check before the run and RunRecorder build their names here, so the files looked for
// are the files written.
std::string recordingPath(const std::string& dir, const std::string& player, std::uint64_t seed,
                          int game) {
    return withoutTrailingSlashes(dir) + "/" + player + "-" + std::to_string(seed) + "-" +
           std::to_string(game) + ".rec";
}

bool prepareRecordingDir(const std::string& given, const std::vector<std::string>& players,
                         const std::vector<std::uint64_t>& seeds, int games, std::string& error) {
    const std::string dir = withoutTrailingSlashes(given);
    if (dir.empty()) {
        error = "--record needs a directory";
        return false;
    }
    // Tries to make the directory first and sorts out the failure afterwards; a directory already
    // there shows up as EEXIST and goes through the checks below.
    if (mkdir(dir.c_str(), 0777) != 0) {
        // Kept at once, since building the message strings may change errno.
        const int code = errno;
        if (code == ENOENT) {
            error = "cannot make the directory " + dir + " for --record: " + parentOf(dir) +
                    " does not exist (only the last part of the path is made)";
            return false;
        }
        if (code != EEXIST) {
            error = "cannot make the directory " + dir + " for --record: " + std::strerror(code);
            return false;
        }
        // mkdir reports EEXIST for a plain file of that name too.
        if (!isDirectory(dir)) {
            error = dir + " is not a directory (--record takes a directory for its files)";
            return false;
        }
        // Making a file in a directory takes both write and search permission.
        if (access(dir.c_str(), W_OK | X_OK) != 0) {
            error = "cannot write in " + dir + " for --record: " + std::strerror(errno);
            return false;
        }
    }
    // A recording is never replaced without a word: this run's names are looked for first.
    std::string first;
    long found = 0;
    for (const std::uint64_t seed : seeds) {
        for (const std::string& player : players) {
            for (int game = 1; game <= games; ++game) {
                const std::string path = recordingPath(dir, player, seed, game);
                if (exists(path)) {
                    // Keeps the first path and counts them all: with three files found, the
                    // message names one and says "and 2 more".
                    first = found++ == 0 ? path : first;
                }
            }
        }
    }
    if (found > 0) {
        error = "--record " + dir + ": " + first +
                (found > 1 ? " and " + std::to_string(found - 1) + " more of this run's files"
                           : " of this run's files") +
                " exist already; remove them or record into another directory";
        return false;
    }
    return true;
}

// `errors_` is sized from `games_`, so `games_` must stay declared before it in the class. At
// least one slot exists even when `games` is 0 or less.
RunRecorder::RunRecorder(std::string dir, std::string player, std::uint64_t seed, int games)
    : dir_(std::move(dir)),
      player_(std::move(player)),
      seed_(seed),
      games_(games < 1 ? 1 : games),
      errors_(static_cast<std::size_t>(games_)) {}

void RunRecorder::open() {
    openGame(1);
}

void RunRecorder::openGame(int game) {
    // Set even if the file cannot be opened, so follow() still moves on at the end of this game
    // and the next one gets its own try.
    current_ = game;
    std::string error;
    if (!writer_.open(recordingPath(dir_, player_, seed_, game), error)) {
        errors_[static_cast<std::size_t>(game - 1)] = error;
    }
}

void RunRecorder::closeGame() {
    std::string error;
    if (current_ > 0 && !writer_.close(error)) {
        std::string& slot = errors_[static_cast<std::size_t>(current_ - 1)];
        // The first reason stays: an error from opening is not covered by a later one from
        // closing.
        slot = slot.empty() ? error : slot;
    }
}

void RunRecorder::follow(const host::HostGame& game) {
    // Nothing to do before open(), after close() or in the last game, whose file stays open until
    // close().
    if (current_ < 1 || current_ >= games_) {
        return;
    }
    const bool ended = static_cast<int>(game.history.size()) >= current_;
    const bool nextBegun = game.gamesStarted > current_;
    // With `current_` at 1, this holds once the history has one game and the attract screen is
    // back, or once a second game has started.
    if (ended && (game.phase == host::Phase::ATTRACT || nextBegun)) {
        // Must come before openGame: both use the one writer, and closeGame files its error under
        // the old `current_`.
        closeGame();
        openGame(current_ + 1);
    }
}

void RunRecorder::close() {
    closeGame();
    // Makes a second close() do nothing and stops follow() from opening another file.
    current_ = 0;
}

std::string RunRecorder::error(int game) const {
    if (game < 1 || game > games_) {
        return "";
    }
    return errors_[static_cast<std::size_t>(game - 1)];
}

}  // namespace arena
