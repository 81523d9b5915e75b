// A watcher of the screen alone, written apart from the host: from the frame datagrams of a
// lockstep game that felsbot plays it finds the random generator's state in the first wave,
// then counts the calls of every pass and predicts each new wave and each fragment. That it
// keeps predicting for thousands of frames shows that the host makes every call the game
// makes, and no other, in the game's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "connection.h"
#include "displaylist.h"
#include "exampleplayer.h"
#include "game.h"
#include "gamestatus.h"
#include "hostexchange.h"

namespace {

const int SLOTS = 27;
const int SCREEN_X = 1024;
const int SCREEN_Y = 768;
const int SCREEN_Y_OFFSET = 128;
const int LARGE = 4;
const int MEDIUM = 2;
const int SMALL = 1;
const int EXPLOSION_START = 0xA0;
const int TRACKED_FRAMES = 40;  // a velocity is checked this long at most
const int PROVEN_FRAMES = 12;   // and counts as proven from here on

// The game's generator, written down from its description a second time on purpose.
struct Generator {
    unsigned state = 0;
    int next() {
        state = (state << 1) & 0xFFFF;
        if ((state & 0x8000) != 0) {
            state |= 1;
        }
        if ((state & 2) != 0) {
            state ^= 1;
        }
        if (state == 0) {
            state = 1;
        }
        return static_cast<int>(state & 0xFF);
    }
    void skip(int calls) {
        for (int i = 0; i < calls; ++i) {
            next();
        }
    }
};

int part(int v) {
    return (v & 0x80) != 0 ? (v & 15) - 16 : v & 15;
}

int clampSpeed(int v) {
    return v >= 0 ? std::min(std::max(v, 6), 31) : std::max(std::min(v, -6), -31);
}

void velocity(Generator& g, int sourceX, int sourceY, int& vx, int& vy) {
    vx = clampSpeed(sourceX + part(g.next()));
    g.skip(3);
    vy = clampSpeed(sourceY + part(g.next()));
}

int row(int p) {
    return p >= 24 ? p & 0x17 : p;
}

// One positioning of the beam and what follows it up to the next.
struct Item {
    enum Kind { SHIP, DEBRIS, ASTEROID, EXPLOSION, SAUCER, OTHER } kind = OTHER;
    int x = 0, y = 0;  // screen units, y from the bottom of the playfield
    int size = 0;      // asteroid: LARGE, MEDIUM, SMALL; saucer: SMALL or LARGE
    int shape = 0;
};

struct Screen {
    std::vector<Item> asteroids;  // in slot order, explosions included
    bool ship = false, debris = false;
    bool saucer = false, saucerExploding = false;
    Item saucerItem;
};

// The objects of a list in the game's order: shots, the saucer, the ship, the asteroids.
// An explosion before the ship where the saucer last was is the saucer's: explosions do
// not move.
Screen read(const FramePacket& packet, bool saucerBefore, const Item& saucerWas) {
    std::vector<Item> items;
    std::vector<int> vectors;
    std::vector<int> scales;
    std::vector<bool> drawn;
    for (int p = vg::FIRST_INSTRUCTION_BYTE; p <= vg::LAST_INSTRUCTION_BYTE;) {
        const std::uint16_t w = vg::packetWord(packet, p);
        const int opcode = vg::opcodeOf(w);
        if (opcode == vg::HALT || opcode == vg::JMPL || opcode == vg::RTSL) {
            break;
        }
        if (opcode == vg::LABS) {
            const std::uint16_t second = vg::packetWord(packet, p + 2);
            Item item;
            item.y = (w & vg::MAGNITUDE_MASK) - SCREEN_Y_OFFSET;
            item.x = second & vg::MAGNITUDE_MASK;
            items.push_back(item);
            vectors.push_back(0);
            drawn.push_back(false);
            scales.push_back(vg::highNibble(second));
        } else if (!items.empty() && opcode == vg::JSRL && items.back().kind == Item::OTHER &&
                   vectors.back() >= 0 && !drawn.back()) {
            // A picture follows its positioning and settle vectors at once; a call after
            // a drawing (the copyright line after the ship) belongs to no positioning.
            const vrom::Picture& picture = vrom::pictureAt(w);
            Item& item = items.back();
            const int scale = scales.back();
            if (picture.kind == vrom::Picture::ASTEROID) {
                item.kind = Item::ASTEROID;
                item.shape = picture.value - 1;
                item.size = scale == 0 ? LARGE : scale == 15 ? MEDIUM : SMALL;
            } else if (picture.kind == vrom::Picture::EXPLOSION) {
                item.kind = Item::EXPLOSION;
            } else if (picture.kind == vrom::Picture::SAUCER) {
                item.kind = Item::SAUCER;
                item.size = scale == 14 ? SMALL : LARGE;
            }
            vectors.back() = -1;  // a call: text, icons and digits stay OTHER
        } else if (!items.empty() && vectors.back() >= 0 &&
                   (opcode <= vg::MAX_VCTR || opcode == vg::SVEC)) {
            ++vectors.back();
            // Settle vectors go nowhere and draw nothing.
            const std::uint16_t second = vg::packetWord(packet, p + 2);
            drawn.back() = drawn.back() || opcode == vg::SVEC || (w & vg::MAGNITUDE_MASK) != 0 ||
                           (second & vg::MAGNITUDE_MASK) != 0 || vg::highNibble(second) != 0;
        }
        p += vg::instructionBytes(opcode);
    }
    Screen s;
    bool shipSeen = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        Item item = items[i];
        if (item.kind == Item::OTHER && vectors[i] >= 0) {
            // A shot is a settle vector and a dot; debris at least one piece of four.
            if (scales[i] == 0 && vectors[i] >= 4) {
                item.kind = Item::DEBRIS;
            } else if (scales[i] != 0 && vectors[i] >= 6) {
                item.kind = Item::SHIP;
            }
        }
        switch (item.kind) {
            case Item::SAUCER:
                s.saucer = true;
                s.saucerItem = item;
                break;
            case Item::SHIP:
                s.ship = shipSeen = true;
                break;
            case Item::DEBRIS:
                s.debris = shipSeen = true;
                break;
            case Item::EXPLOSION:
                if (!shipSeen && s.asteroids.empty() && !s.saucer && saucerBefore &&
                    item.x == saucerWas.x && item.y == saucerWas.y) {
                    s.saucerExploding = true;
                    s.saucerItem = item;
                } else {
                    s.asteroids.push_back(item);
                }
                break;
            case Item::ASTEROID:
                s.asteroids.push_back(item);
                break;
            default:
                break;
        }
    }
    return s;
}

int wrapped(int d, int period) {
    d %= period;
    if (d > period / 2) {
        d -= period;
    } else if (d < -period / 2) {
        d += period;
    }
    return d;
}

// A velocity in internal units per frame held against the screen positions since birth:
// floor((X0 + k v) / 8) must show the same difference as the screen, to within one unit.
struct Track {
    int slot = 0;
    int vx = 0, vy = 0;
    int x0 = 0, y0 = 0;
    int frames = 0;
};

bool fits(const Track& t, int x, int y) {
    const int dx = wrapped(x - t.x0, SCREEN_X);
    const int dy = wrapped(y - t.y0, SCREEN_Y);
    return std::abs(8 * dx - t.frames * t.vx) <= 7 && std::abs(8 * dy - t.frames * t.vy) <= 7;
}

// What one guess at the generator and the frame counter expects.
struct Hypothesis {
    Generator g;
    unsigned firstState = 0;  // before the first wave's calls
    int counter = -1;         // the frame counter in the pass being read; -1: not known yet
    int vx[SLOTS] = {0}, vy[SLOTS] = {0};
    int saucerVy = 0;
    int fireSteps = 0;
    std::vector<Track> tracks;
    int proven = 0;  // velocities held for PROVEN_FRAMES
    int waves = 0;
    int fragments = 0;
};

struct Slot {
    bool used = false;
    bool exploding = false;
    int counter = 0;
    int size = 0;
};

class Watcher {
public:
    // Reads the list of the next pass; false once every guess has failed.
    bool see(const FramePacket& packet) {
        const Screen now = read(packet, last_.saucer || last_.saucerExploding, last_.saucerItem);
        if (!started_) {
            // The start delay shows an empty field; the first wave follows it.
            if (!now.asteroids.empty()) {
                if (!emptySeen_) {
                    return true;
                }
                identify(now);
                started_ = true;
            } else {
                emptySeen_ = true;
            }
            last_ = now;
            return true;
        }
        seen_ = now;
        if (!advance(now)) {
            return false;
        }
        last_ = now;
        return !guesses_.empty();
    }

    const std::vector<Hypothesis>& guesses() const { return guesses_; }
    bool started() const { return started_; }
    int passes() const { return passes_; }

private:
    // The first wave of 4, slots 26 to 23: every state that gives its shapes and edges.
    void identify(const Screen& now) {
        ASSERT_EQ(now.asteroids.size(), 4u);
        for (unsigned s = 0; s < 0x8000; ++s) {
            Hypothesis h;
            h.g.state = s;
            h.firstState = s;
            if (buildWave(h, now, 4)) {
                if (last_.ship && !now.ship && !now.debris) {
                    h.g.skip(6);  // a jump in this very pass
                }
                guesses_.push_back(h);
            }
        }
        for (int i = 0; i < 4; ++i) {
            slots_[SLOTS - 1 - i] = {true, false, 0, LARGE};
        }
    }

    // The wave's 7 calls an asteroid; the first list shows it moved once.
    bool buildWave(Hypothesis& h, const Screen& now, int n) {
        for (int i = 0; i < n; ++i) {
            const Item& a = now.asteroids[static_cast<std::size_t>(i)];
            const int slot = SLOTS - 1 - i;
            const int shape = (h.g.next() >> 3) & 3;
            int vx = 0, vy = 0;
            velocity(h.g, 0, 0, vx, vy);
            const int edge = h.g.next();
            const int p = (edge >> 1) & 31;
            if (a.kind != Item::ASTEROID || a.size != LARGE || a.shape != shape) {
                return false;
            }
            // Left edge: X = 0 and the row; bottom edge: Y = 0 and the column. The other
            // coordinate's low byte is whatever the slot held.
            const bool left = (edge & 1) != 0;
            const int fixed = left ? ((vx + 8192) % 8192) >> 3 : ((vy + 6144) % 6144) >> 3;
            if ((left ? a.x : a.y) != fixed) {
                return false;
            }
            bool placed = false;
            const int high = left ? row(p) : p;
            const int period = left ? 6144 : 8192;
            const int v = left ? vy : vx;
            const int seen = left ? a.y : a.x;
            for (int low = 0; low < 256 && !placed; ++low) {
                placed = (((high << 8) + low + v + period) % period) >> 3 == seen;
            }
            if (!placed) {
                return false;
            }
            h.vx[slot] = vx;
            h.vy[slot] = vy;
            h.tracks.push_back({slot, vx, vy, a.x, a.y, 0});
        }
        ++h.waves;
        return true;
    }

    // One more pass: the calls of the pass before that this list reveals (its fragments,
    // its idle call, its wave), then those of this pass (hyperspace, the saucer).
    bool advance(const Screen& now) {
        ++passes_;
        // The slots as the list before showed them; hits turn intact ones into explosions,
        // fragments take the highest free slots, finished explosions are freed.
        std::vector<int> shown;  // slots of the list before, in its order
        for (int i = SLOTS - 1; i >= 0; --i) {
            if (slots_[i].used) {
                shown.push_back(i);
            }
        }
        bool ends[SLOTS] = {false};
        int ending = 0;
        for (int i = 0; i < SLOTS; ++i) {
            if (slots_[i].used && slots_[i].exploding) {
                const int c = slots_[i].counter + ((256 - slots_[i].counter) >> 4) + 1;
                ends[i] = c > 0xFF;
                ending += ends[i] ? 1 : 0;
            }
        }
        const int kept = static_cast<int>(shown.size()) - ending;
        const int added = static_cast<int>(now.asteroids.size()) - kept;
        if (added < 0) {
            return fail("fewer asteroids than slots in use");
        }
        const bool wave = shown.empty() && added > 0;
        std::vector<int> fresh;  // the new slots, highest first
        for (int i = SLOTS - 1; i >= 0 && static_cast<int>(fresh.size()) < added; --i) {
            if (!slots_[i].used) {
                fresh.push_back(i);
            }
        }
        Slot next[SLOTS];
        for (int i = 0; i < SLOTS; ++i) {
            next[i] = slots_[i];
            if (ends[i]) {
                next[i] = Slot();
            }
        }
        for (const int i : fresh) {
            next[i].used = true;
        }
        std::vector<int> order;
        for (int i = SLOTS - 1; i >= 0; --i) {
            if (next[i].used) {
                order.push_back(i);
            }
        }
        if (order.size() != now.asteroids.size()) {
            return fail("the slots do not line up");
        }
        const Item* at[SLOTS] = {nullptr};
        for (std::size_t k = 0; k < order.size(); ++k) {
            at[order[k]] = &now.asteroids[k];
        }
        std::vector<int> parents;  // hit in the pass before, in slot order
        for (int i = 0; i < SLOTS; ++i) {
            Slot& s = next[i];
            if (!s.used) {
                continue;
            }
            const bool isNew = std::find(fresh.begin(), fresh.end(), i) != fresh.end();
            if (isNew) {
                if (at[i]->kind != Item::ASTEROID) {
                    return fail("a new slot shows an explosion");
                }
                s.exploding = false;
                s.size = at[i]->size;
            } else if (s.exploding) {
                s.counter += ((256 - s.counter) >> 4) + 1;
            } else if (at[i]->kind == Item::EXPLOSION) {
                s.exploding = true;
                s.counter = EXPLOSION_START + ((256 - EXPLOSION_START) >> 4) + 1;
                parents.push_back(i);
            }
        }
        // Each fragment belongs to the nearest parent one size up; parents split in the
        // order of their first fragment.
        struct Split {
            int parent;
            std::vector<int> fragments;
        };
        std::vector<Split> splits;
        if (!wave) {
            for (const int f : fresh) {
                int best = -1;
                int bestDistance = 1 << 30;
                for (const int p : parents) {
                    if (slots_[p].size != 2 * next[f].size) {
                        continue;
                    }
                    const int d =
                        std::abs(wrapped(at[f]->x - last_.asteroids[index(shown, p)].x, SCREEN_X)) +
                        std::abs(wrapped(at[f]->y - last_.asteroids[index(shown, p)].y, SCREEN_Y));
                    if (d < bestDistance) {
                        bestDistance = d;
                        best = p;
                    }
                }
                if (best < 0 || bestDistance > 24) {
                    return fail("a fragment without a parent");
                }
                auto it = std::find_if(splits.begin(), splits.end(),
                                       [&](const Split& s) { return s.parent == best; });
                if (it == splits.end()) {
                    splits.push_back({best, {f}});
                } else if (it->fragments.size() < 2) {
                    it->fragments.push_back(f);
                } else {
                    return fail("three fragments of one parent");
                }
            }
        }
        const bool hyperspace = last_.ship && !now.ship && !now.debris;
        // The saucer at this pass's step: intact in the list before and not hit since.
        const bool saucerThere = last_.saucer && !now.saucerExploding;
        const bool entered = now.saucer && !last_.saucer && !last_.saucerExploding;
        const bool shipAlive = last_.ship && now.ship;

        std::vector<Hypothesis> survivors;
        for (const Hypothesis& old : guesses_) {
            std::vector<Hypothesis> branches;
            Hypothesis h = old;
            if (!checkTracks(h, now, next, at)) {
                continue;
            }
            // The pass before: fragments, the idle call, the wave.
            bool ok = true;
            for (const Split& s : splits) {
                for (const int f : s.fragments) {
                    const int shape = (h.g.next() >> 3) & 3;
                    int vx = 0, vy = 0;
                    velocity(h.g, h.vx[s.parent], h.vy[s.parent], vx, vy);
                    ok = ok && shape == at[f]->shape;
                    h.vx[f] = vx;
                    h.vy[f] = vy;
                    h.tracks.push_back({f, vx, vy, at[f]->x, at[f]->y, 0});
                    ++h.fragments;
                }
            }
            for (const int p : parents) {
                h.vx[p] = h.vy[p] = 0;
            }
            h.g.next();
            if (ok && wave) {
                ok = buildWave(h, now, added);
            }
            if (!ok) {
                continue;
            }
            // This pass: hyperspace, then the saucer in its steps.
            if (hyperspace) {
                h.g.skip(6);
            }
            if (entered) {
                // The first saucer shows the step: the counter is 0 mod 4 now; which
                // multiple of 4 it is shows later, in the steering, which comes at 0 and
                // at 128 alike.
                if (h.counter < 0) {
                    for (int c = 0; c < 128; c += 4) {
                        Hypothesis b = h;
                        b.counter = c;
                        branches.push_back(b);
                    }
                } else if ((h.counter & 3) == 0) {
                    branches.push_back(h);
                }
            } else {
                branches.push_back(h);
            }
            for (Hypothesis& b : branches) {
                if (saucerStep(b, now, saucerThere, entered, shipAlive)) {
                    if (b.counter >= 0) {
                        b.counter = (b.counter + 1) & 127;
                    }
                    survivors.push_back(b);
                }
            }
        }
        guesses_ = survivors;
        for (int i = 0; i < SLOTS; ++i) {
            slots_[i] = next[i];
        }
        if (entered) {
            ++saucers_;
        }
        return true;
    }

    static int index(const std::vector<int>& shown, int slot) {
        return static_cast<int>(std::find(shown.begin(), shown.end(), slot) - shown.begin());
    }

    bool checkTracks(Hypothesis& h, const Screen&, const Slot* next, const Item* const* at) {
        std::vector<Track> kept;
        for (Track t : h.tracks) {
            const Item* item = at[t.slot];
            if (!next[t.slot].used || item == nullptr || item->kind != Item::ASTEROID ||
                next[t.slot].exploding) {
                h.proven += t.frames >= PROVEN_FRAMES ? 1 : 0;
                continue;
            }
            ++t.frames;
            if (!fits(t, item->x, item->y)) {
                return false;
            }
            if (t.frames >= TRACKED_FRAMES) {
                ++h.proven;
                continue;
            }
            kept.push_back(t);
        }
        h.tracks = kept;
        return true;
    }

    // The saucer's calls in this pass: its entry (height, then the size from the fourth on),
    // or steering at counter 0 and 128 and a shot when its countdown runs out.
    bool saucerStep(Hypothesis& h, const Screen& now, bool there, bool entered, bool shipAlive) {
        const bool step = h.counter >= 0 && (h.counter & 3) == 0;
        if (entered) {
            if (!step) {
                return false;
            }
            const int height = h.g.next();
            const bool left = (h.g.state & 0x4000) != 0;
            const int reload = std::max(146 - 6 * (saucers_ + 1), 32);
            bool small = false;
            if (reload < 128) {
                small = h.g.next() > reload / 2;
            }
            const Item& s = now.saucerItem;
            if ((s.y >> 5) != row(height >> 3) || (s.size == SMALL) != small ||
                s.x != (left ? 2 : 1021)) {
                return false;
            }
            h.saucerVy = 0;
            h.fireSteps = small ? 1 : 18;
            return true;
        }
        if (!there) {
            return true;
        }
        if (step && (h.counter & 127) == 0) {
            const int v = h.g.next() & 3;
            h.saucerVy = v == 0 ? -16 : v == 3 ? 16 : 0;
        }
        // The saucer moves 2 screen units a frame up or down, or not at all.
        if (now.saucer && last_.saucer &&
            wrapped(now.saucerItem.y - last_.saucerItem.y, SCREEN_Y) != h.saucerVy / 8) {
            return false;
        }
        if (step && shipAlive && --h.fireSteps <= 0) {
            h.fireSteps = 10;
            h.g.next();
        }
        return true;
    }

    bool fail(const char* why) {
        std::string text;
        for (const Screen* sc : {&last_, &seen_}) {
            text += sc == &last_ ? "\nbefore:" : "\nnow:";
            text += sc->saucer ? " saucer" : "";
            text += sc->saucerExploding ? " saucer-explosion" : "";
            text += sc->ship ? " ship" : "";
            text += sc->debris ? " debris" : "";
            for (const Item& a : sc->asteroids) {
                text += " " + std::to_string(a.kind == Item::EXPLOSION ? -1 : a.size) + "@" +
                        std::to_string(a.x) + "," + std::to_string(a.y);
            }
        }
        ADD_FAILURE() << "pass " << passes_ << ": " << why << text;
        guesses_.clear();
        return false;
    }

    std::vector<Hypothesis> guesses_;
    Slot slots_[SLOTS];
    Screen last_;
    Screen seen_;
    int saucers_ = 0;
    int passes_ = 0;
    bool started_ = false;
    bool emptySeen_ = false;
};

// felsbot against a lockstep host over the exchange in memory; the watcher is handed each
// frame datagram from the first one after the start key and nothing else.
struct Watched {
    int passes = 0;
    std::size_t guesses = 0;
    unsigned firstState = 0;
    unsigned trueFirstState = 0;
    int waves = 0, fragments = 0, proven = 0;
};

Watched watchGame(std::uint64_t seed, int frames) {
    host::HostOptions options;
    options.lockstep = true;
    options.seed = seed;
    options.games = 1;
    std::vector<FramePacket> inbox;
    host::HostExchange exchange(
        options, nullptr,
        [&](const FramePacket& p, std::uint32_t, std::uint16_t) { inbox.push_back(p); });
    Connection connection("127.0.0.1");
    Game decoder(connection, nullptr);
    GameStatus status;
    ExamplePlayer player;
    KeysPacket keys;
    keys.clear();
    keys.start(true);
    auto send = [&] {
        host::Datagram d;
        std::memcpy(d.bytes, &keys, sizeof keys);
        d.length = sizeof keys;
        d.fromAddress = 0x0100007F;
        d.fromPort = 40000;
        exchange.receive(d, 0);
    };
    send();
    const host::HostGame& game = exchange.game();
    Watcher watcher;
    bool prepared = false;
    int frame = 0;
    for (int turn = 0; turn < frames + 200 && game.phase != host::Phase::ENDING; ++turn) {
        const FramePacket packet = inbox.back();
        if (game.phase == host::Phase::PLAY && game.record.frames > 1) {
            EXPECT_LT(game.displayScore(), 30000) << "the watcher counts on large scores";
            if (!watcher.see(packet)) {
                break;
            }
            if (watcher.started() && watcher.passes() >= frames) {
                break;
            }
        }
        decoder.InterpretScreen(packet, status);
        status.frameno = ++frame;
        updateMotion(status, 0);
        keys.clear();
        if (status.state == GameStatus::STATE_STANDBY) {
            keys.start(true);
        } else if (status.state == GameStatus::STATE_PLAYING) {
            if (!prepared) {
                player.Prepare(status);
                prepared = true;
            }
            player.MakeTurn(status, keys);
        }
        keys.ping = packet.ping;
        send();
    }
    Watched run;
    run.passes = watcher.passes();
    run.guesses = watcher.guesses().size();
    rules::Generator first;
    first.state = static_cast<std::uint16_t>(game.record.seed);
    for (int i = 0; i < 128; ++i) {
        first.next();  // the start delay's idle calls
    }
    run.trueFirstState = first.state & 0x7FFF;
    for (const Hypothesis& g : watcher.guesses()) {
        EXPECT_EQ(g.firstState, watcher.guesses().front().firstState);
    }
    if (!watcher.guesses().empty()) {
        const Hypothesis& h = watcher.guesses().front();
        run.firstState = h.firstState;
        run.waves = h.waves;
        run.fragments = h.fragments;
        run.proven = h.proven;
    }
    return run;
}

TEST(HostWatcher, PredictsEveryWaveAndFragmentFromTheScreenAlone) {
    for (const std::uint64_t seed : {1, 2, 5, 9}) {
        const Watched run = watchGame(seed, 3000);
        EXPECT_EQ(run.passes, 3000) << "seed " << seed;
        // Until a saucer steers, the frame counter's phase may stay open: then a few guesses
        // at it remain, all on the generator's true state.
        ASSERT_GE(run.guesses, 1u) << "seed " << seed;
        EXPECT_LE(run.guesses, 32u) << "seed " << seed;
        EXPECT_EQ(run.firstState, run.trueFirstState) << "seed " << seed;
        EXPECT_GE(run.waves, 2) << "seed " << seed;
        EXPECT_GE(run.fragments, 40) << "seed " << seed;
        EXPECT_GE(run.proven, 40) << "seed " << seed;
        std::printf(
            "seed %llu: %d waves, %d fragments, %d velocities held %d frames or more, %zu "
            "guess(es) left\n",
            static_cast<unsigned long long>(seed), run.waves, run.fragments, run.proven,
            PROVEN_FRAMES, run.guesses);
    }
}

}  // namespace
