// The players the arena can play, by name.
#pragma once

#include <string>
#include <vector>

class InterfacePlayer;

namespace arena {

// The names in the order the usage lists them.
std::vector<std::string> playerNames();
bool knownPlayer(const std::string& name);
// Plays `argc, argv` on the shared command line with a new player of that name; the
// program's exit code. The name must be known.
int playOnCommandLine(const std::string& name, int argc, char** argv);

}  // namespace arena
