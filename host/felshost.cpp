// Program entry of the simulated game host: reads the options, runs the host until its
// games are played or a signal arrives, and prints the summary.
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "hostserver.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

}  // namespace

int main(int argc, char** argv) {
    host::HostOptions options;
    std::string error;
    if (!host::parseHostOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "felshost: %s\n%s", error.c_str(), host::hostUsage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(host::hostUsage().c_str(), stdout);
        return 0;
    }
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a signal ends the current wait at once.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return host::runHost(options, stopRequested);
}
