// Program entry: the pilot on the shared command line (host address, game count).
#include "commandline.h"
#include "pilotplayer.h"

namespace {
const char* const USAGE_TEXT = "Aufruf: felspilot <IP-Adresse> /n[Anzahl]\n";
}  // namespace

int main(int argc, char** argv) {
    PilotPlayer player;
    return PlayFromCommandLine(argc, argv, player, USAGE_TEXT);
}
