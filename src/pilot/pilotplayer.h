// The pilot: a player that predicts the game from the screen. Each turn it brings its
// model up to date with the newest frame, lets the plan choose the keys, and notes them.
#pragma once

#include "exampleplayer.h"
#include "pilotmodel.h"
#include "pilotplan.h"

class PilotPlayer final : public InterfacePlayer {
public:
    void Prepare(GameStatus const& status) override;
    void MakeTurn(GameStatus& status, KeysPacket& keys) override;
    void Abort(GameStatus const& status) override;
    void GameOver(GameStatus const& status) override;
    const char* GetName() const override { return "PilotPlayer"; }
    const char* GetToken() const override { return "plt"; }
    long GetExtGameStatus() const override { return 0; }

    const pilot::PilotModel& model() const { return model_; }
    const pilot::PlanChoice& lastChoice() const { return choice_; }
    pilot::PlanWeights& planWeights() { return planner_.weights; }
    // The keys the game took in answer to the frame of the last turn that took one in (the
    // model's frame), where they may not be the player's own (a recording of another game
    // replayed): the model follows the game.
    void keysTaken(std::uint8_t keys) { model_.answered(keys); }

private:
    // What tells a frame sent again from the next one: its number, its echo and its screen.
    struct Seen {
        int frameno = 0;
        int echo = -1;
        unsigned asteroids = 0;
        long where = 0;  // the asteroids' and the ship's places added up
    };
    static Seen SeenOf(const GameStatus& status);
    bool sentAgain(const GameStatus& status) const;

    pilot::PilotModel model_;
    Seen seen_;
    int repeatedFrames_ = 0;  // the run loop's count of frames lost to frames sent again
    std::uint8_t lastKeys_ = 0;
    pilot::Planner planner_;
    pilot::PlanChoice choice_;
};
