// Forks a process per seed and player (the players keep module globals), collects each game's
// result through a pipe as one line of JSON, and reports progress.
#include "arenarun.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace arena {

namespace {

// Each pair of seed and player becomes a task, and runGames keeps up to a chosen number of forked
// children busy with them. A child plays its run in runChild and writes the results as lines into
// a pipe. The parent gathers the bytes in a Running entry until the pipe ends, then reaps the
// child, parses the text with resultsOf and fills what is absent with failedResults. Results
// therefore come in order of completion, not of seeds. A stop flag set from outside kills the
// children and empties the queue.
const double PROGRESS_SECONDS = 1;
const int POLL_MS = 100;
const int EXIT_CHILD_FAILED = 3;

using Clock = std::chrono::steady_clock;

struct Task {
    GameSetup setup;
};

struct Running {
    pid_t pid = -1;
    int fd = -1;
    std::string output;
    GameSetup setup;
};

// A pipe may take only part of the text at a time, so the loop goes on from `done`. After an error
// it returns without a report; the parent then counts the lines that never arrived as failed
// games.
void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

std::vector<GameResult> failedResults(const GameSetup& setup, const std::string& error,
                                      std::size_t from);

// In the child: standard output to the player's file or nowhere, the game, the result.
[[noreturn]] void runChild(const ArenaOptions& options, const GameSetup& setup, int fd) {
    // Ctrl-C in a terminal signals the children too; ignoring it keeps them running until the
    // parent kills them with SIGKILL.
    std::signal(SIGINT, SIG_IGN);  // the parent decides what an interruption ends
    const std::string path =
        options.playerOutput.empty()
            ? "/dev/null"
            : options.playerOutput + "/" + setup.player + "-" + std::to_string(setup.seed) + ".out";
    std::fflush(stdout);
    if (std::freopen(path.c_str(), "w", stdout) == nullptr) {
        for (const GameResult& r : failedResults(setup, "cannot write " + path, 0)) {
            writeAll(fd, resultToJson(r) + "\n");
        }
        // The parent looks at death by signal, not at this code; the reason has already gone
        // through the pipe.
        _exit(EXIT_CHILD_FAILED);
    }
    const std::vector<GameResult> results = playGames(setup);
    std::fflush(stdout);
    // Nothing is sent until playGames has returned, so a run that dies in its third game gives the
    // parent no lines, and its earlier games count as failed too.
    std::string lines;
    for (const GameResult& r : results) {
        lines += resultToJson(r) + "\n";
    }
    writeAll(fd, lines);
    close(fd);
    // _exit skips the exit handlers, static destructors and stdio flushes of the state copied from
    // the parent, which is why stdout is flushed by hand above.
    _exit(0);
}

// The results of the run's games from game `from` + 1 on, all failed for the same reason.
std::vector<GameResult> failedResults(const GameSetup& setup, const std::string& error,
                                      std::size_t from) {
    std::vector<GameResult> out;
    // With 5 games and `from` 3 this yields numbers 4 and 5; with `from` 5 it yields none. A setup
    // of 0 games still counts as one.
    for (int number = static_cast<int>(from) + 1; number <= std::max(1, setup.games); ++number) {
        GameResult r;
        r.player = setup.player;
        r.seed = setup.seed;
        r.record.number = number;
        r.failed = true;
        r.error = error;
        out.push_back(r);
    }
    return out;
}

// One result per line, as many as the child finished before it stopped.
std::vector<GameResult> resultsOf(const std::string& output) {
    std::vector<GameResult> out;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        GameResult r;
        // Without a last newline `end` is npos, and substr cuts the huge length down to the rest
        // of the text. A line that does not parse ends the loop, so later lines are dropped as
        // well.
        if (!resultFromJson(output.substr(start, end - start), r)) {
            break;
        }
        out.push_back(r);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return out;
}

void addResults(std::vector<GameResult>& results, const std::vector<GameResult>& more) {
    results.insert(results.end(), more.begin(), more.end());
}

std::string clockText(double seconds) {
    // Rounds to whole seconds: 125.6 becomes 126 and prints as 2:06. Minutes do not roll over into
    // hours, so 3700 prints as 61:40.
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

std::vector<GameResult> runGames(const ArenaOptions& options, volatile std::sig_atomic_t& stop,
                                 bool& interrupted) {
    std::vector<GameSetup> tasks;
    for (const std::uint64_t seed : options.seeds) {
        for (const std::string& player : options.players) {
            GameSetup s;
            s.player = player;
            s.seed = seed;
            s.frames = options.frames;
            s.ships = options.ships;
            s.revision = options.revision;
            s.displayDelay = options.displayDelay;
            s.games = options.games;
            s.timeLimit = options.timeLimit;
            s.pilotWeights = options.pilotWeights;
            s.recordDir = options.record;
            s.realtime = options.realtime;
            s.faults = options.faults;
            tasks.push_back(s);
        }
    }
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const std::size_t jobs =
        static_cast<std::size_t>(options.jobs > 0 ? options.jobs : (cores > 0 ? cores : 1));

    const int gamesPerRun = std::max(1, options.games);
    std::vector<GameResult> results;
    std::vector<Running> running;
    std::size_t next = 0;
    std::uint64_t frames = 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastProgress = start;
    interrupted = false;
    // Text still in the buffers would be copied by fork, and the child's own flush of stdout would
    // print it a second time.
    std::fflush(stdout);
    std::fflush(stderr);

    while (next < tasks.size() || !running.empty()) {
        // Done once. The killed children stay in `running`, so the loop below still closes their
        // pipes and reaps them before the function returns.
        if (stop != 0 && !interrupted) {
            interrupted = true;
            for (const Running& r : running) {
                kill(r.pid, SIGKILL);
            }
            next = tasks.size();
        }
        while (!interrupted && next < tasks.size() && running.size() < jobs) {
            int pipeFds[2];
            if (pipe(pipeFds) != 0) {
                // Taking the task off the queue with failed results keeps the loop from trying the
                // same one forever.
                addResults(results, failedResults(tasks[next++], "cannot make a pipe", 0));
                continue;
            }
            const pid_t pid = fork();
            if (pid == 0) {
                close(pipeFds[0]);
                runChild(options, tasks[next], pipeFds[1]);
            }
            // A pipe ends only when every copy of its write end is closed. The parent's copy must
            // go before the next fork, or later children would inherit it and hold this pipe open.
            close(pipeFds[1]);
            if (pid < 0) {
                close(pipeFds[0]);
                addResults(results, failedResults(tasks[next++], "cannot start a process", 0));
                continue;
            }
            Running r;
            r.pid = pid;
            r.fd = pipeFds[0];
            r.setup = tasks[next++];
            running.push_back(r);
        }

        std::vector<pollfd> fds;
        for (const Running& r : running) {
            fds.push_back({r.fd, POLLIN, 0});
        }
        if (!fds.empty()) {
            poll(fds.data(), fds.size(), POLL_MS);
        }
        // Backwards, because erase shifts the later entries down: removing index 1 of 3 moves
        // entry 2, already visited, and index 0 is still to come.
        for (std::size_t i = running.size(); i-- > 0;) {
            Running& r = running[i];
            char buffer[4096];
            const ssize_t n = read(r.fd, buffer, sizeof buffer);
            if (n > 0) {
                // A line can be split between two reads, so the text is parsed only once the pipe
                // has ended.
                r.output.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno == EAGAIN) {
                continue;
            }
            // End of the pipe: the child is done.
            close(r.fd);
            int status = 0;
            waitpid(r.pid, &status, 0);
            // After an interruption the output of the remaining children is dropped, even of one
            // that had just finished.
            if (!interrupted) {
                std::vector<GameResult> run = resultsOf(r.output);
                // The lines are taken to be the run's first games in order, so their count is
                // where the failed ones begin.
                const std::vector<GameResult> missing = failedResults(
                    r.setup,
                    WIFSIGNALED(status)
                        ? "the game's process died of signal " + std::to_string(WTERMSIG(status))
                        : "the game's process gave no result",
                    run.size());
                run.insert(run.end(), missing.begin(), missing.end());
                for (const GameResult& g : run) {
                    frames += static_cast<std::uint64_t>(g.record.frames);
                }
                addResults(results, run);
            }
            running.erase(running.begin() + static_cast<long>(i));
        }

        const Clock::time_point now = Clock::now();
        const double sinceProgress = std::chrono::duration<double>(now - lastProgress).count();
        const bool done = next >= tasks.size() && running.empty();
        if (!options.quiet && (sinceProgress >= PROGRESS_SECONDS || done)) {
            const double elapsed = std::chrono::duration<double>(now - start).count();
            const std::size_t finished = results.size();
            const std::size_t total = tasks.size() * static_cast<std::size_t>(gamesPerRun);
            // Wall time per finished game already includes the jobs running side by side: 40 of
            // 100 games after 60 s leaves 60 / 40 * 60 = 90 s.
            const double left = finished > 0 ? elapsed / finished * (total - finished) : 0;
            std::fprintf(stderr, "felsarena: %zu/%zu games, %.0f frames/s, %s elapsed, %s left\n",
                         finished, total, elapsed > 0 ? frames / elapsed : 0,
                         clockText(elapsed).c_str(), finished > 0 ? clockText(left).c_str() : "?");
            lastProgress = now;
        }
    }
    return results;
}

}  // namespace arena
