// The game status record: construction, the per-frame reset, the hand-over of a frame's
// objects to the trackers, the diagnostic dump and the texts of phases and events.
#include "gamestatus.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const SEPARATOR = "------------------------------------------------------\n";
// The longest possible text, with all eight bits set, is 122 characters plus the terminator.
// ToString copies without a bounds check, so new or longer names must keep that total within this
// size.
const std::size_t EVENT_TEXT_SIZE = 256;
const std::size_t EVENT_SEPARATOR_LENGTH = 3;  // the trailing " | "

struct EventName {
    std::uint32_t bit;
    const char* word;
};
// Table order is the order of the words in the text. Each word must end in the three-character
// separator, because ToString cuts exactly that much off the end.
const EventName EVENT_NAMES[] = {
    {GameStatus::EVENT_SHIP_LOST, "ship_lost | "},
    {GameStatus::EVENT_ASTEROID_DESTROYED, "asteroid_destroyed | "},
    {GameStatus::EVENT_SAUCER_DESTROYED, "saucer_destroyed | "},
    {GameStatus::EVENT_SHIP_INHYPERSPACE, "ship_inhyperspace | "},
    {GameStatus::EVENT_GAMESTART, "gamestart | "},
    {GameStatus::EVENT_NEXTLEVEL, "nextlevel | "},
    {GameStatus::EVENT_NEWLIFE, "newlife | "},
    {GameStatus::EVENT_STATE_CHANGED, "state_changed | "},
};

}  // namespace

// The turn, frame number, score and wave count get their zero only here; clear() leaves them
// alone, so a new game needs a new record.
GameStatus::GameStatus()
    : state(STATE_UNKNOWN),
      events(0),
      asteroidCount(0),
      largeAsteroidCount(0),
      mediumAsteroidCount(0),
      smallAsteroidCount(0),
      shotCount(0),
      explosionCount(0),
      turn(0),
      frameno(0),
      echoedPing(0),
      score(0),
      lives(0),
      waveCount(0) {
    ship.present = false;
    saucer.size = 0;
}

GameStatus::~GameStatus() {
    shotManager.ClearDelete();
    asteroidManager.ClearDelete();
}

// Leaves both trackers and the running figures untouched, since they have to survive from frame to
// frame. The echoed ping also stays; the run loop overwrites it after each receive.
void GameStatus::clear() {
    state = STATE_UNKNOWN;
    events = 0;
    // Only the flag drops. Position, velocity, history and heading counter stay, so the next
    // motion update can measure the displacement from the last known position.
    ship.present = false;
    saucer.size = 0;
    // Resetting the counts is enough to empty the arrays. The entries keep their old contents, so
    // readers must stop at the count.
    asteroidCount = 0;
    largeAsteroidCount = 0;
    mediumAsteroidCount = 0;
    smallAsteroidCount = 0;
    shotCount = 0;
    explosionCount = 0;
    lives = 0;
}

void GameStatus::Update(ObjectManager* tracked, ObjectManager* fresh) {
    tracked->Update(fresh);
}

// Of the record itself only frameno is read; the objects printed are the ones passed in.
void GameStatus::Kometenanzeige(ObjectManager* asteroids, ObjectManager* shots, Saucer* saucer,
                                Ship* ship) {
    std::printf("%d asteroids ========= frameno: %d =================\n",
                static_cast<int>(asteroids->count()), frameno);
    for (unsigned int i = 0; i < asteroids->count(); ++i) {
        const GameObject* const o = (*asteroids)[i];
        if (o == nullptr) {
            continue;
        }
        std::printf("Typ: %d, x(%.0f, %.0f), v(%.2f, %.2f), tag: %d, age: %d, ft: %.0f\n", o->type,
                    static_cast<double>(o->position.x), static_cast<double>(o->position.y),
                    static_cast<double>(o->velocity.x), static_cast<double>(o->velocity.y), o->tag,
                    o->age, static_cast<double>(o->interceptTime));
    }
    std::printf("%d shots------------------------------------------------------\n",
                static_cast<int>(shots->count()));
    for (unsigned int i = 0; i < shots->count(); ++i) {
        const GameObject* const o = (*shots)[i];
        if (o == nullptr) {
            continue;
        }
        std::printf("Typ: %d, x(%.0f, %.0f), v(%.2f, %.2f), tag: %d, age: %d\n", o->type,
                    static_cast<double>(o->position.x), static_cast<double>(o->position.y),
                    static_cast<double>(o->velocity.x), static_cast<double>(o->velocity.y), o->tag,
                    o->age);
    }
    // An absent saucer still holds its last position and velocity, so it is skipped rather than
    // printed with old figures.
    if (saucer->IsPresent()) {
        std::printf("%s", SEPARATOR);
        std::printf("Typ: %d, x(%.0f, %.0f), v(%.2f, %.2f), rad: %d, prio: %d\n", saucer->type,
                    static_cast<double>(saucer->position.x),
                    static_cast<double>(saucer->position.y),
                    static_cast<double>(saucer->velocity.x),
                    static_cast<double>(saucer->velocity.y), saucer->radius, saucer->priority);
    }
    std::printf("%s", SEPARATOR);
    // Printed without a presence test: while no ship is drawn, these are the values left from
    // earlier frames.
    std::printf("Typ: %d, x(%.0f, %.0f), v(%.0f, %.0f), rad: %d, view(%.0f, %.0f)\n", ship->type,
                static_cast<double>(ship->position.x), static_cast<double>(ship->position.y),
                static_cast<double>(ship->velocity.x), static_cast<double>(ship->velocity.y),
                ship->radius, static_cast<double>(ship->view.x), static_cast<double>(ship->view.y));
    std::printf("======================================================\n");
}

// Without a default label, compilers can warn when a new state has no case; values outside the
// enumeration reach the final return.
const char* ToString(GameStatus::State state) {
    switch (state) {
        case GameStatus::STATE_UNKNOWN:
            return "unknown";
        case GameStatus::STATE_STANDBY:
            return "standby";
        case GameStatus::STATE_PREPARE:
            return "prepare";
        case GameStatus::STATE_PLAYING:
            return "playing";
        case GameStatus::STATE_GAMEOVER:
            return "gameover";
        case GameStatus::STATE_HIGHSCORE:
            return "highscore";
    }
    return "state not set";
}

// Takes a combination of bits, so the record's integer field has to be cast to Event. Two calls
// within one printf would show the same text twice, as both return the same buffer.
const char* ToString(GameStatus::Event events) {
    static char result[EVENT_TEXT_SIZE];
    result[0] = '\0';
    std::size_t length = 0;
    for (const EventName& name : EVENT_NAMES) {
        if ((static_cast<std::uint32_t>(events) & name.bit) != 0) {
            const std::size_t wordLength = std::strlen(name.word);
            // The extra byte copies the terminator, which the next word then overwrites, so the
            // buffer is a valid string after every step.
            std::memcpy(result + length, name.word, wordLength + 1);
            length += wordLength;
        }
    }
    // With no known bit set the length is 0, and the unsigned subtraction would wrap to a huge
    // index. For 0x41 the words add up to 12 + 10 = 22, and the cut at 19 leaves "ship_lost |
    // newlife".
    if (length >= EVENT_SEPARATOR_LENGTH) {
        result[length - EVENT_SEPARATOR_LENGTH] = '\0';
    }
    return result;
}
