// Program entry of the simulated game host: reads the options, starts the browser view
// when asked, runs the host until its games are played or a signal arrives, and prints
// the summary.
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "hostserver.h"
#include "liveview.h"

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
    if (options.viewPort == 0) {
        return host::runHost(options, stopRequested);
    }
    host::LiveView live(options.lockstep, options.seed);
    if (!live.start(options.viewAddress, options.viewPort, error)) {
        std::fprintf(stderr, "felshost: %s\n", error.c_str());
        return 1;
    }
    if (!options.quiet) {
        std::fprintf(stderr, "felshost: view on http://%s:%u/\n", options.viewAddress.c_str(),
                     options.viewPort);
    }
    const int code = host::runHost(options, stopRequested, &live);
    live.stop();
    return code;
}
