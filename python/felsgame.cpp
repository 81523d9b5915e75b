// The lockstep host on a clock of its own, a game from its start key, and the reading of a
// frame's objects.
#include "felsgame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "displaylist.h"
#include "rules/constants.h"

namespace fels {

namespace {

// The decoder's caps (konstanten.h, gamestatus.h): what it drops beyond them, so do we.
const int MAX_ASTEROIDS = 100;
const int MAX_SHOTS = 16;
const int MAX_EXPLOSIONS = 32;

// The ship is the only thing drawn with this pair of long vectors; a shot is a dot.
const int SHIP_OPCODE = 6;
const int SHIP_BRIGHTNESS = 12;
const int SHOT_BRIGHTNESS = 15;

const char SIGNATURE[] = "plovix";
const int SIGNATURE_LENGTH = 6;
const std::uint8_t KEYS_RELEASED = 0x40;  // bit 6 of a key datagram's keys is always set
const std::uint8_t KEY_BITS = 0x3F;

// Where the player's datagrams come from; the exchange only answers to it.
const std::uint32_t PLAYER_ADDRESS = 0x0100007F;  // 127.0.0.1 in network byte order
const std::uint16_t PLAYER_PORT = 1980;

}  // namespace

void readObjects(const FramePacket& packet, std::vector<ScreenObject>& objects) {
    objects.clear();
    if (!vg::isDisplayList(packet)) {
        return;
    }
    // Beam position and scale of the last positioning; the decoder takes anything drawn
    // before the first one as drawn at (0, 0) with scale 0.
    int x = 0;
    int y = 0;
    int scale = 0;
    int asteroids = 0;
    int shots = 0;
    int explosions = 0;
    int saucer = -1;  // its row: a second saucer moves it, as it overwrites the decoder's
    int shipMatches = 0;
    int savedDx = 0;
    int savedDy = 0;
    auto add = [&](Kind kind, int shape) -> ScreenObject& {
        ScreenObject o;
        o.kind = kind;
        o.x = static_cast<std::int16_t>(x);
        o.y = static_cast<std::int16_t>(y);
        o.scale = static_cast<std::int8_t>(scale);
        o.shape = static_cast<std::int8_t>(shape);
        objects.push_back(o);
        return objects.back();
    };
    int p = vg::FIRST_INSTRUCTION_BYTE;
    while (p <= vg::LAST_INSTRUCTION_BYTE) {
        const std::uint16_t w = vg::packetWord(packet, p);
        const int opcode = vg::opcodeOf(w);
        if (opcode == vg::HALT || opcode == vg::RTSL || opcode == vg::JMPL) {
            break;
        }
        if (opcode <= vg::MAX_VCTR) {
            const std::uint16_t second = vg::packetWord(packet, p + 2);
            const int dy = vg::longComponent(w);
            const int dx = vg::longComponent(second);
            const int brightness = vg::highNibble(second);
            if (dx == 0 && dy == 0 && brightness == SHOT_BRIGHTNESS && shots < MAX_SHOTS) {
                ++shots;
                ScreenObject& shot = add(SHOT, 0);
                shot.scale = 0;
            }
            const bool shipVector =
                opcode == SHIP_OPCODE && brightness == SHIP_BRIGHTNESS && dx != 0 && dy != 0;
            if (!shipVector) {
                if (shipMatches == 1) {
                    shipMatches = 0;
                }
            } else if (shipMatches == 0) {
                savedDx = dx;
                savedDy = dy;
                shipMatches = 1;
            } else if (shipMatches == 1) {
                ScreenObject& ship = add(SHIP, 0);
                ship.scale = 0;
                ship.dx = static_cast<std::int16_t>(savedDx - dx);
                ship.dy = static_cast<std::int16_t>(savedDy - dy);
                shipMatches = 2;
            }
        } else if (opcode == vg::LABS) {
            const std::uint16_t second = vg::packetWord(packet, p + 2);
            y = w & vg::MAGNITUDE_MASK;
            x = second & vg::MAGNITUDE_MASK;
            scale = vg::highNibble(second);
        } else if (opcode == vg::JSRL) {
            const vrom::Picture& picture = vrom::pictureAt(w & vg::ADDRESS_MASK);
            if (picture.kind == vrom::Picture::ASTEROID && asteroids < MAX_ASTEROIDS) {
                ++asteroids;
                add(ASTEROID, picture.value);
            } else if (picture.kind == vrom::Picture::EXPLOSION && explosions < MAX_EXPLOSIONS) {
                ++explosions;
                add(EXPLOSION, picture.value);
            } else if (picture.kind == vrom::Picture::SAUCER) {
                if (saucer >= 0) {
                    objects.erase(objects.begin() + saucer);
                }
                saucer = static_cast<int>(objects.size());
                add(SAUCER, 0);
            }
        }
        p += vg::instructionBytes(opcode);
    }
}

Host::Host(const host::HostOptions& options) : options_(options) {
    options_.lockstep = true;
    options_.quiet = true;
    exchange_ = std::make_unique<host::HostExchange>(
        options_, nullptr, [this](const FramePacket& packet, std::uint32_t, std::uint16_t) {
            sent_.push_back(packet);
        });
}

bool Host::exchange(const std::uint8_t* bytes, std::size_t length, FramePacket& answer) {
    host::Datagram d;
    // As the socket does: a longer datagram is cut, its length kept.
    std::memcpy(d.bytes, bytes, std::min(length, sizeof d.bytes));
    d.length = static_cast<long>(std::min<std::size_t>(length, std::numeric_limits<long>::max()));
    d.fromAddress = PLAYER_ADDRESS;
    d.fromPort = PLAYER_PORT;
    sent_.clear();
    exchange_->receive(d, now_);
    if (sent_.empty()) {
        return false;
    }
    answer = sent_.back();
    sent_.clear();
    return true;
}

std::vector<FramePacket> Host::wait(double seconds) {
    if (!(seconds >= 0) || std::isinf(seconds)) {
        throw std::invalid_argument("a wait of 0 seconds or more, and finite");
    }
    const double until = now_ + seconds;
    sent_.clear();
    for (double due = exchange_->nextFrameAt(); due <= until; due = exchange_->nextFrameAt()) {
        now_ = due;
        exchange_->tick(now_);
    }
    now_ = until;
    std::vector<FramePacket> sent;
    sent.swap(sent_);
    return sent;
}

Game::Game(const host::HostOptions& options) : options_(options) {
    options_.lockstep = true;
}

void Game::reset(std::uint64_t seed) {
    options_.seed = seed;
    host_ = std::make_unique<Host>(options_);
    ping_ = 0;
    // On the attract screen a key datagram moves the game by its passes; a start key in it
    // starts the game in the first of them, and the answer shows the game begun.
    step(rules::keys::START);
}

void Game::step(std::uint8_t keys) {
    if (host_ == nullptr) {
        throw std::logic_error("no game yet: call reset() first");
    }
    if (over()) {
        throw std::logic_error("the game is over: reset() starts another");
    }
    std::uint8_t datagram[KEYS_PACKET_SIZE];
    std::memcpy(datagram, SIGNATURE, SIGNATURE_LENGTH);
    datagram[SIGNATURE_LENGTH] = static_cast<std::uint8_t>(KEYS_RELEASED | (keys & KEY_BITS));
    datagram[SIGNATURE_LENGTH + 1] = ping_++;
    if (!host_->exchange(datagram, sizeof datagram, frame_)) {
        throw std::logic_error("the host did not answer a key datagram");
    }
}

bool Game::over() const {
    return host_ != nullptr && !host_->game().history.empty();
}

const host::GameRecord& Game::record() const {
    if (host_ == nullptr) {
        throw std::logic_error("no game yet: call reset() first");
    }
    const host::HostGame& game = host_->game();
    return game.history.empty() ? game.record : game.history.front();
}

std::uint64_t Game::score() const {
    return record().score;
}

int Game::ships() const {
    return host_ == nullptr ? 0 : host_->game().state.ships;
}

int Game::frames() const {
    return record().frames;
}

}  // namespace fels
