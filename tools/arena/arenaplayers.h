// The players the arena can play, by name.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pilotplan.h"

class InterfacePlayer;

namespace arena {

// The names in the order the usage lists them.
std::vector<std::string> playerNames();
bool knownPlayer(const std::string& name);
// The players that take settings (the pilot's plan weights).
bool hasSettings(const std::string& name);
// The players with a lock on the game's random generator (the pilot), whose turns the arena
// counts as locked or not.
bool hasLock(const std::string& name);
// Makes a new player of that name (it must be known), with the pilot's settings where it is
// the pilot, and hands it to `play`.
int withPlayer(const std::string& name, const pilot::PlanWeights& pilotWeights,
               const std::function<int(InterfacePlayer&)>& play);
// Plays `argc, argv` on the players' shared command line; the program's exit code. The first
// exception a call of the player throws is noted for the game's result.
int playOnCommandLine(InterfacePlayer& player, int argc, char** argv);

}  // namespace arena
