// felspilot's player run over a recording: each frame given to it as the bot's run loop gives
// frames (the wait for a known screen, the frame numbers widened over wraps, the lost frames,
// the end of a game and the next one), its keys set beside the keys the recording holds,
// and its view after every turn kept.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pilotplan.h"
#include "pilotview.h"
#include "recording.h"

namespace dump {

const int NO_ANSWER = -1;

struct PilotFrame {
    bool answered = false;     // the run loop asked the player for this frame's keys
    bool taken = false;        // and the player took the frame in (a frame of play)
    std::uint8_t keys = 0;     // the key datagram's byte the player's answer makes
    int recorded = NO_ANSWER;  // the recorded answer to this frame (the key datagram between it
                               // and the next frame), NO_ANSWER where none is
    pilot::PilotView view;     // after the turn, where `taken`; its frames are the file's
};

struct PilotRun {
    std::vector<PilotFrame> frames;  // by frame of the recording
    long answered = 0;               // frames the player answered
    long compared = 0;               // of them with an answer recorded
    long differing = 0;              // of those with other keys recorded
    long firstParting = -1;          // the first of them; -1 none
    long unanswered = 0;             // answered by the player, but no answer recorded
    long firstUnanswered = -1;
    // What the comparison found, in one line.
    std::string verdict() const;
};

// Reports the frames done so far out of all.
using PilotProgress = std::function<void(long done, long total)>;

// Runs the player with `weights` over the frames of `records` up to `lastFrame` (-1: all).
// The frames its views name are counted as the file's frames are, from 0.
// Where the recording holds the keys the game took, the player's model is given those, so it
// follows the game also where its own keys would have been others.
PilotRun RunPilot(const std::vector<host::Record>& records, const pilot::PlanWeights& weights,
                  long lastFrame, const PilotProgress& progress);

// A key datagram's byte in words: "fire+left", "none", "start".
std::string KeysInWords(int keys);

// The pilot's view of a frame in words, as [name, value] pairs: the lock, the calls counted,
// the asteroids, the next wave, the shots, the plan, the threat and the keys.
using Figures = std::vector<std::pair<std::string, std::string>>;
Figures PilotFigures(const PilotFrame& frame);

}  // namespace dump
