// The command line shared by every player program: the host's address and the game count,
// the usage text, the link, the games played one after another, a fatal error reported once.
#pragma once

class InterfacePlayer;

// Reads "[address] [-n<games>]", opens the link and plays the games with `player`.
// Returns the program's exit code: 1 after `usageText` or a fatal error, else 0.
int PlayFromCommandLine(int argc, char** argv, InterfacePlayer& player, const char* usageText);
