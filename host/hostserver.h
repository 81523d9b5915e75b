// The simulated host's run over UDP: the socket, the steady clock driving the exchange,
// progress lines and the summary of the games played.
#pragma once

#include <csignal>

#include "hostexchange.h"
#include "hostoptions.h"
#include "hostsummary.h"

namespace host {

// Runs the host until the game limit is reached and the peer has gone quiet, or until
// `stop` becomes non-zero (set from a signal handler). Returns the process exit code.
int runHost(const HostOptions& options, volatile std::sig_atomic_t& stop);

}  // namespace host
