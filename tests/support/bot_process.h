// A program under test as a background process: started through the shell with its output
// in files, watched through /proc (run state, processor time), sent signals by name, and
// killed after a time limit or when the test ends. No operating-system header is needed.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testhost {

class BotProcess {
public:
    // Starts `binary` with the arguments; `name` tells its files apart from other tests'
    // (the binary's path is mixed in, for two build directories at once). After
    // `timeLimitSeconds` a process still running is killed.
    BotProcess(const std::string& binary, const std::vector<std::string>& arguments,
               const std::string& name, int timeLimitSeconds = 30);
    // Kills the process if it still runs and waits for it.
    ~BotProcess();
    BotProcess(const BotProcess&) = delete;
    BotProcess& operator=(const BotProcess&) = delete;

    int pid() const { return pid_; }
    // The exit status as the shell reports it (128 + the signal's number when a signal
    // ended it), or -1 when the process did not end within the timeout.
    int wait(std::chrono::milliseconds timeout);
    bool finished() const;
    // Sends the signal of that name (TERM, STOP, CONT, KILL).
    void signal(const std::string& name) const;
    // The run state letter of /proc/PID/stat (R, S, T ...), '?' when it cannot be read.
    char state() const;
    // User plus system time in clock ticks of /proc (USER_HZ, 100 a second), -1 when it
    // cannot be read.
    long cpuTicks() const;

    std::string out() const;
    std::string err() const;

private:
    std::string base_;
    int pid_ = -1;
    int exitStatus_ = -1;
};

// Clock ticks a second in /proc/PID/stat on Linux.
const long PROC_TICKS_PER_SECOND = 100;

}  // namespace testhost
