// Program entry: the bot's player on the shared command line (host address, game count).
#include "commandline.h"
#include "exampleplayer.h"

namespace {
const char* const USAGE_TEXT = "Aufruf: felsbot <IP-Adresse> /n[Anzahl]\n";
}  // namespace

int main(int argc, char** argv) {
    ExamplePlayer player;
    return PlayFromCommandLine(argc, argv, player, USAGE_TEXT);
}
