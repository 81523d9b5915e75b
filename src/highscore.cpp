// High-score entry: types the player's token into the game's letter-selection screen.
#include "game.h"

int chardistance(char target, char current) {
    return current - target;
}

void Game::WriteHighscore(const char* token) {
    (void)token;
}

bool Game::InterpretHighscoreScreen(const FramePacket& packet, int letterIndex, char* shown) {
    (void)packet;
    (void)letterIndex;
    (void)shown;
    return false;
}
