// The simulated game as a host runs it: one-player games on free play around the game's
// rules (src/rules/), stepped one pass of the main loop at a time from the keys of that pass.
// The host's own part is the phases around play: attract mode, the high-score table and the
// initials entry, the records of each game and its frame limit; no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rules/gamestate.h"
#include "rules/step.h"

namespace host {

const int HIGHSCORE_ENTRIES = 10;
const int INITIALS = 3;

// The attract passes a host plays after its reset before it serves, for a seed: 0 for seed 0,
// else spread over the generator's cycle and the frame counter's phases.
long seedPasses(std::uint64_t seed);

struct HighscoreEntry {
    int score = 0;                 // points, 0 .. 99 990 (0: empty)
    int initials[INITIALS] = {0};  // 0 blank, 1 .. 26 A .. Z
};

// The figures of one game, for the summary.
struct GameRecord {
    int number = 0;           // 1 for the first game of the run
    std::uint64_t seed = 0;   // the generator's state in the pass that took the start
    std::uint64_t score = 0;  // true score, wraps of the display included
    int frames = 0;           // frames from the start key to the end of the game
    int shipsLost = 0;
    int waves = 0;               // waves that entered
    int saucersDestroyed = 0;    // by the player's shots or by ramming
    int asteroidsDestroyed = 0;  // by the player's shots or by ramming
    int shotsFired = 0;
    int hits = 0;             // player shots that hit an asteroid or the saucer
    int hyperspaceJumps = 0;  // hyperspace presses taken: the ship left the screen
    bool finished = false;
    std::string ended;     // "ships", "time limit" or "interrupted"
    std::string initials;  // entered into the high-score table; empty: none
};

enum class Phase {
    ATTRACT,  // no game: asteroid field or high-score table
    PLAY,     // start delay, play, and the last explosion
    ENDING,   // the one frame after the game's end
    ENTRY,    // initials entry
};

struct HostSettings {
    std::uint64_t seed = 0;  // attract passes after the reset, by seedPasses()
    int startShips = 3;      // 3 or 4
    int frameLimit = 0;      // frames per game from the start key; 0: none
    int maxGames = 0;        // games to start; 0: no limit
    int revision = 4;        // the game program's revision: 4 (production) or 2
};

class HostGame {
public:
    // The game as a reset leaves it, then played on in attract mode for the seed's passes.
    explicit HostGame(const HostSettings& settings);

    // One pass of the main loop (one frame) with the keys held during it.
    void step(std::uint8_t keysHeld);
    // The letter entry driven by key datagrams instead of held keys: one letter step for a
    // datagram with a rotate key, one acceptance for a datagram with hyperspace.
    void entryPress(std::uint8_t keysOfDatagram);

    // During play the outcome depends on the keys; once the last ship is lost it no
    // longer does.
    bool keysMatter() const { return phase == Phase::PLAY && state.ships > 0; }
    bool tableShown() const;  // attract mode showing the high-score table
    // "SPIELENDE": no ships left and no shot of the player's in flight, judged before the
    // frame's collisions as the game writes its prompts first.
    bool gameOverShown() const { return gameOverPrompt; }
    int displayScore() const { return state.displayScore(); }
    int topScore() const { return table[0].score; }
    int asteroidCount() const { return state.asteroidCount(); }
    bool shipInCountdown() const;

    // Ends the current game's record as interrupted (the run is stopping).
    void interrupt();

    HostSettings settings;
    rules::Variant variant;  // the settings' revision
    Phase phase = Phase::ATTRACT;
    rules::GameState state;  // the game's slots, counters, generator, timers, score and ships
    rules::Objects drawn;    // the objects as drawn this frame: moved, not yet collided
    bool objectsDrawn = false;
    bool listWritten = false;     // false in the pass that takes a start: it writes no list
    bool gameOverPrompt = false;  // "SPIELENDE" is part of this frame's list
    std::uint8_t keys = 0;        // the keys of the frame last stepped

    HighscoreEntry table[HIGHSCORE_ENTRIES];
    int entryRow = -1;  // table row being entered, -1 none
    int entryIndex = 0;
    int entryFrames = 0;  // frames left before the entry times out
    int hyperspaceHistory = 0;

    int gamesStarted = 0;
    GameRecord record;  // the current or last game
    bool recordOpen = false;

    std::vector<GameRecord> history;  // the finished (or interrupted) games, in order

private:
    void startGame();
    void endGame();
    void takeEvents(const rules::Events& events);
    bool gameOverNow() const;
    void stepEntry();
    void acceptLetter();
    void stepLetter(int delta);
    void finishEntry();
    bool scoreQualifies() const;

    void forceEnd();

    bool timeUp_ = false;  // the frame limit ended this game
    // Frames the game shows its end before it closes, where the frame limit came while the
    // ship waited to come back: as long as the last ship's explosion would have shown it.
    int endHold_ = 0;
};

}  // namespace host
