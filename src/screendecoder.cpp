// Screen decoder: turns one frame's display list into the game status record.
#include "game.h"

void Game::InterpretScreen(const FramePacket& packet, GameStatus& status) {
    (void)packet;
    status.clear();
}
