// The game for other programs in this process, without sockets or clocks: the lockstep host
// answering key datagrams as felshost does at its UDP port, a game played from its start key
// one frame a call, and the objects of a frame datagram as felsbot's decoder reads them.
// Plain C++, so the Python module is a thin layer over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "connection.h"
#include "hostexchange.h"
#include "hostoptions.h"

namespace fels {

enum Kind : std::uint8_t { NONE = 0, ASTEROID = 1, SAUCER = 2, SHIP = 3, SHOT = 4, EXPLOSION = 5 };

// One object drawn in a frame, in screen units (x 0-1023, y 128-895 on the playfield).
struct ScreenObject {
    std::uint8_t kind = NONE;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int8_t scale = 0;  // the drawing's global scale: asteroids 0, 15, 14; saucer 15, 14
    std::int8_t shape = 0;  // asteroid picture 1-4, explosion pattern 0-3
    std::int16_t dx = 0;    // the ship: the direction its nose points, as drawn
    std::int16_t dy = 0;
};

// The objects of a frame datagram in display-list order, by the decoder's rules: what it
// takes for a shot, an asteroid, the saucer (the last one drawn), the ship (the first pair of
// its vectors) and an explosion, with its caps on each kind.
void readObjects(const FramePacket& packet, std::vector<ScreenObject>& objects);

// felshost --lockstep without the socket: the same exchange on a clock of its own that only
// wait() moves, so the answers depend on nothing but the datagrams.
class Host {
public:
    // The host's options; lockstep is set, the address and port are not used.
    explicit Host(const host::HostOptions& options);
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // A datagram from the player; true with the frame datagram that answers it, false when
    // felshost would answer nothing (not a key datagram).
    bool exchange(const std::uint8_t* bytes, std::size_t length, FramePacket& answer);
    // The frame datagrams felshost sends while the player stays silent that long: repeats
    // of the newest one, every half second, during the initials entry only.
    std::vector<FramePacket> wait(double seconds);

    const host::HostGame& game() const { return exchange_->game(); }
    const host::HostOptions& options() const { return options_; }

private:
    host::HostOptions options_;  // the exchange keeps a reference to it
    std::vector<FramePacket> sent_;
    std::unique_ptr<host::HostExchange> exchange_;
    double now_ = 0;
};

// One game from its start key: the host's game as a player sees it, one key datagram a step.
class Game {
public:
    // frames: the time limit of a game (0: none); the other options as felshost's.
    explicit Game(const host::HostOptions& options);

    // A host just started with the seed; the first datagram presses start, and its answer
    // is the first frame of the game.
    void reset(std::uint64_t seed);
    // One key datagram with these key bits (0-63); throws std::logic_error once the game is
    // over or before the first reset().
    void step(std::uint8_t keys);

    bool started() const { return host_ != nullptr; }
    const FramePacket& frame() const { return frame_; }
    // The game's record closed: its last ship's explosion is over, or the time limit's.
    bool over() const;
    std::uint64_t score() const;
    int ships() const;
    int frames() const;  // frames from the start key on
    const host::GameRecord& record() const;
    std::uint64_t seed() const { return options_.seed; }
    const host::HostOptions& options() const { return options_; }

private:
    host::HostOptions options_;
    std::unique_ptr<Host> host_;
    FramePacket frame_;
    std::uint8_t ping_ = 0;
};

}  // namespace fels
