// A short lockstep game of felspilot against felshost, recorded by the host: what the
// pilot's replay is checked against.
#pragma once

#include <string>

namespace testhost {

// Plays one game of `frames` frames on `address` and records it to `path`; false with the
// programs' output in `log`.
bool recordPilotGame(const std::string& hostBinary, const std::string& pilotBinary,
                     const std::string& address, int frames, const std::string& path,
                     std::string& log);

}  // namespace testhost
