// Builds the display list of a frame from the simulated game's state, in the game's order
// and with its instruction forms: texts, objects, the ship's pictures, the status block.
#pragma once

#include <cstdint>

#include "displaylist.h"
#include "hostgame.h"

namespace host {

// Which of the 17 stored ship pictures a direction byte shows, and how it is mirrored.
struct ShipView {
    int step = 0;                  // picture 0 .. 16
    bool mirrorUpDown = false;     // dy signs toggled
    bool mirrorLeftRight = false;  // dx signs toggled
};
ShipView shipView(int direction);

// Screen position of an internal position.
inline int screenX(int x) {
    return x >> 3;
}
inline int screenY(int y) {
    return (y >> 3) + 128;
}

// The frame's whole list after the jump word the writer was started with.
void buildFrame(const HostGame& game, DisplayListWriter& out);

// The parts, in the order buildFrame writes them.
void writeShip(const rules::Ship& ship, int frame, DisplayListWriter& out);
void writeShipDebris(const rules::Ship& ship, DisplayListWriter& out);
void writeAsteroid(const rules::Asteroid& asteroid, DisplayListWriter& out);
void writeSaucer(const rules::Saucer& saucer, DisplayListWriter& out);
void writeShot(const rules::Shot& shot, DisplayListWriter& out);
void writeHighscoreTable(const HostGame& game, DisplayListWriter& out);
void writeEntryScreen(const HostGame& game, DisplayListWriter& out);
void writeStatusBlock(const HostGame& game, DisplayListWriter& out);

// Global scale of an explosion counter, and its pattern's call target.
int explosionScale(int counter);
std::uint16_t explosionPattern(int counter);

}  // namespace host
