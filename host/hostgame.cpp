// The host's game: the phases around the game's rules (attract mode, play, the end of a
// game and the initials entry), the records of each game and the frame limit.
#include "hostgame.h"

namespace host {

namespace {

const int ENTRY_FRAMES = 16 * 256;
const int ENTRY_LETTER_FRAMES = 12 * 256;
const int LETTER_RING = 27;  // blank, A .. Z
const int LETTER_A = 1;
// The last ship's explosion: its counter from start to end, a step every other frame.
const int GAME_OVER_HOLD_FRAMES = 2 * (rules::EXPLOSION_END + 1 - rules::EXPLOSION_START);
const int HISTORY_MASK = 0x1F;    // five samples of the hyperspace key
const int HISTORY_ACCEPT = 0x07;  // released, released, pressed, pressed, pressed
const int LETTER_STEP_MASK = 7;   // a held rotate key steps the letter every 8 frames
const int TABLE_PERIOD_MASK = 7;  // low bits of the 256-frame counter
const int TABLE_HIDDEN_BIT = 4;

}  // namespace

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

HostGame::HostGame(const HostSettings& s)
    : settings(s), variant(rules::VariantOfRevision(s.revision)) {
    state.ships = 0;
    state.waveSize = rules::WAVE_SIZE_FIRST;
    // A reset builds the first attract wave before the first frame.
    rules::StartWave(state);
    for (long pass = seedPasses(s.seed); pass > 0; --pass) {
        step(0);
    }
}

bool HostGame::shipInCountdown() const {
    const rules::ShipState s = state.objects.ship.state;
    return s == rules::ShipState::HYPERSPACE || s == rules::ShipState::RESET ||
           s == rules::ShipState::SPAWNING;
}

bool HostGame::tableShown() const {
    return phase == Phase::ATTRACT && (state.frame256 & TABLE_HIDDEN_BIT) == 0 && topScore() != 0;
}

bool HostGame::gameOverNow() const {
    if ((phase != Phase::PLAY && phase != Phase::ENDING) || state.ships > 0) {
        return false;
    }
    for (const rules::Shot& s : state.objects.shots) {
        if (s.used) {
            return false;
        }
    }
    return true;
}

void HostGame::step(std::uint8_t keysHeld) {
    keys = keysHeld;
    rules::CountFrame(state);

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
    const bool starting = (keys & rules::keys::START) != 0 && mayStart &&
                          (phase == Phase::ATTRACT || phase == Phase::ENTRY);

    objectsDrawn = false;
    // The pass that takes a start leaves the main loop for the restart code: it moves,
    // draws and draws no random value, and writes no list.
    listWritten = !starting;
    if (starting) {
        state.previousFire = (keys & rules::keys::FIRE) != 0;
        startGame();
        gameOverPrompt = false;
    } else {
        gameOverPrompt = gameOverNow();
        const bool objectPass = phase != Phase::ENTRY && !tableShown();
        if (phase == Phase::ENTRY) {
            stepEntry();
        }
        takeEvents(rules::Pass(state, keys, variant, &drawn, objectPass));
        objectsDrawn = objectPass;
    }

    if (phase == Phase::PLAY || (phase == Phase::ENDING && recordOpen)) {
        ++record.frames;
    }
    if (phase == Phase::PLAY && endHold_ > 0 && --endHold_ == 0) {
        endGame();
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

void HostGame::takeEvents(const rules::Events& e) {
    if (timeUp_) {
        // The frame limit took the last ship: points scored in its explosion give none.
        state.ships = 0;
    }
    record.score = state.score;
    record.shotsFired += e.shotFired ? 1 : 0;
    record.hyperspaceJumps += e.hyperspace ? 1 : 0;
    record.waves += e.waveStarted ? 1 : 0;
    record.hits += e.hits;
    record.asteroidsDestroyed += e.asteroidsDestroyed;
    record.saucersDestroyed += e.saucersDestroyed;
    record.shipsLost += e.shipsLost;
    if (e.gameEnded) {
        endGame();
    }
}

void HostGame::startGame() {
    ++gamesStarted;
    phase = Phase::PLAY;
    rules::StartGame(state, settings.startShips);
    entryRow = -1;
    timeUp_ = false;
    endHold_ = 0;
    record = GameRecord();
    record.number = gamesStarted;
    record.seed = state.generator.state;
    recordOpen = true;
}

void HostGame::endGame() {
    if (record.ended.empty()) {
        record.ended = "ships";
    }
    rules::EndGame(state);
    phase = Phase::ENDING;
}

void HostGame::forceEnd() {
    timeUp_ = true;
    state.ships = 0;
    record.ended = "time limit";
    rules::Ship& ship = state.objects.ship;
    switch (ship.state) {
        case rules::ShipState::ALIVE:
        case rules::ShipState::HYPERSPACE:
            ship.state = rules::ShipState::EXPLODING;
            ship.explosion = rules::EXPLOSION_START;
            ship.explosionFrames = 0;
            ship.vx = ship.vy = 0;
            break;
        case rules::ShipState::EXPLODING:
            break;
        default:
            // Waiting to come back: no ship comes, and the end shows as long as after a last
            // explosion, so that a player sees the game over before the attract mode.
            ship.state = rules::ShipState::NONE;
            endHold_ = GAME_OVER_HOLD_FRAMES;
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

bool HostGame::scoreQualifies() const {
    const int score = displayScore();
    return score > 0 && score > table[HIGHSCORE_ENTRIES - 1].score;
}

void HostGame::stepEntry() {
    hyperspaceHistory =
        ((hyperspaceHistory << 1) | ((keys & rules::keys::HYPERSPACE) != 0 ? 1 : 0)) & HISTORY_MASK;
    if (hyperspaceHistory == HISTORY_ACCEPT) {
        acceptLetter();
    } else if ((state.frame & LETTER_STEP_MASK) == 0) {
        if ((keys & rules::keys::LEFT) != 0) {
            stepLetter(1);
        } else if ((keys & rules::keys::RIGHT) != 0) {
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
    if ((keysOfDatagram & rules::keys::HYPERSPACE) != 0) {
        acceptLetter();
    } else if ((keysOfDatagram & rules::keys::LEFT) != 0) {
        stepLetter(1);
    } else if ((keysOfDatagram & rules::keys::RIGHT) != 0) {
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
    state.frame256 &= ~TABLE_PERIOD_MASK;
}

}  // namespace host
