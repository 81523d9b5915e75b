// A baseline player to measure the bot against: it turns steadily in one direction and fires
// whenever the game lets it. Sees nothing and aims at nothing.
#pragma once

#include "exampleplayer.h"

class BaselinePlayer : public InterfacePlayer {
public:
    void Prepare(GameStatus const&) override { fireDown_ = false; }
    // Always turns left, and presses fire on every other turn, since the game fires only on
    // a press that follows a release.
    void MakeTurn(GameStatus&, KeysPacket& keys) override {
        keys.left(true);
        fireDown_ = !fireDown_;
        keys.fire(fireDown_);
    }
    void Abort(GameStatus const&) override {}
    void GameOver(GameStatus const&) override {}
    const char* GetName() const override { return "BaselinePlayer"; }
    const char* GetToken() const override { return "bsl"; }
    long GetExtGameStatus() const override { return 0; }

private:
    bool fireDown_ = false;
};
