// The rules of the simulated game: controls, motion, waves, the saucer, collisions,
// scoring, death and respawn, hyperspace, the game's phases and the initials entry.
#include "hostgame.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

const double PI = 3.14159265358979323846;
const int DIRECTIONS = 256;
const int SINE_AMPLITUDE = 127;
const int ROTATION_STEP = 3;  // direction units per frame of a held rotate key

const int VELOCITY_LIMIT = 16383;   // 8.8 ship velocity: high byte +63 and 255/256
const int VELOCITY_FLOOR = -16384;  // below this the high byte is under -64
const int SHOT_SPEED_LIMIT = 111;
const int SHOT_LIFE = 18;  // in steps of 4 frames

const int START_DELAY_FRAMES = 128;  // "SPIELER 1"
const int WAVE_DELAY_FRAMES = 127;
const int FIRST_WAVE_SIZE = 4;
const int WAVE_GROWTH = 2;
const int MAX_WAVE_SIZE = 11;
const int ASTEROID_SPEED_MIN = 6;
const int ASTEROID_SPEED_MAX = 31;
const int FRAGMENT_OFFSET_MASK = 31;

const int SAUCER_FIRST_STEPS = 146;
const int SAUCER_WAVE_STEPS = 127;
const int SAUCER_RETRY_STEPS = 18;
const int SAUCER_RELOAD_DROP = 6;
const int SAUCER_RELOAD_MIN = 32;
const int SAUCER_LARGE_RELOAD = 128;   // large while the reload value is at least this
const int SAUCER_SMALL_SCORE = 30000;  // from here on always small
const int SAUCER_AIM_SCORE = 35000;    // from here on the small saucer aims better
const int SAUCER_LIMIT_START = 5;
const int SAUCER_LIMIT_MAX = 10;
const int ASTEROID_HIT_STEPS = 80;  // an asteroid hit holds the saucer back this many steps
const int SAUCER_SPEED = 16;
const int SAUCER_STEP_MASK = 3;      // the saucer acts when the frame counter & 3 is 0
const int SAUCER_TURN_MASK = 127;    // and steers when it is 0 or 128
const int SAUCER_LEFT_BIT = 0x4000;  // of the random state after the height: enters at left
const int SAUCER_CLIMB_MASK = 3;
const int SAUCER_FIRST_SHOT_STEPS = 18;
const int SAUCER_SHOT_STEPS = 10;
const int PRODUCTION_REVISION = 4;  // the small saucer fires at once and aims across the edges

const int HYPERSPACE_FRAMES = 48;
const int HIGH_BYTE_MASK = 31;  // a random high byte of a position
const int HIGH_ROWS = 24;       // random high bytes of Y from here on fold into 16 .. 23
const int ROW_FOLD_MASK = 0x17;
const int LOW_BYTE_MASK = 0xFF;
const int BYTE_SHIFT = 8;
const int SHAPE_SHIFT = 3;
const int SHAPE_MASK = 3;
const int UNUSED_VELOCITY_CALLS = 3;  // the velocity routine's calls between vx and vy
const int UNUSED_HYPERSPACE_CALLS = 4;
const int SAUCER_HEIGHT_LOW_SHIFT = 5;  // the height's low 3 bits become the Y low byte's top
const int SAUCER_HEIGHT_LOW_MASK = 7;
const int HYPERSPACE_X_MIN = 3;
const int HYPERSPACE_X_MAX = 28;
const int HYPERSPACE_Y_MIN = 3;
const int HYPERSPACE_Y_MAX = 20;
const int HYPERSPACE_UNTESTED = 24;  // random rows below this return untested
const int HYPERSPACE_TEST_BASE = 4;  // tested value 4 + 2j, j = 0 .. 7
const int HYPERSPACE_TEST_MASK = 7;
const int SIGN_BIT = 0x80;  // of a random value: its part of a velocity or aim is negative
const int RANDOM_PART_MASK = 15;
const int RANDOM_PART_SPAN = 16;
const int FINE_AIM_MASK = 7;  // the small saucer's aim error from 35 000 points on
const int FINE_AIM_SPAN = 8;
const int FINE_AIM_CARRY = 1;  // left by the score test
const int AIM_DIVISOR = 64;
const int SPAWN_FRAMES = 16;
const int SPAWN_SAUCER_WAIT = 2;

const int ENTRY_FRAMES = 16 * 256;
const int ENTRY_LETTER_FRAMES = 12 * 256;
const int LETTER_RING = 27;  // blank, A .. Z
const int LETTER_A = 1;
const int HISTORY_MASK = 0x1F;    // five samples of the hyperspace key
const int HISTORY_ACCEPT = 0x07;  // released, released, pressed, pressed, pressed
const int LETTER_STEP_MASK = 7;   // a held rotate key steps the letter every 8 frames
const int TABLE_PERIOD_MASK = 7;  // low bits of the 256-frame counter
const int TABLE_HIDDEN_BIT = 4;

// Collision: target values and the bonus of the tested object.
const int HIT_LARGE = 132;
const int HIT_MEDIUM = 72;
const int HIT_SMALL = 42;
const int HIT_SHIP = 42;
const int HIT_SMALL_SAUCER = 42;
const int HIT_LARGE_SAUCER = 72;
const int BONUS_SHIP = 28;
const int BONUS_SMALL_SAUCER = 19;
const int BONUS_LARGE_SAUCER = 37;
const int HIT_RANGE = 512;  // no hit from this distance on, per axis

const int POINTS_LARGE = 20;
const int POINTS_MEDIUM = 50;
const int POINTS_SMALL = 100;
const int POINTS_LARGE_SAUCER = 200;
const int POINTS_SMALL_SAUCER = 1000;

// Centre box of the respawn check, in high bytes of the position.
const int BOX_LOW = -4;
const int BOX_HIGH = 3;

// Arithmetic shift right, also for negative values.
int asr(int value, int bits) {
    return value >= 0 ? value >> bits : ~(~value >> bits);
}

int highByte(int velocity) {
    return asr(velocity, 8);
}

int wrap(int value, int period) {
    const int r = value % period;
    return r < 0 ? r + period : r;
}

// A difference of positions as the shortest displacement on the wrapping axis.
int shortestWay(int difference, int period) {
    return wrap(difference + period / 2, period) - period / 2;
}

int clampAsteroidSpeed(int v) {
    if (v >= 0) {
        return std::min(std::max(v, ASTEROID_SPEED_MIN), ASTEROID_SPEED_MAX);
    }
    return std::max(std::min(v, -ASTEROID_SPEED_MIN), -ASTEROID_SPEED_MAX);
}

// Three quarters of a sine value, the distance of a new shot ahead of its source.
int threeQuarters(int value) {
    return asr(value, 1) + asr(value, 2);
}

void advanceExplosion(int& counter) {
    counter += ((256 - counter) >> 4) + 1;
}

int asteroidValue(int size) {
    switch (size) {
        case SIZE_LARGE:
            return HIT_LARGE;
        case SIZE_MEDIUM:
            return HIT_MEDIUM;
        default:
            return HIT_SMALL;
    }
}

int asteroidPoints(int size) {
    switch (size) {
        case SIZE_LARGE:
            return POINTS_LARGE;
        case SIZE_MEDIUM:
            return POINTS_MEDIUM;
        default:
            return POINTS_SMALL;
    }
}

// The game's test: a box of half-width 2T cut at the corners.
bool hits(int x1, int y1, int x2, int y2, int t) {
    const int dx = std::abs(x1 - x2);
    const int dy = std::abs(y1 - y2);
    if (dx >= HIT_RANGE || dy >= HIT_RANGE) {
        return false;
    }
    const int a = dx / 2;
    const int b = dy / 2;
    return a <= t && b <= t && 2 * (a + b) < 3 * t;
}

// A random value's part of a velocity or an aim: -16 .. 15, the sign from bit 7.
int randomPart(int value) {
    const int part = value & RANDOM_PART_MASK;
    return (value & SIGN_BIT) != 0 ? part - RANDOM_PART_SPAN : part;
}

// A random high byte of Y: rows 24 .. 31 do not exist and fold into 16 .. 23.
int randomRow(int value) {
    return value >= HIGH_ROWS ? value & ROW_FOLD_MASK : value;
}

int withHighByte(int position, int high) {
    return (high << BYTE_SHIFT) | (position & LOW_BYTE_MASK);
}

int saucerClimb(int value) {
    switch (value & SAUCER_CLIMB_MASK) {
        case 0:
            return -SAUCER_SPEED;
        case SAUCER_CLIMB_MASK:
            return SAUCER_SPEED;
        default:
            return 0;
    }
}

// An emptied slot keeps its position: the game clears only the status, and later
// positions take their low bytes from what the slot held.
void freeAsteroid(HostAsteroid& a) {
    a.used = false;
    a.explosion = 0;
    a.vx = a.vy = 0;
}

void freeSaucer(HostSaucer& s) {
    s.used = false;
    s.small = false;
    s.explosion = 0;
    s.vx = s.vy = 0;
    s.fireSteps = 0;
}

int freeAsteroidSlot(const HostAsteroid* asteroids) {
    for (int i = ASTEROID_SLOTS - 1; i >= 0; --i) {
        if (!asteroids[i].used) {
            return i;
        }
    }
    return -1;
}

}  // namespace

int GameRandom::next() {
    const unsigned STATE_MASK = 0xFFFF;
    const unsigned TOP_BIT = 0x8000;
    const unsigned FEEDBACK_BIT = 0x0002;
    unsigned s = (static_cast<unsigned>(state) << 1) & STATE_MASK;
    if ((s & TOP_BIT) != 0) {
        s |= 1;
    }
    if ((s & FEEDBACK_BIT) != 0) {
        s ^= 1;
    }
    if (s == 0) {
        s = 1;
    }
    state = static_cast<std::uint16_t>(s);
    return static_cast<int>(s & LOW_BYTE_MASK);
}

long seedPasses(std::uint64_t seed) {
    // Past the generator's cycle of 32 767 several times, so a seed's start may lie anywhere
    // on it and at any phase of the frame counter, and still cheap to play at a host's start.
    const std::uint64_t SEED_PASS_RANGE = 1u << 18;
    if (seed == 0) {
        return 0;
    }
    // splitmix64's finaliser: neighbouring seeds land far apart.
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<long>(1 + z % (SEED_PASS_RANGE - 1));
}

int sine(int direction) {
    static int table[DIRECTIONS];
    static bool built = false;
    if (!built) {
        for (int d = 0; d < DIRECTIONS; ++d) {
            table[d] =
                static_cast<int>(std::lround(SINE_AMPLITUDE * std::sin(2.0 * PI * d / DIRECTIONS)));
        }
        built = true;
    }
    return table[direction & (DIRECTIONS - 1)];
}

int cosine(int direction) {
    return sine(direction + DIRECTIONS / 4);
}

HostGame::HostGame(const HostSettings& s) : settings(s) {
    ships = 0;
    waveSize = FIRST_WAVE_SIZE;
    // A reset builds the first attract wave before the first frame.
    startWave();
    for (long pass = seedPasses(s.seed); pass > 0; --pass) {
        step(0);
    }
}

int HostGame::asteroidCount() const {
    int n = 0;
    for (const HostAsteroid& a : objects.asteroids) {
        n += a.used ? 1 : 0;
    }
    return n;
}

bool HostGame::shipInCountdown() const {
    const ShipState s = objects.ship.state;
    return s == ShipState::HYPERSPACE || s == ShipState::RESET || s == ShipState::SPAWNING;
}

bool HostGame::tableShown() const {
    return phase == Phase::ATTRACT && (frame256 & TABLE_HIDDEN_BIT) == 0 && topScore() != 0;
}

bool HostGame::gameOverNow() const {
    if ((phase != Phase::PLAY && phase != Phase::ENDING) || ships > 0) {
        return false;
    }
    for (const HostShot& s : objects.shots) {
        if (s.used) {
            return false;
        }
    }
    return true;
}

void HostGame::step(std::uint8_t keysHeld) {
    keys = keysHeld;
    frame = (frame + 1) & 0xFF;
    if (frame == 0) {
        frame256 = (frame256 + 1) & 0xFF;
    }

    if (phase == Phase::ENDING) {
        if (scoreQualifies()) {
            int row = 0;
            while (displayScore() <= table[row].score) {
                ++row;
            }
            for (int i = HIGHSCORE_ENTRIES - 1; i > row; --i) {
                table[i] = table[i - 1];
            }
            table[row] = HighscoreEntry();
            table[row].score = displayScore();
            table[row].initials[0] = LETTER_A;
            entryRow = row;
            entryIndex = 0;
            entryFrames = ENTRY_FRAMES;
            // Counted as held, so a key still down from play does not accept at once.
            hyperspaceHistory = HISTORY_MASK;
            phase = Phase::ENTRY;
        } else {
            phase = Phase::ATTRACT;
        }
    }

    const bool mayStart = settings.maxGames == 0 || gamesStarted < settings.maxGames;
    const bool starting =
        (keys & keys::START) != 0 && mayStart && (phase == Phase::ATTRACT || phase == Phase::ENTRY);

    const bool fire = (keys & keys::FIRE) != 0;
    const bool fireEdge = fire && !previousFire;
    previousFire = fire;

    objectsDrawn = false;
    // The pass that takes a start leaves the main loop for the restart code: it moves,
    // draws and draws no random value, and writes no list.
    listWritten = !starting;
    if (starting) {
        startGame();
        gameOverPrompt = false;
    } else {
        gameOverPrompt = gameOverNow();
        if (phase == Phase::ENTRY) {
            stepEntry();
        } else if (!tableShown()) {
            // The shots' lives count down before the ship fires, so a new shot is drawn in
            // the frame it is fired and its first count-down comes one to four frames later.
            countDownShots();
            const bool startDelay = phase == Phase::PLAY && prepareFrames > 0;
            if (phase == Phase::PLAY) {
                controlShip(fireEdge);
            }
            if (!startDelay) {
                saucerStep();
            }
            moveObjects();
            drawn = objects;
            objectsDrawn = true;
            collide();
        }
        // Made in every pass, its value unused: the whole sequence hangs on the number of
        // passes since the reset.
        random.next();
        waveStep();
    }

    if (phase == Phase::PLAY || (phase == Phase::ENDING && recordOpen)) {
        ++record.frames;
    }
    if (phase == Phase::PLAY && settings.frameLimit > 0 && !timeUp_ &&
        record.frames >= settings.frameLimit) {
        forceEnd();
    }
    if (phase == Phase::ENDING && recordOpen) {
        record.finished = true;
        history.push_back(record);
        recordOpen = false;
    }
}

void HostGame::startGame() {
    ++gamesStarted;
    phase = Phase::PLAY;
    // The frame counters and the random source run on; the slots are emptied but keep
    // their positions, and the direction byte is never reset.
    for (HostShot& shot : objects.shots) {
        shot.used = false;
    }
    for (HostShot& shot : objects.saucerShots) {
        shot.used = false;
    }
    for (HostAsteroid& a : objects.asteroids) {
        freeAsteroid(a);
    }
    freeSaucer(objects.saucer);
    HostShip& ship = objects.ship;
    ship.state = ShipState::NONE;
    ship.vx = ship.vy = 0;
    ship.countdown = 0;
    ship.hyperspaceFails = false;
    ship.thrust = false;
    ships = settings.startShips;
    waveSize = FIRST_WAVE_SIZE;
    waveTimer = WAVE_DELAY_FRAMES;
    saucerSteps = SAUCER_FIRST_STEPS;
    saucerReload = SAUCER_FIRST_STEPS;
    saucerAsteroidLimit = SAUCER_LIMIT_START;
    asteroidHitSteps = 0;
    prepareFrames = START_DELAY_FRAMES;
    entryRow = -1;
    timeUp_ = false;
    record = GameRecord();
    record.number = gamesStarted;
    record.seed = random.state;
    recordOpen = true;
}

void HostGame::endGame() {
    if (record.ended.empty()) {
        record.ended = "ships";
    }
    objects.ship.state = ShipState::NONE;
    phase = Phase::ENDING;
}

void HostGame::forceEnd() {
    timeUp_ = true;
    ships = 0;
    record.ended = "time limit";
    HostShip& ship = objects.ship;
    switch (ship.state) {
        case ShipState::ALIVE:
        case ShipState::HYPERSPACE:
            ship.state = ShipState::EXPLODING;
            ship.explosion = EXPLOSION_START;
            ship.explosionFrames = 0;
            ship.vx = ship.vy = 0;
            break;
        case ShipState::EXPLODING:
            break;
        default:
            endGame();
            break;
    }
}

void HostGame::interrupt() {
    if (recordOpen) {
        record.ended = "interrupted";
        history.push_back(record);
        recordOpen = false;
    }
}

void HostGame::controlShip(bool fireEdge) {
    HostShip& ship = objects.ship;
    ship.thrust = false;

    if (prepareFrames > 0) {
        if (--prepareFrames == 0) {
            ship.state = ShipState::ALIVE;
            ship.x = SHIP_START_X;
            ship.y = SHIP_START_Y;
            ship.vx = ship.vy = 0;
        }
        return;
    }
    if (ship.state != ShipState::ALIVE) {
        return;
    }

    if ((keys & keys::LEFT) != 0) {
        ship.direction = (ship.direction + ROTATION_STEP) & (DIRECTIONS - 1);
    } else if ((keys & keys::RIGHT) != 0) {
        ship.direction = (ship.direction - ROTATION_STEP) & (DIRECTIONS - 1);
    }

    if (fireEdge && fireShot(objects.shots, PLAYER_SHOT_SLOTS, ship.x, ship.y, highByte(ship.vx),
                             highByte(ship.vy), ship.direction)) {
        ++record.shotsFired;
    }

    if ((keys & keys::HYPERSPACE) != 0) {
        ship.state = ShipState::HYPERSPACE;
        ++record.hyperspaceJumps;
        ship.countdown = HYPERSPACE_FRAMES;
        ship.vx = ship.vy = 0;
        const int column = random.next() & HIGH_BYTE_MASK;
        for (int i = 0; i < UNUSED_HYPERSPACE_CALLS; ++i) {
            random.next();
        }
        const int row = random.next() & HIGH_BYTE_MASK;
        int yHigh = std::min(std::max(row, HYPERSPACE_Y_MIN), HYPERSPACE_Y_MAX);
        ship.hyperspaceFails = false;
        if (row >= HYPERSPACE_UNTESTED) {
            yHigh = HYPERSPACE_TEST_BASE + 2 * (row & HYPERSPACE_TEST_MASK);
            ship.hyperspaceFails = yHigh >= asteroidCount();
        }
        ship.x =
            withHighByte(ship.x, std::min(std::max(column, HYPERSPACE_X_MIN), HYPERSPACE_X_MAX));
        ship.y = withHighByte(ship.y, yHigh);
        return;
    }

    const bool thrust = (keys & keys::THRUST) != 0;
    ship.thrust = thrust;
    if ((frame & 1) != 0) {
        return;
    }
    int* axes[2] = {&ship.vx, &ship.vy};
    const int push[2] = {2 * cosine(ship.direction), 2 * sine(ship.direction)};
    for (int i = 0; i < 2; ++i) {
        int& v = *axes[i];
        if (thrust) {
            v += push[i];
            if (v > VELOCITY_LIMIT) {
                v = VELOCITY_LIMIT;
            } else if (v < VELOCITY_FLOOR) {
                v = -VELOCITY_LIMIT;
            }
        } else if (v != 0) {
            const int h = highByte(v);
            v += h >= 0 ? -(2 * h + 1) : -2 * h;
        }
    }
}

bool HostGame::fireShot(HostShot* slots, int count, int x, int y, int vx, int vy, int direction) {
    for (int i = count - 1; i >= 0; --i) {
        HostShot& shot = slots[i];
        if (shot.used) {
            continue;
        }
        const int c = cosine(direction);
        const int s = sine(direction);
        shot.used = true;
        shot.vx = std::min(std::max(vx + asr(c, 1), -SHOT_SPEED_LIMIT), SHOT_SPEED_LIMIT);
        shot.vy = std::min(std::max(vy + asr(s, 1), -SHOT_SPEED_LIMIT), SHOT_SPEED_LIMIT);
        shot.x = wrap(x + threeQuarters(c), FIELD_X);
        shot.y = wrap(y + threeQuarters(s), FIELD_Y);
        shot.life = SHOT_LIFE;
        return true;
    }
    return false;
}

void HostGame::moveObjects() {
    for (int i = PLAYER_SHOT_SLOTS - 1; i >= 0; --i) {
        moveShot(objects.shots[i]);
    }
    for (int i = SAUCER_SHOT_SLOTS - 1; i >= 0; --i) {
        moveShot(objects.saucerShots[i]);
    }
    moveSaucer();
    moveShip();
    moveAsteroids();
}

// The saucer's part of a pass, in its steps only: an entry, or steering and a shot.
void HostGame::saucerStep() {
    if ((frame & SAUCER_STEP_MASK) != 0) {
        return;
    }
    HostSaucer& saucer = objects.saucer;
    if (!saucer.used) {
        if (phase != Phase::ATTRACT && objects.ship.state != ShipState::ALIVE) {
            return;
        }
        if (asteroidHitSteps > 0) {
            --asteroidHitSteps;
        }
        if (--saucerSteps > 0) {
            return;
        }
        saucerSteps = SAUCER_RETRY_STEPS;
        const int n = asteroidCount();
        if (asteroidHitSteps == 0 || (n >= 1 && n <= saucerAsteroidLimit - 1)) {
            spawnSaucer();
        }
        return;
    }
    if (saucer.explosion != 0) {
        return;
    }
    if ((frame & SAUCER_TURN_MASK) == 0) {
        saucer.vy = saucerClimb(random.next());
    }
    // During a game the shot waits while the ship is gone: exploding, respawning or in
    // hyperspace.
    if (phase == Phase::PLAY && objects.ship.state != ShipState::ALIVE) {
        return;
    }
    if (--saucer.fireSteps <= 0) {
        saucer.fireSteps = SAUCER_SHOT_STEPS;
        saucerFires();
    }
}

// At the end of a pass: the wave timer runs while the field is empty, then a new wave
// enters once no saucer is left.
void HostGame::waveStep() {
    if (asteroidCount() != 0) {
        return;
    }
    if (waveTimer > 0) {
        --waveTimer;
    } else if (!objects.saucer.used) {
        startWave();
    }
}

void HostGame::countDownShots() {
    if ((frame & 3) != 0) {
        return;
    }
    for (HostShot* slots : {objects.shots, objects.saucerShots}) {
        const int count = slots == objects.shots ? PLAYER_SHOT_SLOTS : SAUCER_SHOT_SLOTS;
        for (int i = 0; i < count; ++i) {
            if (slots[i].used && --slots[i].life <= 0) {
                slots[i].used = false;
            }
        }
    }
}

void HostGame::moveShot(HostShot& shot) {
    if (!shot.used) {
        return;
    }
    shot.x = wrap(shot.x + shot.vx, FIELD_X);
    shot.y = wrap(shot.y + shot.vy, FIELD_Y);
}

void HostGame::moveSaucer() {
    HostSaucer& saucer = objects.saucer;
    if (!saucer.used) {
        return;
    }
    if (saucer.explosion != 0) {
        advanceExplosion(saucer.explosion);
        if (saucer.explosion > 0xFF) {
            freeSaucer(saucer);
            saucerSteps = saucerReload;
        }
        return;
    }
    saucer.x += saucer.vx;
    if (saucer.x < 0 || saucer.x >= FIELD_X) {
        saucer.x = wrap(saucer.x, FIELD_X);
        freeSaucer(saucer);
        saucerSteps = saucerReload;
        return;
    }
    saucer.y = wrap(saucer.y + saucer.vy, FIELD_Y);
}

void HostGame::saucerFires() {
    const HostSaucer& saucer = objects.saucer;
    int direction;
    if (saucer.small) {
        const HostShip& ship = objects.ship;
        // Coarse aim at where the ship is, less the saucer's own drift. Revision 4 aims the
        // shortest way round the playfield's edges, revision 2 straight across it.
        int toShipX = ship.x - saucer.x;
        int toShipY = ship.y - saucer.y;
        if (settings.revision >= PRODUCTION_REVISION) {
            toShipX = shortestWay(toShipX, FIELD_X);
            toShipY = shortestWay(toShipY, FIELD_Y);
        }
        const int dx = toShipX / AIM_DIVISOR - saucer.vx / 2;
        const int dy = toShipY / AIM_DIVISOR - saucer.vy / 2;
        const double angle = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
        direction = static_cast<int>(std::lround(angle * DIRECTIONS / (2.0 * PI)));
        const int v = random.next();
        if (displayScore() < SAUCER_AIM_SCORE) {
            direction += randomPart(v);
        } else {
            const int part = v & FINE_AIM_MASK;
            direction += ((v & SIGN_BIT) != 0 ? part - FINE_AIM_SPAN : part) + FINE_AIM_CARRY;
        }
    } else {
        direction = random.next();
    }
    fireShot(objects.saucerShots, SAUCER_SHOT_SLOTS, saucer.x, saucer.y, saucer.vx, saucer.vy,
             direction & (DIRECTIONS - 1));
}

void HostGame::spawnSaucer() {
    saucerReload = std::max(saucerReload - SAUCER_RELOAD_DROP, SAUCER_RELOAD_MIN);
    HostSaucer& saucer = objects.saucer;
    const int height = random.next();
    const int yLow = ((height & SAUCER_HEIGHT_LOW_MASK) << SAUCER_HEIGHT_LOW_SHIFT) |
                     ((saucer.y & LOW_BYTE_MASK) >> SHAPE_SHIFT);
    saucer.y = (randomRow(height >> SHAPE_SHIFT) << BYTE_SHIFT) | yLow;
    const bool fromLeft = (random.state & SAUCER_LEFT_BIT) != 0;
    saucer.used = true;
    saucer.explosion = 0;
    saucer.small = saucerReload < SAUCER_LARGE_RELOAD &&
                   (displayScore() >= SAUCER_SMALL_SCORE || random.next() > saucerReload / 2);
    saucer.x = fromLeft ? 0 : FIELD_X - 1;
    saucer.vx = fromLeft ? SAUCER_SPEED : -SAUCER_SPEED;
    saucer.vy = 0;
    // Revision 4's small saucer fires at its first step after entering.
    const bool firesAtOnce = saucer.small && settings.revision >= PRODUCTION_REVISION;
    saucer.fireSteps = firesAtOnce ? 1 : SAUCER_FIRST_SHOT_STEPS;
}

void HostGame::moveShip() {
    HostShip& ship = objects.ship;
    switch (ship.state) {
        case ShipState::ALIVE:
            ship.x = wrap(ship.x + highByte(ship.vx), FIELD_X);
            ship.y = wrap(ship.y + highByte(ship.vy), FIELD_Y);
            break;
        case ShipState::HYPERSPACE:
            // Absent for the press frame and the whole countdown after it.
            if (ship.countdown-- <= 0) {
                ship.countdown = 0;
                if (ship.hyperspaceFails) {
                    destroyShip();
                } else {
                    ship.state = ShipState::ALIVE;
                }
            }
            break;
        case ShipState::EXPLODING:
            ++ship.explosionFrames;
            if ((frame & 1) != 0) {
                ++ship.explosion;
            }
            if (ship.explosion > 0xFF) {
                if (ships <= 0) {
                    endGame();
                } else {
                    ship.state = ShipState::RESET;
                    ship.x = SHIP_START_X;
                    ship.y = SHIP_START_Y;
                    ship.vx = ship.vy = 0;
                }
            }
            break;
        case ShipState::RESET:
            if (objects.saucer.used) {
                freeSaucer(objects.saucer);
                saucerSteps = saucerReload;
            }
            ship.state = ShipState::SPAWNING;
            ship.countdown = SPAWN_FRAMES;
            break;
        case ShipState::SPAWNING:
            if (ship.countdown > 0) {
                --ship.countdown;
            }
            if (ship.countdown == 0) {
                if (objects.saucer.used) {
                    ship.countdown = SPAWN_SAUCER_WAIT;
                } else if (centreClear()) {
                    ship.state = ShipState::ALIVE;
                }
            }
            break;
        case ShipState::NONE:
            break;
    }
}

bool HostGame::centreClear() const {
    const int shipX = SHIP_START_X >> 8;
    const int shipY = SHIP_START_Y >> 8;
    auto inBox = [&](int x, int y) {
        const int dx = (x >> 8) - shipX;
        const int dy = (y >> 8) - shipY;
        return dx >= BOX_LOW && dx <= BOX_HIGH && dy >= BOX_LOW && dy <= BOX_HIGH;
    };
    for (const HostAsteroid& a : objects.asteroids) {
        if (a.used && inBox(a.x, a.y)) {
            return false;
        }
    }
    const HostSaucer& saucer = objects.saucer;
    return !(saucer.used && inBox(saucer.x, saucer.y));
}

void HostGame::moveAsteroids() {
    for (int i = ASTEROID_SLOTS - 1; i >= 0; --i) {
        HostAsteroid& a = objects.asteroids[i];
        if (!a.used) {
            continue;
        }
        if (a.explosion != 0) {
            advanceExplosion(a.explosion);
            if (a.explosion > 0xFF) {
                freeAsteroid(a);
            }
            continue;
        }
        a.x = wrap(a.x + a.vx, FIELD_X);
        a.y = wrap(a.y + a.vy, FIELD_Y);
    }
}

// The game's velocity routine: five calls, the first for vx and the last for vy.
void HostGame::randomVelocity(int sourceX, int sourceY, int& vx, int& vy) {
    vx = clampAsteroidSpeed(sourceX + randomPart(random.next()));
    for (int i = 0; i < UNUSED_VELOCITY_CALLS; ++i) {
        random.next();
    }
    vy = clampAsteroidSpeed(sourceY + randomPart(random.next()));
}

void HostGame::startWave() {
    for (int n = 0; n < waveSize; ++n) {
        const int slot = freeAsteroidSlot(objects.asteroids);
        if (slot < 0) {
            break;
        }
        HostAsteroid& a = objects.asteroids[slot];
        a.used = true;
        a.size = SIZE_LARGE;
        a.explosion = 0;
        a.shape = (random.next() >> SHAPE_SHIFT) & SHAPE_MASK;
        // From the saucer's velocity, which is 0 whenever a wave can start.
        randomVelocity(0, 0, a.vx, a.vy);
        const int edge = random.next();
        const int p = (edge >> 1) & HIGH_BYTE_MASK;
        if ((edge & 1) != 0) {
            a.x = 0;
            a.y = withHighByte(a.y, randomRow(p));
        } else {
            a.x = withHighByte(a.x, p);
            a.y = 0;
        }
    }
    waveSize = std::min(waveSize + WAVE_GROWTH, MAX_WAVE_SIZE);
    waveTimer = WAVE_DELAY_FRAMES;
    saucerSteps = SAUCER_WAVE_STEPS;
    saucerAsteroidLimit = std::min(saucerAsteroidLimit + 1, SAUCER_LIMIT_MAX);
    if (phase == Phase::PLAY) {
        ++record.waves;
    }
}

void HostGame::collide() {
    HostObjects& o = objects;
    HostShip& ship = o.ship;
    HostSaucer& saucer = o.saucer;
    const bool inGame = phase == Phase::PLAY;
    auto saucerIntact = [&] { return saucer.used && saucer.explosion == 0; };
    auto shipAlive = [&] { return ship.state == ShipState::ALIVE; };
    // The first intact asteroid within reach of (x, y) with the object's bonus, or -1.
    auto asteroidHit = [&](int x, int y, int bonus) {
        for (int i = ASTEROID_SLOTS - 1; i >= 0; --i) {
            const HostAsteroid& a = o.asteroids[i];
            if (a.used && a.explosion == 0 && hits(x, y, a.x, a.y, asteroidValue(a.size) + bonus)) {
                return i;
            }
        }
        return -1;
    };

    for (int i = PLAYER_SHOT_SLOTS - 1; i >= 0; --i) {
        HostShot& shot = o.shots[i];
        if (!shot.used) {
            continue;
        }
        if (saucerIntact() && hits(shot.x, shot.y, saucer.x, saucer.y,
                                   saucer.small ? HIT_SMALL_SAUCER : HIT_LARGE_SAUCER)) {
            shot.used = false;
            record.hits += inGame ? 1 : 0;
            destroySaucer(true);
            continue;
        }
        if (shipAlive() && hits(shot.x, shot.y, ship.x, ship.y, HIT_SHIP)) {
            shot.used = false;
            destroyShip();
            continue;
        }
        const int slot = asteroidHit(shot.x, shot.y, 0);
        if (slot >= 0) {
            shot.used = false;
            record.hits += inGame ? 1 : 0;
            destroyAsteroid(slot, true);
        }
    }

    for (int i = SAUCER_SHOT_SLOTS - 1; i >= 0; --i) {
        HostShot& shot = o.saucerShots[i];
        if (!shot.used) {
            continue;
        }
        if (shipAlive() && hits(shot.x, shot.y, ship.x, ship.y, HIT_SHIP)) {
            shot.used = false;
            destroyShip();
            continue;
        }
        const int slot = asteroidHit(shot.x, shot.y, 0);
        if (slot >= 0) {
            shot.used = false;
            destroyAsteroid(slot, false);
        }
    }

    if (saucerIntact()) {
        const int bonus = saucer.small ? BONUS_SMALL_SAUCER : BONUS_LARGE_SAUCER;
        if (shipAlive() && hits(saucer.x, saucer.y, ship.x, ship.y, HIT_SHIP + bonus)) {
            destroyShip();
            destroySaucer(true);
        } else {
            const int slot = asteroidHit(saucer.x, saucer.y, bonus);
            if (slot >= 0) {
                destroyAsteroid(slot, false);
                destroySaucer(false);
            }
        }
    }

    if (shipAlive()) {
        const int slot = asteroidHit(ship.x, ship.y, BONUS_SHIP);
        if (slot >= 0) {
            destroyAsteroid(slot, true);
            destroyShip();
        }
    }
}

void HostGame::destroyShip() {
    HostShip& ship = objects.ship;
    if (ships > 0) {
        --ships;
    }
    ++record.shipsLost;
    ship.state = ShipState::EXPLODING;
    ship.explosion = EXPLOSION_START;
    ship.explosionFrames = 0;
    ship.vx = ship.vy = 0;
    ship.hyperspaceFails = false;
    ship.thrust = false;
}

void HostGame::destroySaucer(bool byPlayer) {
    HostSaucer& saucer = objects.saucer;
    if (byPlayer && phase == Phase::PLAY) {
        addScore(saucer.small ? POINTS_SMALL_SAUCER : POINTS_LARGE_SAUCER);
        ++record.saucersDestroyed;
    }
    saucer.explosion = EXPLOSION_START;
    saucer.vx = saucer.vy = 0;
}

void HostGame::destroyAsteroid(int slot, bool byPlayer) {
    HostAsteroid& parent = objects.asteroids[slot];
    asteroidHitSteps = ASTEROID_HIT_STEPS;
    if (byPlayer && phase == Phase::PLAY) {
        addScore(asteroidPoints(parent.size));
        ++record.asteroidsDestroyed;
    }
    if (parent.size > SIZE_SMALL) {
        for (int n = 0; n < 2; ++n) {
            const int free = freeAsteroidSlot(objects.asteroids);
            if (free < 0) {
                break;
            }
            HostAsteroid& child = objects.asteroids[free];
            child = HostAsteroid();
            child.used = true;
            child.size = parent.size / 2;
            child.x = parent.x;
            child.y = parent.y;
            child.shape = (random.next() >> SHAPE_SHIFT) & SHAPE_MASK;
            randomVelocity(parent.vx, parent.vy, child.vx, child.vy);
            if (n == 0) {
                child.x ^= (child.vx & FRAGMENT_OFFSET_MASK) * 2;
            } else {
                child.y ^= (child.vy & FRAGMENT_OFFSET_MASK) * 2;
            }
        }
    }
    parent.explosion = EXPLOSION_START;
    parent.vx = parent.vy = 0;
}

void HostGame::addScore(int points) {
    const std::uint64_t before = record.score;
    record.score += static_cast<std::uint64_t>(points);
    if (!timeUp_) {
        ships += static_cast<int>(record.score / BONUS_SHIP_STEP - before / BONUS_SHIP_STEP);
    }
}

bool HostGame::scoreQualifies() const {
    const int score = displayScore();
    return score > 0 && score > table[HIGHSCORE_ENTRIES - 1].score;
}

void HostGame::stepEntry() {
    hyperspaceHistory =
        ((hyperspaceHistory << 1) | ((keys & keys::HYPERSPACE) != 0 ? 1 : 0)) & HISTORY_MASK;
    if (hyperspaceHistory == HISTORY_ACCEPT) {
        acceptLetter();
    } else if ((frame & LETTER_STEP_MASK) == 0) {
        if ((keys & keys::LEFT) != 0) {
            stepLetter(1);
        } else if ((keys & keys::RIGHT) != 0) {
            stepLetter(-1);
        }
    }
    if (phase == Phase::ENTRY && --entryFrames <= 0) {
        finishEntry();
    }
}

void HostGame::entryPress(std::uint8_t keysOfDatagram) {
    if (phase != Phase::ENTRY) {
        return;
    }
    if ((keysOfDatagram & keys::HYPERSPACE) != 0) {
        acceptLetter();
    } else if ((keysOfDatagram & keys::LEFT) != 0) {
        stepLetter(1);
    } else if ((keysOfDatagram & keys::RIGHT) != 0) {
        stepLetter(-1);
    }
}

void HostGame::stepLetter(int delta) {
    int& letter = table[entryRow].initials[entryIndex];
    letter = (letter + delta + LETTER_RING) % LETTER_RING;
}

void HostGame::acceptLetter() {
    if (++entryIndex >= INITIALS) {
        finishEntry();
        return;
    }
    table[entryRow].initials[entryIndex] = LETTER_A;
    entryFrames = ENTRY_LETTER_FRAMES;
}

void HostGame::finishEntry() {
    // The entry follows the game it belongs to, which is the last one in the history.
    if (!history.empty() && entryRow >= 0) {
        std::string& initials = history.back().initials;
        initials.clear();
        for (const int code : table[entryRow].initials) {
            initials += code == 0 ? ' ' : static_cast<char>('A' + code - 1);
        }
    }
    phase = Phase::ATTRACT;
    entryRow = -1;
    // The table comes next, for three to four 256-frame periods.
    frame256 &= ~TABLE_PERIOD_MASK;
}

}  // namespace host
