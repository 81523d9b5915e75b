// The baseline player on the bot's run loop, link and command line, as a program of its own.
#include "baselineplayer.h"
#include "commandline.h"

namespace {
const char* const USAGE_TEXT = "Aufruf: felsbaseline <IP-Adresse> /n[Anzahl]\n";
}  // namespace

int main(int argc, char** argv) {
    BaselinePlayer player;
    return PlayFromCommandLine(argc, argv, player, USAGE_TEXT);
}
