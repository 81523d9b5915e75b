// The run loop of one game: waiting for a recognised screen, pressing start, the frame
// loop with its bookkeeping and pacing, and following the game through its end.
#include "game.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "exampleplayer.h"
#include "gameobject.h"
#include "output.h"
#include "stats.h"

namespace {

const std::uint32_t WAIT_POLL_MS = 50;  // one exchange per this many ms outside play
const std::uint32_t MIN_TURN_MS = 8;    // a turn of play lasts at least this long
const std::uint32_t NO_FRAME_LIMIT = std::numeric_limits<std::uint32_t>::max();

// frameno counts in unsigned arithmetic: a signed overflow after 2^31 frames would be
// undefined behaviour, a wrap is harmless.
void addFrames(GameStatus& status, std::uint32_t frames) {
    status.frameno = static_cast<std::int32_t>(static_cast<std::uint32_t>(status.frameno) + frames);
}

void paceTurn(std::uint32_t t0) {
    const std::uint32_t elapsed = GetTimer() - t0;
    if (elapsed < MIN_TURN_MS) {
        Sleep(MIN_TURN_MS - elapsed);
    }
}

bool beforeOrInPlay(GameStatus::State state) {
    return state <= GameStatus::STATE_PLAYING;
}

bool endOfGame(GameStatus::State state) {
    return state >= GameStatus::STATE_PREPARE && state <= GameStatus::STATE_GAMEOVER;
}

}  // namespace

void updateMotion(GameStatus& status, int lost) {
    const std::uint32_t asteroids = std::min<std::uint32_t>(status.asteroidCount, MAX_ASTEROIDS);
    for (std::uint32_t i = 0; i < asteroids; ++i) {
        status.asteroids[i].IntegrationScheme(lost);
    }
    const std::uint32_t shots = std::min<std::uint32_t>(status.shotCount, MAX_SHOTS);
    for (std::uint32_t i = 0; i < shots; ++i) {
        status.shots[i].IntegrationScheme(lost);
    }
    const std::uint32_t explosions = std::min<std::uint32_t>(status.explosionCount, MAX_EXPLOSIONS);
    for (std::uint32_t i = 0; i < explosions; ++i) {
        status.explosions[i].IntegrationScheme(lost);
    }
    if (status.ship.IsPresent()) {
        status.ship.IntegrationScheme(lost);
    }
    if (status.saucer.IsPresent()) {
        status.saucer.IntegrationScheme(lost);
    }
    for (unsigned int i = 0; i < status.asteroidManager.count(); ++i) {
        status.asteroidManager[i]->IntegrationScheme(lost);
    }
    for (unsigned int i = 0; i < status.shotManager.count(); ++i) {
        status.shotManager[i]->IntegrationScheme(lost);
    }
}

Game::Game(Connection& connection, InterfacePlayer* player)
    : connection(connection), player(player) {
    resetMemory();
}

void Game::resetMemory() {
    lastScore = 0;
    lastLargeAsteroids = 0;
    lastMediumAsteroids = 0;
    lastSmallAsteroids = 0;
    lastSaucerScale = 0;
    state = GameStatus::STATE_UNKNOWN;
    shipWasPresent = false;
    hyperspacePressed = false;
    lastLives = 0;
}

void Game::exchange(FramePacket& frame, KeysPacket& keys, GameStatus& status) {
    keys.ping = frame.ping;
    connection.SendPacket(keys);
    connection.ReceivePacket(frame);
    InterpretScreen(frame, status);
}

void Game::Run(unsigned int maxFrames) {
    if (player == nullptr) {
        return;
    }
    FramePacket frame;
    KeysPacket keys;
    GameStatus status;
    resetMemory();
    initialize_winkelbyte();
    frame.ping = 1;
    keys.clear();

    // Waiting for a screen the decoder recognises.
    while (status.state <= GameStatus::STATE_UNKNOWN) {
        exchange(frame, keys, status);
        Sleep(WAIT_POLL_MS);
    }

    // Start of play.
    std::uint8_t expectedFrame = frame.frameNumber;
    status.turn = 0;
    player->Prepare(status);
    // The main loop advances the tag first, so its first datagram echoes the received one.
    keys.ping = static_cast<std::uint8_t>(frame.ping - 1);
    if (status.state == GameStatus::STATE_STANDBY) {
        keys.start(true);
    }
    stats.Start();
    lastScore = 0;
    status.frameno = frame.frameNumber;
    const std::uint32_t startFrame = static_cast<std::uint32_t>(status.frameno);
    if (maxFrames > NO_FRAME_LIMIT - startFrame) {
        maxFrames = NO_FRAME_LIMIT - startFrame;
    }
    const std::uint32_t frameLimit = maxFrames + startFrame;
    int turnCounter = 1;

    // Main phase: one turn per received frame.
    while (beforeOrInPlay(status.state) &&
           static_cast<std::uint32_t>(status.frameno) < frameLimit) {
        const std::uint32_t t0 = GetTimer();
        keys.ping = static_cast<std::uint8_t>(keys.ping + 1);
        connection.SendPacket(keys);
        connection.ReceivePacket(frame);
        status.echoedPing = frame.ping;

        int lost = 0;
        int latency = 0;
        addFrames(status, 1);
        expectedFrame = static_cast<std::uint8_t>(expectedFrame + 1);
        if (frame.frameNumber != expectedFrame || frame.ping != keys.ping) {
            latency = static_cast<std::uint8_t>(keys.ping - frame.ping);
            lost = static_cast<std::uint8_t>(frame.frameNumber - expectedFrame);
            expectedFrame = frame.frameNumber;
            addFrames(status, static_cast<std::uint32_t>(lost));
        }
        if (lost > 0) {
            OutputInfo2("Latenz %d. %d Frames verloren.", latency, lost);
        }

        try {
            InterpretScreen(frame, status);
        } catch (...) {
            std::printf("Fehler in InterpreteScreen\n");
        }
        updateMotion(status, lost);

        status.turn = turnCounter;
        keys.clear();
        try {
            player->MakeTurn(status, keys);
        } catch (...) {
            std::printf("Fehler in MakeTurn\n");
        }
        // Still the attract screen: the start press was lost. A host applies only the
        // newest datagram's keys to a frame, so a press replaced before the host's next
        // frame is never seen; press again until the game begins.
        if (status.state == GameStatus::STATE_STANDBY) {
            keys.start(true);
        }
        hyperspacePressed = keys.hyperspace();
        paceTurn(t0);
        ++turnCounter;
    }

    // The frame budget ran out during play: the player finishes the game unguarded.
    if (beforeOrInPlay(status.state)) {
        player->Abort(status);
        while (beforeOrInPlay(status.state)) {
            const std::uint32_t t0 = GetTimer();
            exchange(frame, keys, status);
            keys.clear();
            player->MakeTurn(status, keys);
            paceTurn(t0);
        }
    }

    player->GameOver(status);
    keys.clear();
    while (endOfGame(status.state)) {
        exchange(frame, keys, status);
        Sleep(WAIT_POLL_MS);
    }

    if (status.state == GameStatus::STATE_HIGHSCORE) {
        WriteHighscore(player->GetToken());
    }

    keys.clear();
    while (status.state == GameStatus::STATE_HIGHSCORE) {
        exchange(frame, keys, status);
        Sleep(WAIT_POLL_MS);
    }
}
