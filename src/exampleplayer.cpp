// The bot's player: its module globals and the per-frame turn decision.
#include "exampleplayer.h"

int gameMode = 0;
int muzzleHot = 0;
int calibration_counter = 0;
int memorize_rotations = 0;
bool saucer_alarm = false;
TaskList Schedule;
int movement_sequence = -1;

void ExamplePlayer::Prepare(GameStatus const&) {}

void ExamplePlayer::MakeTurn(GameStatus&, KeysPacket&) {}

void ExamplePlayer::Abort(GameStatus const&) {}

void ExamplePlayer::GameOver(GameStatus const&) {}
