// The pilot's model against the simulated host: the ship's pictures, exact motion from whole
// screen units, asteroids predicted 60 frames ahead on recorded frames, the own shots and
// the key-to-screen delay, and the ship's course under thrust, in each game anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "pilot_testgame.h"
#include "pilotmodel.h"
#include "pilotplayer.h"
#include "test_loopback.h"

namespace {

using pilot::AxisFit;

const char* const ADDRESS = testnet::loopback("127.0.0.90");

TEST(PilotModel, EveryDirectionIsFoundFromTheDrawnShip) {
    Connection connection(ADDRESS);
    Game game(connection, nullptr);
    for (int d = 0; d < rules::DIRECTIONS; ++d) {
        rules::Ship ship;
        ship.state = rules::ShipState::ALIVE;
        ship.direction = d;
        DisplayListWriter writer;
        host::writeShip(ship, 0, writer);
        writer.halt();
        FramePacket packet;
        writer.copyTo(packet);
        GameStatus status;
        game.InterpretScreen(packet, status);
        ASSERT_TRUE(status.ship.present) << d;
        const int vx = static_cast<int>(status.ship.view.x);
        const int vy = static_cast<int>(status.ship.view.y);
        int dx = 0, dy = 0;
        pilot::ViewOfDirection(d, dx, dy);
        EXPECT_EQ(dx, vx) << d;
        EXPECT_EQ(dy, vy) << d;
        const pilot::DirectionSet set = pilot::DirectionsOfView(vx, vy);
        EXPECT_TRUE(set.has(d)) << d;
        // One picture stands for 4 bytes, the two ends of each half turn for 1 or 7.
        EXPECT_TRUE(set.count() == 1 || set.count() == 4 || set.count() == 7) << d;
    }
}

TEST(PilotModel, AxisFitFindsExactMotionFromScreenSteps) {
    struct Case {
        int x0, v, period;
    };
    const Case cases[] = {
        {4000, 6, rules::FIELD_X}, {4003, -6, rules::FIELD_X}, {8190, 31, rules::FIELD_X},
        {5, -31, rules::FIELD_X},  {3001, 17, rules::FIELD_Y}, {6140, -9, rules::FIELD_Y},
        {777, 0, rules::FIELD_X},  {1234, 16, rules::FIELD_X},
    };
    const int FIRST = 100;
    for (const Case& c : cases) {
        auto truth = [&](int f) { return rules::Wrap(c.x0 + c.v * (f - FIRST), c.period); };
        AxisFit fit;
        fit.start(truth(FIRST) >> rules::UNIT_SHIFT, FIRST, c.period);
        int exactAt = -1;
        for (int f = FIRST + 1; f <= FIRST + 64; ++f) {
            ASSERT_TRUE(fit.observe(truth(f) >> rules::UNIT_SHIFT, f));
            if (exactAt < 0 && fit.exact()) {
                exactAt = f;
            }
        }
        ASSERT_TRUE(fit.exact()) << c.x0 << " " << c.v;
        EXPECT_LE(exactAt, FIRST + 16) << c.x0 << " " << c.v;
        EXPECT_EQ(c.v, fit.velocity());
        for (const int ahead : {0, 60, 500}) {
            // The offsets left all give the same screen units; the mean of them is used.
            const int f = FIRST + 64 + ahead;
            EXPECT_EQ(truth(f) >> rules::UNIT_SHIFT, fit.position(f) >> rules::UNIT_SHIFT) << c.x0;
            EXPECT_LE(std::abs(pilot::WrapDelta(truth(f), fit.position(f), c.period)),
                      fit.offsetSpread())
                << c.x0;
        }
        // A sighting no course explains is refused and leaves the fit as it was.
        const int far = (truth(FIRST + 65) >> rules::UNIT_SHIFT) + 40;
        EXPECT_FALSE(fit.observe(far % (c.period >> rules::UNIT_SHIFT), FIRST + 65));
        EXPECT_TRUE(fit.exact());
    }
}

int ScreenError(int a, int b, int period) {
    const int d = std::abs(a - b) % period;
    return std::min(d, period - d);
}

// The pilot plays a game of the simulated host and its frames are kept as the host sent
// them; a fresh model then reads the recorded frames alone, predicts every exactly known
// asteroid 60 frames ahead and the prediction is compared with the recorded frame.
TEST(PilotModel, AsteroidsPredictedSixtyFramesAheadMatchTheRecording) {
    const int FRAMES = 3000;
    const int AHEAD = 60;
    std::vector<FramePacket> recording;
    {
        PilotTestGame game(ADDRESS, 3, 2, FRAMES);
        PilotPlayer player;
        player.Prepare(game.status());
        KeysPacket keys;
        while (game.playing() && game.frame() < FRAMES) {
            GameStatus& status = game.step();
            recording.push_back(game.packet());
            keys.clear();
            player.MakeTurn(status, keys);
            game.answer(keys.keys);
        }
    }
    ASSERT_GT(recording.size(), 2000u);

    Connection connection(ADDRESS);
    Game decoder(connection, nullptr);
    GameStatus status;
    pilot::PilotModel model;
    model.reset();
    struct Prediction {
        int id, frame, size, x, y;
    };
    std::vector<Prediction> due;
    std::vector<int> errors;
    for (std::size_t i = 0; i < recording.size(); ++i) {
        status.frameno = static_cast<int>(i) + 1;
        decoder.InterpretScreen(recording[i], status);
        if (status.state != GameStatus::STATE_PLAYING) {
            continue;
        }
        model.update(status);
        const int now = model.frame;
        for (const Prediction& p : due) {
            if (p.frame != now) {
                continue;
            }
            const bool stillThere =
                std::any_of(model.asteroids.begin(), model.asteroids.end(),
                            [&](const pilot::AsteroidTrack& r) { return r.id == p.id; });
            if (!stillThere) {
                continue;  // hit in the meantime
            }
            int best = 1 << 20;
            for (std::uint32_t a = 0; a < status.asteroidCount; ++a) {
                const Asteroid& seen = status.asteroids[a];
                const int size = seen.scale == 0    ? rules::SIZE_LARGE
                                 : seen.scale == 15 ? rules::SIZE_MEDIUM
                                                    : rules::SIZE_SMALL;
                if (size != p.size) {
                    continue;
                }
                const int ex = ScreenError(static_cast<int>(seen.sighting.x), p.x, 1024);
                const int ey = ScreenError(
                    static_cast<int>(seen.sighting.y) - rules::SCREEN_Y_OFFSET, p.y, 768);
                best = std::min(best, std::max(ex, ey));
            }
            errors.push_back(best);
        }
        due.erase(std::remove_if(due.begin(), due.end(),
                                 [&](const Prediction& p) { return p.frame <= now; }),
                  due.end());
        for (const pilot::AsteroidTrack& r : model.asteroids) {
            if (r.exact()) {
                const pilot::Body b = pilot::Advance(r.at(now), AHEAD);
                due.push_back(Prediction{r.id, now + AHEAD, r.size, b.x >> rules::UNIT_SHIFT,
                                         b.y >> rules::UNIT_SHIFT});
            }
        }
    }
    ASSERT_GT(errors.size(), 5000u);
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(0, errors[errors.size() / 2]);
    EXPECT_EQ(0, errors[errors.size() * 99 / 100]);
}

// With the answers shown 1, 2 or 3 frames late the model finds the delay, the ship's exact
// direction byte and every own shot where the host has it; and a shot that hits late in its
// flight is not taken for one that expired (which would shorten every later shot's life),
// and the life of a shot by the frame it leaves in is the game's.
// The model's own shots that the host's drawn shots hold to the unit, place and velocity.
int OwnShotsExact(const pilot::PilotModel& model, const host::HostGame& host) {
    int exact = 0;
    for (const pilot::OwnShot& s : model.ownShots) {
        for (const rules::Shot& h : host.drawn.shots) {
            if (h.used && h.x == s.body.x && h.y == s.body.y && h.vx == s.body.vx &&
                h.vy == s.body.vy) {
                ++exact;
                break;
            }
        }
    }
    return exact;
}

TEST(PilotModel, FindsTheDelayTheDirectionAndItsOwnShots) {
    std::size_t livesSeen = 0;
    for (const int delay : {1, 2, 3}) {
        PilotTestGame game(ADDRESS, 5, delay, 1500);
        PilotPlayer player;
        player.Prepare(game.status());
        KeysPacket keys;
        int shotsSeen = 0;
        int shotsExact = 0;
        while (game.playing() && game.frame() < 1500) {
            GameStatus& status = game.step();
            keys.clear();
            player.MakeTurn(status, keys);
            game.answer(keys.keys);
            const pilot::PilotModel& model = player.model();
            if (game.frame() < 400 || !model.shipPresent) {
                continue;
            }
            ASSERT_EQ(delay, model.delay());
            ASSERT_TRUE(model.directionKnown);
            ASSERT_EQ(game.host().state.objects.ship.direction, model.ship.direction);
            shotsSeen += static_cast<int>(model.ownShots.size());
            shotsExact += OwnShotsExact(model, game.host());
        }
        EXPECT_GT(shotsSeen, 500) << delay;
        EXPECT_EQ(shotsSeen, shotsExact) << delay;
        EXPECT_GE(player.model().shotLifeMin, rules::SHOT_LIFE_MIN) << delay;
        // Each frame of the 4-frame count-down gives its own life, 69 to 72 frames.
        std::vector<int> lives;
        for (const int life : player.model().shotLifeByPhase) {
            if (life > 0) {
                EXPECT_GE(life, rules::SHOT_LIFE_MIN) << delay;
                EXPECT_LE(life, rules::SHOT_LIFE_MAX) << delay;
                lives.push_back(life);
            }
        }
        std::sort(lives.begin(), lives.end());
        EXPECT_EQ(lives.end(), std::adjacent_find(lives.begin(), lives.end())) << delay;
        livesSeen += lives.size();
    }
    EXPECT_GE(livesSeen, 2u) << "shots that missed teach the lives";
}

// Key datagrams lost on the way: the game keeps the keys before (a turn goes on, a fire
// held makes no new press), and the frames' echoes tell the pilot which answers the game
// took. Its ship's direction and its own shots stay exact.
TEST(PilotModel, FollowsTheKeysTheGameTookWhenAnswersAreLost) {
    const int LOST_EVERY = 17;  // about 6 % of the answers
    PilotTestGame game(ADDRESS, 5, 2, 3000);
    PilotPlayer player;
    player.Prepare(game.status());
    KeysPacket keys;
    std::uint8_t tag = 0;
    int compared = 0, directionExact = 0, shotsSeen = 0, shotsExact = 0, lost = 0;
    while (game.playing() && game.frame() < 3000) {
        GameStatus& status = game.step();
        keys.clear();
        keys.ping = tag;
        player.MakeTurn(status, keys);
        tag = static_cast<std::uint8_t>(tag + 1);
        const bool lose = game.frame() > 300 && game.frame() % LOST_EVERY == 0;
        lost += lose ? 1 : 0;
        game.answer(keys.keys, tag, lose);
        const pilot::PilotModel& model = player.model();
        if (game.frame() < 400 || !model.shipPresent) {
            continue;
        }
        ++compared;
        directionExact += game.host().state.objects.ship.direction == model.ship.direction;
        shotsSeen += static_cast<int>(model.ownShots.size());
        shotsExact += OwnShotsExact(model, game.host());
    }
    EXPECT_GT(lost, 100);
    EXPECT_GT(compared, 2000);
    EXPECT_EQ(directionExact, compared);
    EXPECT_GT(shotsSeen, 1000);
    EXPECT_EQ(shotsExact, shotsSeen);
}

// A host in lockstep whose key datagram was lost sends its frame again, and the run loop
// counts 255 frames lost: the pilot answers it with the same keys, and its model, its
// frame count and its lock go on as if nothing had happened.
TEST(PilotModel, AFrameSentAgainIsAnsweredAgainAndNotCounted) {
    const int SENT_AGAIN_EVERY = 97;
    PilotTestGame game(ADDRESS, 5, 2, 3000);
    PilotPlayer player;
    player.Prepare(game.status());
    KeysPacket keys;
    std::uint8_t tag = 0;
    int offset = 0, again = 0, compared = 0, directionExact = 0;
    // Frames of play: after the first wave has given the lock, before the time limit's end.
    const int FIRST_FRAME_COUNTED = 300, LAST_FRAME_OF_PLAY = 2990;
    int framesCounted = 0, framesLocked = 0;
    while (game.playing() && game.frame() < 3000) {
        GameStatus& status = game.step();
        status.frameno += offset;
        keys.clear();
        keys.ping = tag;
        player.MakeTurn(status, keys);
        tag = static_cast<std::uint8_t>(tag + 1);
        if (game.frame() > 300 && game.frame() % SENT_AGAIN_EVERY == 0 &&
            status.state == GameStatus::STATE_PLAYING) {
            // The answer is lost; the same frame comes again, 256 numbers on.
            const std::uint8_t lost = keys.keys;
            const int modelFrame = player.model().frame;
            offset += 256;
            status.frameno += 256;
            keys.clear();
            keys.ping = tag;
            player.MakeTurn(status, keys);
            tag = static_cast<std::uint8_t>(tag + 1);
            EXPECT_EQ(keys.keys, lost) << game.frame();
            EXPECT_EQ(player.model().frame, modelFrame) << game.frame();
            ++again;
        }
        game.answer(keys.keys, tag);
        const pilot::PilotModel& model = player.model();
        if (game.frame() >= 400 && model.shipPresent) {
            ++compared;
            directionExact += game.host().state.objects.ship.direction == model.ship.direction;
        }
        // The lock may part for a while over a saucer's unseen phase, but is never lost.
        if (game.frame() >= FIRST_FRAME_COUNTED && game.frame() < LAST_FRAME_OF_PLAY) {
            ++framesCounted;
            framesLocked += model.lock.locked() ? 1 : 0;
        }
    }
    EXPECT_GT(again, 20);
    EXPECT_EQ(directionExact, compared);
    EXPECT_GE(framesLocked * 10, framesCounted * 9) << framesLocked << " of " << framesCounted;
    EXPECT_EQ(player.model().lock.drops(), 0);
}

// Turns, thrusts and coasts for 700 frames of a new game (model.reset() first); the frames
// after the first thrust in which the model had the ship to the internal unit, of `compared`.
int FollowShip(pilot::PilotModel& model, PilotTestGame& game, int& compared) {
    model.reset();
    int exact = 0;
    compared = 0;
    while (game.playing() && game.frame() < 700) {
        const GameStatus& status = game.step();
        std::uint8_t keys = 0;
        if (status.state == GameStatus::STATE_PLAYING) {
            model.update(status);
            const int f = game.frame();
            if (f > 150 && f < 180) {
                keys = rules::keys::LEFT;
            } else if ((f > 200 && f < 260) || (f > 400 && f < 420)) {
                keys = rules::keys::THRUST | (f > 405 ? rules::keys::RIGHT : 0);
            }
            model.answered(keys);
            const rules::Ship& ship = game.host().drawn.ship;
            if (f > 280 && model.shipPresent && ship.state == rules::ShipState::ALIVE) {
                exact += ship.x == model.ship.x && ship.y == model.ship.y &&
                                 ship.vx == model.ship.vx && ship.vy == model.ship.vy
                             ? 1
                             : 0;
                ++compared;
            }
        }
        game.answer(keys);
    }
    return exact;
}

// Turning, thrusting and coasting: the model follows the ship to the internal unit.
TEST(PilotModel, FollowsTheShipExactlyUnderThrust) {
    PilotTestGame game(ADDRESS, 7, 2, 1000);
    pilot::PilotModel model;
    int compared = 0;
    EXPECT_EQ(FollowShip(model, game, compared), compared);
    EXPECT_GT(compared, 300);
}

// A game whose frame counter stands five passes further on against the frame numbers thrusts
// in the other frames: the model finds that in the new game, whatever three games before
// taught it (it held the parity of those for the whole game).
TEST(PilotModel, FindsTheThrustFramesAnewInEachGame) {
    pilot::PilotModel model;
    for (const int passes : {0, 0, 0, 5}) {
        PilotTestGame game(ADDRESS, 7, 2, 1000, passes);
        int compared = 0;
        EXPECT_EQ(FollowShip(model, game, compared), compared) << passes;
        EXPECT_GT(compared, 300) << passes;
    }
}

}  // namespace
