// tools/evaluate on a Dask cluster of this machine (a scheduler and two workers on loopback
// addresses, started and stopped by the test): the same games and figures as a local run,
// a worker killed while its game runs costs no game, and no process of the cluster listens on
// a wildcard address.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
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
// its own with its pid noted (with `nanny`, the nanny's); all stopped at the end. Each one's
// dashboard is bound to its own address as well: this Dask opens it on every interface even
// with --no-dashboard.
class LoopbackCluster {
public:
    LoopbackCluster(const std::string& tag, const std::string& prefix, bool nanny = false)
        : base_(basePath(tag)) {
        schedulerFile_ = base_ + "_scheduler.json";
        std::remove(schedulerFile_.c_str());
        start("scheduler", "dask-scheduler --host " + prefix + "1 --port 0 --dashboard-address " +
                               prefix + "1:0 --scheduler-file '" + schedulerFile_ + "'");
        waitFor([&] { return !readFile(schedulerFile_).empty(); });
        for (const char* last : {"2", "3"}) {
            start(std::string("worker") + last,
                  "dask-worker --host " + prefix + last + " --dashboard-address " + prefix + last +
                      ":0 --nthreads 1" + (nanny ? "" : " --no-nanny") + " --scheduler-file '" +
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
    const std::vector<int>& pids() const { return pids_; }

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

// The processes and every descendant of them.
std::set<int> withDescendants(const std::vector<int>& roots) {
    std::vector<std::pair<int, int>> parents;  // (pid, its parent)
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            const int pid = std::atoi(entry->d_name);
            if (pid <= 0) {
                continue;
            }
            // "pid (name) state ppid ...": the name may hold spaces, so read after its ')'.
            const std::string stat = readFile("/proc/" + std::string(entry->d_name) + "/stat");
            const std::size_t close = stat.rfind(')');
            if (close == std::string::npos) {
                continue;
            }
            std::istringstream rest(stat.substr(close + 1));
            std::string state;
            int parent = 0;
            rest >> state >> parent;
            parents.emplace_back(pid, parent);
        }
        closedir(proc);
    }
    std::set<int> out(roots.begin(), roots.end());
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& p : parents) {
            if (out.count(p.second) != 0 && out.insert(p.first).second) {
                grew = true;
            }
        }
    }
    return out;
}

// The inodes of the sockets the processes hold open.
std::set<std::string> socketInodes(const std::set<int>& pids) {
    std::set<std::string> out;
    for (const int pid : pids) {
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        DIR* dir = opendir(fds.c_str());
        if (dir == nullptr) {
            continue;
        }
        while (const dirent* entry = readdir(dir)) {
            char target[256];
            const std::string link = fds + "/" + entry->d_name;
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0) {
                continue;
            }
            const std::string text(target, static_cast<std::size_t>(n));
            if (text.compare(0, 8, "socket:[") == 0) {
                out.insert(text.substr(8, text.size() - 9));
            }
        }
        closedir(dir);
    }
    return out;
}

// "a.b.c.d" or an IPv6 address in /proc/net/tcp6's hex, from the hex of a local address.
std::string addressOf(const std::string& hex) {
    if (hex.size() == 8) {
        // The kernel prints the address as one 32-bit word in host order (little-endian here).
        const unsigned long word = std::stoul(hex, nullptr, 16);
        return std::to_string(word & 0xFF) + "." + std::to_string((word >> 8) & 0xFF) + "." +
               std::to_string((word >> 16) & 0xFF) + "." + std::to_string(word >> 24);
    }
    return hex == std::string(32, '0') ? "::" : "[" + hex + "]";
}

// The TCP listeners among the sockets, as "address:port".
std::vector<std::string> listeners(const std::set<std::string>& inodes) {
    const int LISTEN_STATE = 0x0A;
    std::vector<std::string> out;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream lines(readFile(table));
        std::string line;
        std::getline(lines, line);  // the heading
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            const std::size_t colon = local.find(':');
            if (colon == std::string::npos || std::stoi(state, nullptr, 16) != LISTEN_STATE ||
                inodes.count(inode) == 0) {
                continue;
            }
            out.push_back(addressOf(local.substr(0, colon)) + ":" +
                          std::to_string(std::stoul(local.substr(colon + 1), nullptr, 16)));
        }
    }
    return out;
}

TEST(Cluster, NoListenerOfTheClusterIsOnAWildcardAddress) {
    if (!dask()) {
        GTEST_SKIP() << "Dask is not installed (Debian: python3-distributed)";
    }
    // With the nannies, as the manual starts workers: a nanny's worker is a child of it.
    const std::string prefix = "127.0.0.25";
    const LoopbackCluster cluster("listeners", prefix, true);
    const std::vector<std::string> found = listeners(socketInodes(withDescendants(cluster.pids())));
    std::string all;
    for (const std::string& l : found) {
        all += " " + l;
    }
    // The scheduler and its dashboard, each worker and its dashboard, each nanny.
    EXPECT_GE(found.size(), 7u) << all;
    for (const std::string& l : found) {
        const std::string address = l.substr(0, l.rfind(':'));
        EXPECT_TRUE(address == prefix + "1" || address == prefix + "2" || address == prefix + "3")
            << l << " is not one of the cluster's own addresses:" << all;
    }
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
