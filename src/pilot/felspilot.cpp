// Program entry: the pilot on the shared command line (host address, game count), with its
// settings from a file where one is given.
#include <cstdio>
#include <string>
#include <vector>

#include "commandline.h"
#include "pilotplayer.h"
#include "pilotsettings.h"

namespace {
const char* const USAGE_TEXT = "Aufruf: felspilot [--settings DATEI] <IP-Adresse> /n[Anzahl]\n";
const char* const SETTINGS_OPTION = "--settings";
const int EXIT_BAD_SETTINGS = 2;
}  // namespace

int main(int argc, char** argv) {
    PilotPlayer player;
    // The settings are taken out; the rest is the shared command line as ever.
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != SETTINGS_OPTION) {
            rest.push_back(argv[i]);
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "felspilot: %s needs a file\n%s", SETTINGS_OPTION, USAGE_TEXT);
            return EXIT_BAD_SETTINGS;
        }
        std::string error;
        if (!pilot::ApplySettingsFile(player.planWeights(), argv[++i], error)) {
            std::fprintf(stderr, "felspilot: %s\n", error.c_str());
            return EXIT_BAD_SETTINGS;
        }
    }
    rest.push_back(nullptr);
    return PlayFromCommandLine(static_cast<int>(rest.size()) - 1, rest.data(), player, USAGE_TEXT);
}
