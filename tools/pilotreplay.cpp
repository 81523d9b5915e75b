// The pilot over a recording, turn by turn as the run loop of the bot plays a game
// (src/game.cpp): the same phases, the same frame bookkeeping, the same calls.
#include "pilotreplay.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>

#include "connection.h"
#include "game.h"
#include "gameobject.h"
#include "gamestatus.h"
#include "pilotplayer.h"

namespace dump {

namespace {

const std::uint8_t PLAYER_KEYS = rules::keys::HYPERSPACE | rules::keys::FIRE | rules::keys::THRUST |
                                 rules::keys::RIGHT | rules::keys::LEFT;
const std::size_t KEYS_BYTE = 6;  // of the key datagram
const long PROGRESS_EVERY = 1000;

bool beforeOrInPlay(GameStatus::State s) {
    return s <= GameStatus::STATE_PLAYING;
}

bool endOfGame(GameStatus::State s) {
    return s >= GameStatus::STATE_PREPARE && s <= GameStatus::STATE_GAMEOVER;
}

// The answer recorded to each frame: the first key datagram between it and the next frame.
std::vector<int> recordedAnswers(const std::vector<host::Record>& records) {
    std::vector<int> answers;
    bool open = false;
    for (const host::Record& r : records) {
        if (r.type == host::Record::FRAME) {
            answers.push_back(NO_ANSWER);
            open = true;
        } else if (open && r.bytes.size() > KEYS_BYTE) {
            answers.back() = r.bytes[KEYS_BYTE];
            open = false;
        }
    }
    return answers;
}

// The player's frame numbers (the host's low byte widened from the first frame it knew)
// turned into the frames of the file, which felsdump's --frame and the page count. A frame
// already seen is the file's frame that showed it, or the one before where the host stepped
// more than once for a frame (outside play); one still to come is as far ahead in the file
// as in the game, as the host sends a frame for each step of play.
class FileFrames {
public:
    // The frame of play `frame` is the file's frame `index`.
    void see(int frame, long index) {
        if (!seen_.empty() && frame <= seen_.rbegin()->first) {
            seen_.clear();  // a new game: its numbers start afresh
        }
        seen_[frame] = index;
    }

    void move(pilot::PilotView& v) const {
        const int now = v.frame;
        const auto move = [this, now](int& frame) {
            if (frame < 0 || seen_.empty()) {
                return;
            }
            if (frame >= now) {
                frame = static_cast<int>(seen_.rbegin()->second + (frame - now));
                return;
            }
            auto at = seen_.upper_bound(frame);
            frame = at == seen_.begin() ? static_cast<int>(at->second)
                                        : static_cast<int>(std::prev(at)->second);
        };
        move(v.lockedSince);
        move(v.plan.fireFrame);
        move(v.plan.hitFrame);
        move(v.threat.frame);
        for (pilot::ViewShot& shot : v.shots) {
            move(shot.hitFrame);
        }
        for (pilot::ViewWaveAsteroid& w : v.wave) {
            move(w.entryFrame);
        }
        move(v.frame);
    }

private:
    std::map<int, long> seen_;
};

// One game of the run loop at a time, fed one frame after another.
class RunLoop {
public:
    explicit RunLoop(const pilot::PlanWeights& weights) : connection_("127.0.0.1") {
        player_.planWeights() = weights;
        startGame();
    }

    // The frame received; fills in the player's answer where the loop asks for one.
    void take(const FramePacket& packet, int recorded, PilotFrame& out) {
        switch (phase_) {
            case Phase::WAIT:
                game_->InterpretScreen(packet, *status_);
                if (status_->state > GameStatus::STATE_UNKNOWN) {
                    status_->turn = 0;
                    player_.Prepare(*status_);
                    status_->frameno = packet.frameNumber;
                    expected_ = packet.frameNumber;
                    turn_ = 1;
                    phase_ = Phase::PLAY;
                }
                return;
            case Phase::PLAY:
                play(packet, recorded, out);
                if (!beforeOrInPlay(status_->state)) {
                    player_.GameOver(*status_);
                    phase_ = Phase::AFTER;
                }
                return;
            case Phase::AFTER:
                game_->InterpretScreen(packet, *status_);
                if (!endOfGame(status_->state) && status_->state != GameStatus::STATE_HIGHSCORE) {
                    startGame();  // the next game's wait begins with the next frame
                }
                return;
        }
    }

private:
    enum class Phase { WAIT, PLAY, AFTER };

    void startGame() {
        game_.reset(new Game(connection_, nullptr));
        status_.reset(new GameStatus());
        initialize_winkelbyte();
        phase_ = Phase::WAIT;
    }

    void play(const FramePacket& packet, int recorded, PilotFrame& out) {
        int lost = 0;
        status_->frameno =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(status_->frameno) + 1);
        expected_ = static_cast<std::uint8_t>(expected_ + 1);
        if (packet.frameNumber != expected_) {
            lost = static_cast<std::uint8_t>(packet.frameNumber - expected_);
            expected_ = packet.frameNumber;
            status_->frameno = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(status_->frameno) + static_cast<std::uint32_t>(lost));
        }
        game_->InterpretScreen(packet, *status_);
        updateMotion(*status_, lost);
        status_->turn = turn_++;
        KeysPacket keys;
        keys.clear();
        player_.MakeTurn(*status_, keys);
        if (status_->state == GameStatus::STATE_STANDBY) {
            keys.start(true);
        }
        out.answered = true;
        out.keys = keys.keys;
        out.recorded = recorded;
        out.taken = status_->state == GameStatus::STATE_PLAYING &&
                    player_.model().frame == status_->frameno;
        const std::uint8_t held =
            recorded != NO_ANSWER ? static_cast<std::uint8_t>(recorded) : keys.keys;
        if (out.taken && (held & PLAYER_KEYS) != (keys.keys & PLAYER_KEYS)) {
            player_.keysTaken(held & PLAYER_KEYS);
        }
        game_->hyperspacePressed = (held & KeysPacket::KEY_HYPERSPACE) != 0;
        if (out.taken) {
            out.view = pilot::BuildPilotView(player_.model(), player_.lastChoice());
        }
    }

    Connection connection_;  // the decoder needs one; it only binds an ephemeral socket
    std::unique_ptr<Game> game_;
    std::unique_ptr<GameStatus> status_;
    PilotPlayer player_;
    Phase phase_ = Phase::WAIT;
    std::uint8_t expected_ = 0;
    int turn_ = 1;
};

}  // namespace

PilotRun RunPilot(const std::vector<host::Record>& records, const pilot::PlanWeights& weights,
                  long lastFrame, const PilotProgress& progress) {
    const std::vector<int> answers = recordedAnswers(records);
    const long total = lastFrame >= 0 ? std::min(lastFrame + 1, static_cast<long>(answers.size()))
                                      : static_cast<long>(answers.size());
    PilotRun run;
    run.frames.resize(static_cast<std::size_t>(total));
    RunLoop loop(weights);
    FileFrames fileFrames;
    long index = 0;
    for (const host::Record& record : records) {
        if (record.type != host::Record::FRAME) {
            continue;
        }
        if (index >= total) {
            break;
        }
        FramePacket packet;
        std::memcpy(&packet, record.bytes.data(), sizeof packet);
        PilotFrame& f = run.frames[static_cast<std::size_t>(index)];
        loop.take(packet, answers[static_cast<std::size_t>(index)], f);
        if (f.taken) {
            fileFrames.see(f.view.frame, index);
            fileFrames.move(f.view);
        }
        // The recording may end before the answer to its last frame came in.
        const bool cutShort =
            index + 1 == static_cast<long>(answers.size()) && f.recorded == NO_ANSWER;
        if (f.answered && !cutShort) {
            ++run.answered;
            if (f.recorded == NO_ANSWER) {
                run.firstUnanswered = run.unanswered++ == 0 ? index : run.firstUnanswered;
            } else {
                ++run.compared;
                if (f.recorded != f.keys) {
                    run.firstParting = run.differing++ == 0 ? index : run.firstParting;
                }
            }
        }
        ++index;
        if (progress && (index % PROGRESS_EVERY == 0 || index == total)) {
            progress(index, total);
        }
    }
    return run;
}

std::string KeysInWords(int keys) {
    static const std::pair<std::uint8_t, const char*> NAMES[] = {
        {KeysPacket::KEY_START, "start"}, {KeysPacket::KEY_HYPERSPACE, "hyperspace"},
        {KeysPacket::KEY_FIRE, "fire"},   {KeysPacket::KEY_THRUST, "thrust"},
        {KeysPacket::KEY_LEFT, "left"},   {KeysPacket::KEY_RIGHT, "right"}};
    std::string text;
    for (const auto& [bit, name] : NAMES) {
        if ((keys & bit) != 0) {
            text += (text.empty() ? "" : "+") + std::string(name);
        }
    }
    return text.empty() ? "none" : text;
}

std::string PilotRun::verdict() const {
    const auto n = [](long v) { return std::to_string(v); };
    if (answered == 0) {
        return "felspilot answered no frame: the recording holds no game";
    }
    if (differing == 0 && unanswered == 0) {
        return "felspilot's keys equal the recorded keys in all " + n(answered) +
               " frames it answered";
    }
    if (differing == 0) {
        return "felspilot's keys equal the recorded keys in the " + n(compared) +
               " frames answered in the recording; " + n(unanswered) +
               " have no answer of their own there (from frame " + n(firstUnanswered) +
               "): a game in real time";
    }
    const PilotFrame& f = frames[static_cast<std::size_t>(firstParting)];
    std::string why = unanswered > 0 && firstUnanswered < firstParting
                          ? "frame " + n(firstUnanswered) +
                                " before it has no answer of its own: a game in real time, "
                                "where the player does not see every frame"
                          : "another player's game, other settings, or a game in real time";
    return "felspilot's keys part from the recorded keys at frame " + n(firstParting) +
           " (recorded " + KeysInWords(f.recorded) + ", felspilot " + KeysInWords(f.keys) + "; " +
           n(differing) + " of " + n(compared) + " frames differ): " + why;
}

Figures PilotFigures(const PilotFrame& f) {
    if (!f.taken) {
        return {{"plan", f.answered ? "not in play: no turn of its own" : "not asked for keys"}};
    }
    const pilot::PilotView& v = f.view;
    long exact = 0;
    for (const pilot::ViewAsteroid& r : v.asteroids) {
        exact += r.exact ? 1 : 0;
    }
    const long asteroids = static_cast<long>(v.asteroids.size());
    std::string wave = "not foreseen";
    if (!v.wave.empty()) {
        wave = std::to_string(v.wave.size()) + " asteroids in " +
               std::to_string(v.wave.front().entryFrame - v.frame) + " frames";
    }
    std::string keys = KeysInWords(f.keys);
    if (f.recorded != NO_ANSWER && f.recorded != f.keys) {
        keys += " (recorded " + KeysInWords(f.recorded) + ")";
    }
    return {{"lock", pilot::LockInWords(v)},
            {"calls counted", std::to_string(v.callsCounted)},
            {"asteroids", std::to_string(exact) + " exact, " + std::to_string(asteroids - exact) +
                              " being measured"},
            {"next wave", wave},
            {"shots", pilot::ShotsInWords(v)},
            {"plan", pilot::PlanInWords(v)},
            {"threat", pilot::ThreatInWords(v)},
            {"keys", keys}};
}

}  // namespace dump
