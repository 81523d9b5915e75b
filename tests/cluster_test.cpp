// tools/evaluate on a Dask cluster of this machine (a scheduler and two workers on loopback
// addresses, started and stopped by the test): the same games and figures as a local run,
// and a worker killed while its game runs costs no game.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "test_files.h"

namespace {

using nlohmann::json;
using testfiles::readFile;

const std::chrono::seconds CLUSTER_START_LIMIT{60};
const std::chrono::milliseconds POLL{50};

std::string basePath(const std::string& tag) {
    return ::testing::TempDir() + "cluster_test_" + tag;
}

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int readPid(const std::string& path) {
    return std::atoi(readFile(path).c_str());
}

bool dask() {
    return run("command -v dask-scheduler >/dev/null && command -v dask-worker >/dev/null") == 0;
}

// A scheduler on `prefix`.1 and two workers (one thread each) on .2 and .3, each a process of
// its own with its pid noted; all stopped at the end.
class LoopbackCluster {
public:
    LoopbackCluster(const std::string& tag, const std::string& prefix) : base_(basePath(tag)) {
        schedulerFile_ = base_ + "_scheduler.json";
        std::remove(schedulerFile_.c_str());
        start("scheduler", "dask-scheduler --host " + prefix +
                               "1 --port 0 --no-dashboard "
                               "--scheduler-file '" +
                               schedulerFile_ + "'");
        waitFor([&] { return !readFile(schedulerFile_).empty(); });
        for (const char* last : {"2", "3"}) {
            start(std::string("worker") + last,
                  "dask-worker --host " + prefix + last +
                      " --nthreads 1 --no-nanny --no-dashboard --scheduler-file '" +
                      schedulerFile_ + "'");
        }
        for (const char* last : {"2", "3"}) {
            const std::string log = base_ + "_worker" + last + ".log";
            waitFor([&] { return readFile(log).find("Registered to") != std::string::npos; });
        }
    }
    ~LoopbackCluster() {
        for (const int pid : pids_) {
            kill(pid, SIGKILL);
        }
    }

    const std::string& schedulerFile() const { return schedulerFile_; }
    int workerPid(int index) const { return pids_[1 + index]; }

private:
    void start(const std::string& name, const std::string& command) {
        const std::string pidFile = base_ + "_" + name + ".pid";
        ASSERT_EQ(
            run(command + " >'" + base_ + "_" + name + ".log' 2>&1 & echo $! >'" + pidFile + "'"),
            0);
        pids_.push_back(readPid(pidFile));
    }
    template <typename Ready>
    void waitFor(Ready ready) {
        const auto deadline = std::chrono::steady_clock::now() + CLUSTER_START_LIMIT;
        while (!ready() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(POLL);
        }
        ASSERT_TRUE(ready()) << "the loopback cluster did not start; logs in " << base_ << "_*";
    }

    std::string base_;
    std::string schedulerFile_;
    std::vector<int> pids_;
};

std::string evaluateCommand(const std::string& tag, const std::string& arguments) {
    const std::string base = basePath(tag);
    std::remove((base + ".json").c_str());
    return "timeout 240 '" FELSEVALUATE_SCRIPT "' --build-dir '" FELS_BUILD_DIR
           "' --no-build --json '" +
           base + ".json' " + arguments + " >'" + base + ".out' 2>'" + base + ".err'";
}

json report(const std::string& tag) {
    return json::parse(readFile(basePath(tag) + ".json"), nullptr, false);
}

std::vector<int> scoresOf(const json& r, const std::string& player) {
    std::vector<int> scores;
    for (const json& game : r["players"][player]["games"]) {
        EXPECT_TRUE(game["ok"].get<bool>()) << game;
        scores.push_back(game["score"].get<int>());
    }
    return scores;
}

TEST(Cluster, EvaluateGivesTheLocalFiguresSeedForSeed) {
    if (!dask()) {
        GTEST_SKIP() << "Dask is not installed (Debian: python3-distributed)";
    }
    const LoopbackCluster cluster("same", "127.0.0.23");
    const std::string games = "--seeds 1-3 --frames 300 --player bot,baseline";
    ASSERT_EQ(run(evaluateCommand("same_local", games)), 0) << readFile(basePath("same_local.err"));
    ASSERT_EQ(run(evaluateCommand("same_cluster",
                                  games + " --scheduler '" + cluster.schedulerFile() + "'")),
              0)
        << readFile(basePath("same_cluster.err"));
    const json local = report("same_local");
    const json remote = report("same_cluster");
    ASSERT_TRUE(local.is_object() && remote.is_object());
    for (const char* player : {"bot", "baseline"}) {
        EXPECT_EQ(scoresOf(remote, player), scoresOf(local, player)) << player;
        EXPECT_EQ(remote["players"][player]["aggregates"], local["players"][player]["aggregates"])
            << player;
    }
    EXPECT_EQ(remote["paired"], local["paired"]);
    EXPECT_EQ(remote["traceFrames"], local["traceFrames"]);
    EXPECT_NE(readFile(basePath("same_cluster.out")).find("on the cluster"), std::string::npos);
    EXPECT_NE(readFile(basePath("same_cluster.err")).find("6/6 games on the cluster"),
              std::string::npos);
}

TEST(Cluster, AWorkerKilledDuringItsGameCostsNoGame) {
    if (!dask()) {
        GTEST_SKIP() << "Dask is not installed (Debian: python3-distributed)";
    }
    const LoopbackCluster cluster("killed", "127.0.0.24");
    const std::string games = "--seeds 1-4 --frames 3000 --player pilot";
    const std::string base = basePath("killed_cluster");
    std::remove((base + ".rc").c_str());
    ASSERT_EQ(run("( " +
                  evaluateCommand("killed_cluster",
                                  games + " --scheduler '" + cluster.schedulerFile() + "'") +
                  "; echo $? >'" + base + ".rc' ) &"),
              0);
    // The first worker's game: its felsarena, a child of the worker's process.
    const std::string worker = std::to_string(cluster.workerPid(0));
    const std::string child = base + ".child";
    std::remove(child.c_str());
    const auto deadline = std::chrono::steady_clock::now() + CLUSTER_START_LIMIT;
    while (readFile(child).empty() && std::chrono::steady_clock::now() < deadline) {
        run("pgrep -P " + worker + " >'" + child + "'");
        std::this_thread::sleep_for(POLL);
    }
    ASSERT_FALSE(readFile(child).empty()) << "the first worker never ran a game";
    kill(cluster.workerPid(0), SIGKILL);
    // Its game would play on, orphaned, and report to no one.
    kill(readPid(child), SIGKILL);

    ASSERT_EQ(run(evaluateCommand("killed_local", games)), 0);
    // The run ends within its own time limit (the command's timeout).
    while (readFile(base + ".rc").empty()) {
        std::this_thread::sleep_for(POLL);
    }
    EXPECT_EQ(std::atoi(readFile(base + ".rc").c_str()), 0) << readFile(base + ".err");
    const json remote = report("killed_cluster");
    ASSERT_TRUE(remote.is_object()) << readFile(base + ".err");
    EXPECT_EQ(remote["failed"].get<int>(), 0);
    EXPECT_EQ(scoresOf(remote, "pilot"), scoresOf(report("killed_local"), "pilot"));
    EXPECT_EQ(scoresOf(remote, "pilot").size(), 4u) << "each game once";
}

}  // namespace
