// The record that carries one frame's decoded contents and the game's running figures.
#pragma once

#include <cstdint>

#include "gameobject.h"
#include "objectmanager.h"

const int MAX_EXPLOSIONS = 32;  // capacity of the explosion array

class GameStatus {
public:
    enum State : std::int32_t {
        STATE_UNKNOWN = 1,
        STATE_STANDBY = 2,
        STATE_PREPARE = 3,
        STATE_PLAYING = 4,
        STATE_GAMEOVER = 5,
        STATE_HIGHSCORE = 6,
    };
    enum Event : std::uint32_t {
        EVENT_SHIP_LOST = 0x01,
        EVENT_ASTEROID_DESTROYED = 0x02,
        EVENT_SAUCER_DESTROYED = 0x04,
        EVENT_SHIP_INHYPERSPACE = 0x08,
        EVENT_GAMESTART = 0x10,
        EVENT_NEXTLEVEL = 0x20,
        EVENT_NEWLIFE = 0x40,
        EVENT_STATE_CHANGED = 0x80,
    };

    State state;                        // per frame: phase of this frame
    std::uint32_t events;               // per frame: bit set of Event
    Ship ship;                          // per frame (only present is reset)
    Saucer saucer;                      // per frame (only size is reset)
    std::uint32_t asteroidCount;        // per frame: used entries of asteroids
    Asteroid asteroids[MAX_ASTEROIDS];  // this frame's asteroids in display-list order
    std::uint32_t largeAsteroidCount;   // per frame: drawn at scale 0
    std::uint32_t mediumAsteroidCount;  // per frame: drawn at scale 15
    std::uint32_t smallAsteroidCount;   // per frame: any other scale
    std::uint32_t shotCount;            // per frame: used entries of shots
    Shot shots[MAX_SHOTS];
    std::uint32_t explosionCount;  // per frame: used entries of explosions
    Explosion explosions[MAX_EXPLOSIONS];
    std::int32_t turn;     // per game: turn counter, 0 until play starts
    std::int32_t frameno;  // per game: host frame number widened over wraps and losses
    // per frame: the host's echo of the newest key datagram it had taken in (its tag), so a
    // player can tell which of its answers the game went by
    std::uint8_t echoedPing;
    std::uint32_t score;            // per game: true score including wraps of the display
    std::uint32_t lives;            // per frame: reserve-ship icons
    std::uint32_t waveCount;        // per game: asteroid waves begun
    ObjectManager asteroidManager;  // per game: tracked asteroids
    ObjectManager shotManager;      // per game: tracked shots

    GameStatus();
    // Empties both trackers, so a game leaves no objects behind.
    ~GameStatus();
    GameStatus(const GameStatus&) = delete;
    GameStatus& operator=(const GameStatus&) = delete;

    // Resets the per-frame part; called before every decoded frame.
    void clear();
    // Hands a frame's fresh objects to a tracker.
    void Update(ObjectManager* tracked, ObjectManager* fresh);
    // Diagnostic dump of the tracked objects to standard output.
    void Kometenanzeige(ObjectManager* asteroids, ObjectManager* shots, Saucer* saucer, Ship* ship);
};

const char* ToString(GameStatus::State state);
// Names of the bits set, separated by " | "; a static buffer, overwritten by every call.
const char* ToString(GameStatus::Event events);
