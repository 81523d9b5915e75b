// Runs a program in the background through the shell: a pid file, an exit-status file
// written when it ends, and a watchdog that kills it after the time limit.
#include "bot_process.h"
#include "test_files.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace testhost {

namespace {

const auto FILE_POLL = std::chrono::milliseconds(5);
const auto START_TIMEOUT = std::chrono::seconds(10);
const auto KILL_TIMEOUT = std::chrono::seconds(10);
// Fields of /proc/PID/stat after the command name: state is the 1st, utime the 12th,
// stime the 13th.
const int STAT_UTIME_FIELD = 12;

std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

using testfiles::readFile;

bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

// The fields after the command name, which may hold blanks and parentheses itself.
std::vector<std::string> statFields(int pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) {
        return fields;
    }
    std::istringstream rest(stat.substr(close + 1));
    std::string field;
    while (rest >> field) {
        fields.push_back(field);
    }
    return fields;
}

}  // namespace

BotProcess::BotProcess(const std::string& binary, const std::vector<std::string>& arguments,
                       const std::string& name, int timeLimitSeconds) {
    base_ = ::testing::TempDir() + "botprocess_" +
            std::to_string(std::hash<std::string>{}(binary)) + "_" + name;
    for (const char* suffix : {".out", ".err", ".pid", ".rc"}) {
        std::remove((base_ + suffix).c_str());
    }
    std::string command = quoted(binary);
    for (const std::string& a : arguments) {
        command += " " + quoted(a);
    }
    const std::string out = quoted(base_ + ".out");
    const std::string err = quoted(base_ + ".err");
    const std::string pid = quoted(base_ + ".pid");
    const std::string rc = quoted(base_ + ".rc");
    // The test's own sockets (a host's among them) are not handed down: a child holding
    // one would keep the host's address bound after the host closed it. The files appear
    // whole (written aside, then renamed). tail follows the process and ends with it; when
    // the time limit cuts tail short, the process is killed.
    const std::string script =
        "for fd in $(cd /proc/$$/fd && echo *); do [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\";"
        " done 2>/dev/null; ( " +
        command + " >" + out + " 2>" + err + " & bot=$!; echo $bot >" + pid + ".tmp; mv " + pid +
        ".tmp " + pid + "; (timeout " + std::to_string(timeLimitSeconds) +
        " tail -s 0.05 --pid=$bot -f /dev/null || kill -KILL $bot) >/dev/null 2>&1 & wait $bot;"
        " echo $? >" +
        rc + ".tmp; mv " + rc + ".tmp " + rc + " ) </dev/null >/dev/null 2>&1 &";
    if (std::system(("bash -c " + quoted(script)).c_str()) != 0) {
        throw std::runtime_error("cannot start " + binary);
    }
    const auto giveUp = std::chrono::steady_clock::now() + START_TIMEOUT;
    while (!exists(base_ + ".pid")) {
        if (std::chrono::steady_clock::now() > giveUp) {
            throw std::runtime_error("no pid for " + binary);
        }
        std::this_thread::sleep_for(FILE_POLL);
    }
    pid_ = std::atoi(readFile(base_ + ".pid").c_str());
}

BotProcess::~BotProcess() {
    if (wait(std::chrono::milliseconds(0)) < 0) {
        signal("CONT");
        signal("KILL");
        wait(KILL_TIMEOUT);
    }
}

int BotProcess::wait(std::chrono::milliseconds timeout) {
    const auto giveUp = std::chrono::steady_clock::now() + timeout;
    while (exitStatus_ < 0) {
        if (finished()) {
            exitStatus_ = std::atoi(readFile(base_ + ".rc").c_str());
            break;
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            break;
        }
        std::this_thread::sleep_for(FILE_POLL);
    }
    return exitStatus_;
}

bool BotProcess::finished() const {
    return exists(base_ + ".rc");
}

void BotProcess::signal(const std::string& name) const {
    if (pid_ > 0 && !finished()) {
        const std::string command = "kill -" + name + " " + std::to_string(pid_) + " 2>/dev/null";
        static_cast<void>(std::system(command.c_str()));
    }
}

char BotProcess::state() const {
    const std::vector<std::string> fields = statFields(pid_);
    return fields.empty() || fields[0].empty() ? '?' : fields[0][0];
}

long BotProcess::cpuTicks() const {
    const std::vector<std::string> fields = statFields(pid_);
    if (fields.size() <= STAT_UTIME_FIELD) {
        return -1;
    }
    return std::atol(fields[STAT_UTIME_FIELD - 1].c_str()) +
           std::atol(fields[STAT_UTIME_FIELD].c_str());
}

std::string BotProcess::out() const {
    return readFile(base_ + ".out");
}

std::string BotProcess::err() const {
    return readFile(base_ + ".err");
}

}  // namespace testhost
