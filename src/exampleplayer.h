// The abstract player the run loop plays through, and the bot's concrete player with
// the globals that carry its state from turn to turn.
#pragma once

#include "connection.h"
#include "gamestatus.h"
#include "scheduler.h"

class InterfacePlayer {
public:
    virtual void Prepare(GameStatus const& status) = 0;
    virtual void MakeTurn(GameStatus& status, KeysPacket& keys) = 0;
    virtual void Abort(GameStatus const& status) = 0;
    virtual void GameOver(GameStatus const& status) = 0;
    virtual const char* GetName() const = 0;
    virtual const char* GetToken() const = 0;
    // Extended game status; 0 means none.
    virtual long GetExtGameStatus() const = 0;

protected:
    // Players are never destroyed through this interface.
    ~InterfacePlayer() = default;
};

class ExamplePlayer : public InterfacePlayer {
public:
    void Prepare(GameStatus const& status) override;
    void MakeTurn(GameStatus& status, KeysPacket& keys) override;
    void Abort(GameStatus const& status) override;
    void GameOver(GameStatus const& status) override;
    const char* GetName() const override { return "ExamplePlayer"; }
    const char* GetToken() const override { return "kpz"; }
    long GetExtGameStatus() const override { return 0; }
};

extern int gameMode;
extern int muzzleHot;            // turns to wait before the next shot
extern int calibration_counter;  // attack turns until the next heading calibration
extern int memorize_rotations;   // net heading steps planned since last cleared
extern bool saucer_alarm;        // saucer shots may still be in flight
extern TaskList Schedule;
extern int movement_sequence;  // step of the move-to-centre sequence, -1 to 2

// Puts the globals above back to their values at program start (the schedule emptied), for
// programs that run the player on unrelated inputs one after another.
void ResetPlayerGlobals();
