// The simulated game: one-player games on free play, stepped one pass of the main loop at a
// time from the keys of that pass. Holds every rule of play and the game's random source;
// no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Playfield in internal units (8 per screen unit); both axes wrap.
const int FIELD_X = 8192;
const int FIELD_Y = 6144;
const int SHIP_START_X = 4192;  // screen (524, 524)
const int SHIP_START_Y = 3168;

const int ASTEROID_SLOTS = 27;
const int PLAYER_SHOT_SLOTS = 4;
const int SAUCER_SHOT_SLOTS = 2;
const int HIGHSCORE_ENTRIES = 10;
const int INITIALS = 3;

// Asteroid size codes; they are also the split order (large, medium, small).
const int SIZE_LARGE = 4;
const int SIZE_MEDIUM = 2;
const int SIZE_SMALL = 1;

const int EXPLOSION_START = 0xA0;  // first value of every explosion counter

const int SCORE_WRAP = 100000;  // the on-screen score counts 0 .. 99 990
const int BONUS_SHIP_STEP = 10000;

// Key bits as they arrive in a key datagram.
namespace keys {
const std::uint8_t HYPERSPACE = 0x01;
const std::uint8_t FIRE = 0x02;
const std::uint8_t THRUST = 0x04;
const std::uint8_t RIGHT = 0x08;
const std::uint8_t LEFT = 0x10;
const std::uint8_t START = 0x20;
}  // namespace keys

// The game's random source: one 16-bit shift register, cleared by a reset and never
// reseeded, so every value follows from the reset and from what the player does.
struct GameRandom {
    std::uint16_t state = 0;
    int next();  // one step; the new low byte, 0 .. 255
};

// The attract passes a host plays after its reset before it serves, for a seed: 0 for seed 0,
// else spread over the generator's cycle and the frame counter's phases.
long seedPasses(std::uint64_t seed);

// round(127 * sin(2 pi d / 256)) and the cosine, as the game's table gives them.
int sine(int direction);
int cosine(int direction);

struct HostShot {
    bool used = false;
    int x = 0, y = 0;    // internal units
    int vx = 0, vy = 0;  // internal units per frame
    int life = 0;        // counts down every 4th frame; the slot frees at 0
};

struct HostAsteroid {
    bool used = false;
    int size = 0;        // SIZE_LARGE, SIZE_MEDIUM or SIZE_SMALL
    int shape = 0;       // 0 .. 3
    int x = 0, y = 0;    // internal units
    int vx = 0, vy = 0;  // internal units per frame
    int explosion = 0;   // 0 while intact, else the explosion counter (0xA0 .. 0xFF)
};

struct HostSaucer {
    bool used = false;
    bool small = false;
    int x = 0, y = 0;
    int vx = 0, vy = 0;
    int explosion = 0;  // as for asteroids
    int fireSteps = 0;  // saucer steps (4 frames) to the next shot
};

enum class ShipState {
    NONE,  // no game, or the start delay
    ALIVE,
    HYPERSPACE,  // gone for the hyperspace countdown
    EXPLODING,   // debris flying
    RESET,       // back at the centre; the spawn countdown starts next frame
    SPAWNING,    // spawn countdown, then the check of the centre box
};

struct HostShip {
    ShipState state = ShipState::NONE;
    int x = SHIP_START_X, y = SHIP_START_Y;  // internal units
    int vx = 0, vy = 0;                      // signed 8.8, 1/256 internal units per frame
    int direction = 0;                       // 0 .. 255, 0 = +x, 64 = +y
    int countdown = 0;                       // spawn or hyperspace countdown, frames
    int explosion = 0;                       // ship explosion counter (0xA0 .. 0xFF)
    int explosionFrames = 0;                 // frames since the hit, for the debris
    bool hyperspaceFails = false;            // explodes on return from hyperspace
    bool thrust = false;                     // thrust held this frame (the flame)
};

// Everything the object pass moves and draws.
struct HostObjects {
    HostShot shots[PLAYER_SHOT_SLOTS];
    HostShot saucerShots[SAUCER_SHOT_SLOTS];
    HostSaucer saucer;
    HostShip ship;
    HostAsteroid asteroids[ASTEROID_SLOTS];
};

struct HighscoreEntry {
    int score = 0;                 // points, 0 .. 99 990 (0: empty)
    int initials[INITIALS] = {0};  // 0 blank, 1 .. 26 A .. Z
};

// The figures of one game, for the summary.
struct GameRecord {
    int number = 0;           // 1 for the first game of the run
    std::uint64_t seed = 0;   // the random source's state in the pass that took the start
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
    bool keysMatter() const { return phase == Phase::PLAY && ships > 0; }
    bool tableShown() const;  // attract mode showing the high-score table
    // "SPIELENDE": no ships left and no shot of the player's in flight, judged before the
    // frame's collisions as the game writes its prompts first.
    bool gameOverShown() const { return gameOverPrompt; }
    int displayScore() const { return static_cast<int>(record.score % SCORE_WRAP); }
    int topScore() const { return table[0].score; }
    int asteroidCount() const;  // used slots, explosions included
    bool shipInCountdown() const;

    // Ends the current game's record as interrupted (the run is stopping).
    void interrupt();

    HostSettings settings;
    Phase phase = Phase::ATTRACT;
    int frame = 0;     // the game's 8-bit frame counter
    int frame256 = 0;  // counts the wraps of `frame`
    HostObjects objects;
    HostObjects drawn;  // the objects as drawn this frame: moved, not yet collided
    bool objectsDrawn = false;
    bool listWritten = false;     // false in the pass that takes a start: it writes no list
    bool gameOverPrompt = false;  // "SPIELENDE" is part of this frame's list
    std::uint8_t keys = 0;        // the keys of the frame last stepped

    int ships = 0;  // ships left, the one in play included
    int waveSize = 4;
    int waveTimer = 127;
    int saucerSteps = 146;  // saucer countdown in steps of 4 frames
    int saucerReload = 146;
    int saucerAsteroidLimit = 5;
    int asteroidHitSteps = 0;  // saucer steps left in which a recent asteroid hit counts
    int prepareFrames = 0;     // "SPIELER 1" frames left
    bool previousFire = false;

    HighscoreEntry table[HIGHSCORE_ENTRIES];
    int entryRow = -1;  // table row being entered, -1 none
    int entryIndex = 0;
    int entryFrames = 0;  // frames left before the entry times out
    int hyperspaceHistory = 0;

    int gamesStarted = 0;
    GameRecord record;  // the current or last game
    bool recordOpen = false;

    std::vector<GameRecord> history;  // the finished (or interrupted) games, in order
    GameRandom random;

private:
    void startGame();
    void endGame();
    void controlShip(bool fireEdge);
    void moveObjects();
    void saucerStep();
    void waveStep();
    void randomVelocity(int sourceX, int sourceY, int& vx, int& vy);
    void countDownShots();
    void moveShot(HostShot& shot);
    bool gameOverNow() const;
    void moveSaucer();
    void moveShip();
    void moveAsteroids();
    void startWave();
    void spawnSaucer();
    void saucerFires();
    bool fireShot(HostShot* slots, int count, int x, int y, int vx, int vy, int direction);
    void collide();
    void destroyShip();
    void destroySaucer(bool byPlayer);
    void destroyAsteroid(int slot, bool byPlayer);
    void addScore(int points);
    bool centreClear() const;
    void stepEntry();
    void acceptLetter();
    void stepLetter(int delta);
    void finishEntry();
    bool scoreQualifies() const;

    void forceEnd();

    bool timeUp_ = false;  // the frame limit ended this game
};

}  // namespace host
