// Screen decoder: walks one frame's display list once and turns what the game drew into
// the game status record (objects, score, reserve ships, phase), raises the frame's
// events against the previous frame and hands the new objects to the trackers.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "displaylist.h"
#include "game.h"
#include "stats.h"

namespace {

const int WORD_BYTES = 2;

// Where and how large the game draws the player's score.
const int SCORE_X = 100;
const int SCORE_Y = 876;
const int SCORE_SCALE = 1;
const std::uint32_t SCORE_WRAP = 100000;  // the on-screen counter runs to 99990
const std::uint32_t DECIMAL = 10;

// The ship is the only thing drawn with this pair of long vectors; a shot is a dot.
const int SHIP_OPCODE = 6;
const int SHIP_BRIGHTNESS = 12;
const int SHOT_BRIGHTNESS = 15;

const int LARGE_SCALE = 0;
const int MEDIUM_SCALE = 15;
const std::uint32_t MAX_WAVE_REMAINDER = 2;  // large asteroids left when a new wave may begin

const std::size_t TEXT_CAPACITY = 63;  // letters of one word; surplus letters are dropped

const char WORD_STANDBY[] = "STARTKNOEPFE";
const char WORD_PREPARE[] = "SPIELER";
const char WORD_GAMEOVER[] = "SPIELENDE";
const char WORD_HIGHSCORE[] = "BUCHSTABENWAHL";

using vrom::Picture;

// The frame's new objects. Whatever the record's trackers did not take over is destroyed
// with them, also when the decoder is left by an exception.
struct FreshObjects {
    ObjectManager asteroids;
    ObjectManager shots;

    FreshObjects() = default;
    FreshObjects(const FreshObjects&) = delete;
    FreshObjects& operator=(const FreshObjects&) = delete;
    ~FreshObjects() {
        asteroids.ClearDelete();
        shots.ClearDelete();
    }
};

// Hands a new object to a tracker; it is destroyed if the tracker cannot take it.
void addFresh(ObjectManager& tracker, std::unique_ptr<GameObject> object) {
    tracker.Add(object.get());
    object.release();
}

// One linear pass over the list with its scan state.
class ScreenScan {
public:
    ScreenScan(Game& game, const FramePacket& packet, GameStatus& status, FreshObjects& fresh)
        : game_(game), packet_(packet), status_(status), fresh_(fresh) {}

    void run() {
        int p = vg::FIRST_INSTRUCTION_BYTE;
        while (p <= vg::LAST_INSTRUCTION_BYTE) {
            const std::uint16_t w = vg::packetWord(packet_, p);
            const int opcode = vg::opcodeOf(w);
            if (opcode == vg::HALT || opcode == vg::RTSL || opcode == vg::JMPL) {
                return;
            }
            if (opcode <= vg::MAX_VCTR) {
                longVector(opcode, w, vg::packetWord(packet_, p + WORD_BYTES));
            } else if (opcode == vg::LABS) {
                positioning(w, vg::packetWord(packet_, p + WORD_BYTES));
            } else if (opcode == vg::JSRL) {
                call(static_cast<std::uint16_t>(w & vg::ADDRESS_MASK), p);
            }  // SVEC: nothing the decoder needs
            p += vg::instructionBytes(opcode);
        }
    }

    std::uint32_t scoreValue() const { return scoreValue_; }
    // The last positioning at the score position was followed by its digits.
    bool scoreShown() const { return digitCount_ != 0; }

private:
    void positioning(std::uint16_t first, std::uint16_t second) {
        y_ = first & vg::MAGNITUDE_MASK;
        x_ = second & vg::MAGNITUDE_MASK;
        sf_ = vg::highNibble(second);
        readingScore_ = false;
        if (x_ == SCORE_X && y_ == SCORE_Y && sf_ == SCORE_SCALE) {
            // The status block starts here, so the screen's messages end here too. The
            // game draws a message without a trailing blank ("SPIELENDE"), and from
            // 10000 points on the score has no leading blank to end it either.
            endWord();
            scoreValue_ = 0;
            digitCount_ = 0;
            readingScore_ = true;
        }
    }

    void longVector(int opcode, std::uint16_t first, std::uint16_t second) {
        const int dy = vg::longComponent(first);
        const int dx = vg::longComponent(second);
        const int brightness = vg::highNibble(second);
        if (dx == 0 && dy == 0 && brightness == SHOT_BRIGHTNESS) {
            shot();
        }
        const bool shipVector =
            opcode == SHIP_OPCODE && brightness == SHIP_BRIGHTNESS && dx != 0 && dy != 0;
        if (!shipVector) {
            if (shipMatches_ == 1) {
                shipMatches_ = 0;
            }
            return;
        }
        if (shipMatches_ == 0) {
            savedDx_ = dx;
            savedDy_ = dy;
            shipMatches_ = 1;
        } else if (shipMatches_ == 1) {
            status_.state = GameStatus::STATE_PLAYING;
            game_.hyperspacePressed = false;
            status_.ship.set(x_, y_, savedDx_ - dx, savedDy_ - dy);
            shipMatches_ = 2;
        }
    }

    void shot() {
        if (status_.shotCount >= MAX_SHOTS) {
            return;  // surplus shots are dropped
        }
        addFresh(fresh_.shots, std::unique_ptr<GameObject>(new Shot(x_, y_)));
        status_.shots[status_.shotCount].set(x_, y_);
        ++status_.shotCount;
    }

    void asteroid(int shape) {
        if (status_.asteroidCount >= MAX_ASTEROIDS) {
            return;  // surplus asteroids are dropped, so every count matches the array
        }
        addFresh(fresh_.asteroids, std::unique_ptr<GameObject>(new Asteroid(x_, y_, shape, sf_)));
        status_.asteroids[status_.asteroidCount].set(x_, y_, shape, sf_);
        ++status_.asteroidCount;
        if (sf_ == LARGE_SCALE) {
            ++status_.largeAsteroidCount;
        } else if (sf_ == MEDIUM_SCALE) {
            ++status_.mediumAsteroidCount;
        } else {
            ++status_.smallAsteroidCount;
        }
    }

    void call(std::uint16_t target, int p) {
        const Picture& picture = vrom::pictureAt(target);
        switch (picture.kind) {
            case Picture::EXPLOSION:
                if (status_.explosionCount < static_cast<std::uint32_t>(MAX_EXPLOSIONS)) {
                    status_.explosions[status_.explosionCount].set(x_, y_, picture.value, sf_);
                    ++status_.explosionCount;
                }
                break;
            case Picture::ASTEROID:
                asteroid(picture.value);
                break;
            case Picture::SAUCER:
                status_.saucer.set(x_, y_, sf_);
                break;
            case Picture::SHIP_ICON:
                ++status_.lives;
                break;
            case Picture::LETTER:
                if (textLength_ < TEXT_CAPACITY) {
                    text_[textLength_++] = picture.letter;
                }
                if (picture.letter == 'O') {
                    digit(0);
                }
                break;
            case Picture::DIGIT:
                digit(picture.value);
                break;
            case Picture::BLANK:
                blank(vg::packetWord(packet_, p + WORD_BYTES));
                break;
            case Picture::OTHER:
                break;
        }
    }

    void digit(int value) {
        if (readingScore_ && digitCount_ >= 0) {
            ++digitCount_;
            scoreValue_ = scoreValue_ * DECIMAL + static_cast<std::uint32_t>(value);
        }
    }

    // Two blanks in a row after the score's digits end the score; any other blank ends
    // the word in the buffer.
    void blank(std::uint16_t next) {
        if (digitCount_ > 0 && (next & vg::ADDRESS_MASK) == vrom::BLANK) {
            digitCount_ = -digitCount_;
        } else {
            endWord();
        }
        textLength_ = 0;
    }

    void endWord() {
        if (textLength_ > 0) {
            text_[textLength_] = '\0';
            judgeWord();
        }
        textLength_ = 0;
    }

    void judgeWord() {
        if (std::strcmp(text_, WORD_STANDBY) == 0) {
            status_.state = GameStatus::STATE_STANDBY;
        } else if (std::strcmp(text_, WORD_PREPARE) == 0) {
            status_.state = GameStatus::STATE_PREPARE;
        } else if (std::strcmp(text_, WORD_GAMEOVER) == 0) {
            status_.state = GameStatus::STATE_GAMEOVER;
        } else if (std::strcmp(text_, WORD_HIGHSCORE) == 0) {
            status_.state = GameStatus::STATE_HIGHSCORE;
        }
    }

    Game& game_;
    const FramePacket& packet_;
    GameStatus& status_;
    FreshObjects& fresh_;

    // Beam position and scale of the last positioning; an object drawn before the first
    // one counts as drawn at (0, 0) with scale 0.
    int x_ = 0;
    int y_ = 0;
    int sf_ = 0;
    char text_[TEXT_CAPACITY + 1] = {};
    std::size_t textLength_ = 0;
    std::uint32_t scoreValue_ = 0;
    int digitCount_ = 0;  // negative once the score has ended
    bool readingScore_ = false;
    int shipMatches_ = 0;
    int savedDx_ = 0;
    int savedDy_ = 0;
};

// The score and the events of a frame that is in play or follows one.
void compareWithPreviousFrame(Game& game, GameStatus& status, const ScreenScan& scan) {
    const std::uint32_t scoreValue = scan.scoreValue();
    // A frame that does not show the score (an empty or cut list) says nothing about it;
    // taking it as 0 would count a wrap of the counter.
    if (status.state == GameStatus::STATE_PLAYING && game.state != GameStatus::STATE_PREPARE &&
        scan.scoreShown()) {
        if (game.lastScore > scoreValue) {
            status.score += SCORE_WRAP;
        }
        status.score += scoreValue - game.lastScore;
        game.lastScore = scoreValue;
    }

    const bool shipVanished = !status.ship.present && game.shipWasPresent;
    if ((shipVanished && !game.hyperspacePressed) || game.lastLives > status.lives) {
        status.events |= GameStatus::EVENT_SHIP_LOST;
    }
    if (status.largeAsteroidCount > game.lastLargeAsteroids &&
        game.lastLargeAsteroids <= MAX_WAVE_REMAINDER) {
        status.events |=
            status.waveCount == 0 ? GameStatus::EVENT_GAMESTART : GameStatus::EVENT_NEXTLEVEL;
        ++status.waveCount;
    }
    if (game.lastLargeAsteroids > status.largeAsteroidCount ||
        game.lastMediumAsteroids > status.mediumAsteroidCount ||
        game.lastSmallAsteroids > status.smallAsteroidCount) {
        status.events |= GameStatus::EVENT_ASTEROID_DESTROYED;
    }
    if (game.lastSaucerScale > 0 && game.lastSaucerScale != status.saucer.size) {
        status.events |= GameStatus::EVENT_SAUCER_DESTROYED;
    }
    if (shipVanished && game.hyperspacePressed) {
        status.events |= GameStatus::EVENT_SHIP_INHYPERSPACE;
    }
    if (game.lastLives < status.lives) {
        status.events |= GameStatus::EVENT_NEWLIFE;
    }
}

void rememberFrame(Game& game, const GameStatus& status) {
    game.lastLargeAsteroids = status.largeAsteroidCount;
    game.lastMediumAsteroids = status.mediumAsteroidCount;
    game.lastSmallAsteroids = status.smallAsteroidCount;
    game.lastSaucerScale = status.saucer.size;
    game.state = status.state;
    game.shipWasPresent = status.ship.present;
    game.lastLives = status.lives;
}

}  // namespace

void Game::InterpretScreen(const FramePacket& packet, GameStatus& status) {
    const std::uint32_t start = GetTimer();
    status.clear();
    // Standby lasts from the first start prompt until another phase is recognised.
    if (state == GameStatus::STATE_STANDBY) {
        status.state = GameStatus::STATE_STANDBY;
    }
    if (!vg::isDisplayList(packet)) {
        return;  // not a display list
    }

    FreshObjects fresh;
    ScreenScan scan(*this, packet, status, fresh);
    scan.run();

    // Play goes on while no ship is drawn, for example between lives.
    if (status.state == GameStatus::STATE_UNKNOWN && !status.ship.present &&
        state == GameStatus::STATE_PLAYING) {
        status.state = GameStatus::STATE_PLAYING;
    }
    if (status.state == GameStatus::STATE_PLAYING || state == GameStatus::STATE_PLAYING) {
        compareWithPreviousFrame(*this, status, scan);
    }
    if (state != status.state) {
        status.events |= GameStatus::EVENT_STATE_CHANGED;
    }
    rememberFrame(*this, status);

    try {
        status.Update(&status.asteroidManager, &fresh.asteroids);
        status.Update(&status.shotManager, &fresh.shots);
    } catch (...) {
        std::printf("Fehler in ObjectManager::Update");
    }

    stats.UpdateStats(GetTimer() - start, static_cast<int>(scan.scoreValue()));
}
