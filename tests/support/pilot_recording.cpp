// The host in the background, the pilot in front; the host ends after its one game.
#include "pilot_recording.h"

#include <cstdio>
#include <cstdlib>

#include "test_files.h"

namespace testhost {

bool recordPilotGame(const std::string& hostBinary, const std::string& pilotBinary,
                     const std::string& address, int frames, const std::string& path,
                     std::string& log) {
    const std::string output = path + ".log";
    std::remove(path.c_str());
    const std::string command =
        "( '" + hostBinary + "' --address " + address + " --lockstep --games 1 --frames " +
        std::to_string(frames) + " --quiet --record '" + path + "' & sleep 0.3; timeout 120 '" +
        pilotBinary + "' " + address + " -n1; code=$?; wait; exit $code ) >'" + output + "' 2>&1";
    const int status = std::system(command.c_str());
    log = testfiles::readFile(output);
    return status == 0 && !testfiles::readFile(path).empty();
}

}  // namespace testhost
