// The frame dump's readings: the instruction listing of a display list, and the decoded
// frame (the bot's own decoder and trackers) as text or one JSON object per line.
#include "framedump.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "displaylist.h"
#include "gameobject.h"

namespace dump {

namespace {

// Turns frame packets into readable text in two independent ways. The listing walks the raw
// display list and names each instruction without any state. The decoded views depend on a
// Decoder, which must be given the frames in order: it works out how many were lost, lets the
// game's interpreter fill a status, updates the motion of the tracked objects and starts afresh
// when a new game follows an ended one. The text and JSON writers then only read that status, so
// they have to run after the decode of the same packet.
const int WORD_BYTES = 2;
// In radians, to turn an angle into a count of view steps.
const float FULL_TURN = 6.28318530718f;

// The attribute lets the compiler check the arguments against the format string, as it does for
// printf.
std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
// Cuts a result longer than 511 characters, so longer output is put together from several calls.
// The text is returned as a string of its own, not as a pointer into the buffer.
std::string format(const char* f, ...) {
    char buffer[512];
    va_list args;
    va_start(args, f);
    std::vsnprintf(buffer, sizeof buffer, f, args);
    va_end(args);
    return buffer;
}

std::string pictureName(std::uint16_t target) {
    if (target == vrom::COPYRIGHT) {
        return "copyright line";
    }
    const vrom::Picture& p = vrom::pictureAt(target);
    switch (p.kind) {
        case vrom::Picture::EXPLOSION:
            return format("explosion pattern %d", p.value);
        case vrom::Picture::ASTEROID:
            return format("asteroid shape %d", p.value);
        case vrom::Picture::SAUCER:
            return "saucer";
        case vrom::Picture::SHIP_ICON:
            return "reserve ship icon";
        case vrom::Picture::LETTER:
            // The letter O and the digit 0 share one picture, so the address alone cannot tell
            // them apart and both are named.
            return p.letter == 'O' ? "letter O / digit 0" : format("letter %c", p.letter);
        case vrom::Picture::BLANK:
            return "blank";
        case vrom::Picture::DIGIT:
            return format("digit %d", p.value);
        case vrom::Picture::OTHER:
            break;
    }
    return "no known picture";
}

// The drawn direction in 64ths of a turn, 0 to 63, as the bot's heading model counts it.
int viewStep(const Vector2& view) {
    // A quarter turn of phase gives 16 steps, and a negative quarter gives -16, which the last
    // line turns into 48.
    const float steps = view.phase() * static_cast<float>(VIEWSTEP_COUNT) / FULL_TURN;
    if (!std::isfinite(steps)) {
        return 0;
    }
    // The remainder follows the rounding, so that 63.6 steps, rounded to 64, become 0 and not a
    // step outside the range. In C++ the remainder of a negative number is negative or 0, hence
    // the correction below.
    int s = static_cast<int>(std::lround(steps)) % VIEWSTEP_COUNT;
    return s < 0 ? s + VIEWSTEP_COUNT : s;
}

// A JSON number; non-finite values (a motion estimate gone wrong) are null.
std::string number(float v) {
    // Tested first because printf would write "nan" or "inf", which the trimming below is not made
    // for.
    if (!std::isfinite(v)) {
        return "null";
    }
    std::string text = format("%.3f", static_cast<double>(v));
    // Trim "12.500" to "12.5" and "3.000" to "3".
    text.erase(text.find_last_not_of('0') + 1);
    // The three decimals guarantee a point, so the trimming of zeros stops there at the latest:
    // "100.000" becomes "100." and then "100", with its own zeros kept.
    if (text.back() == '.') {
        text.pop_back();
    }
    // A small negative value such as -0.0004 prints as "-0.000" and is trimmed to "-0".
    return text == "-0" ? "0" : text;
}

// The same number for JSON: rounded to 3 places, whole numbers as integers, non-finite
// values as null.
nlohmann::ordered_json jsonNumber(float v) {
    if (!std::isfinite(v)) {
        return nullptr;
    }
    // Rounds by way of thousandths: 12.3456 becomes 12346 and then 12.346.
    const double rounded = std::round(static_cast<double>(v) * 1000) / 1000;
    // The bound keeps the value well inside the range of long long before the cast. Going through
    // an integer also turns -0.0 into 0.
    if (rounded == std::floor(rounded) && std::fabs(rounded) < 1e15) {
        return static_cast<long long>(rounded);
    }
    return rounded;
}

// Lists what the trackers carry from frame to frame, with age and velocity, as opposed to the
// sightings read off the current frame.
std::string trackedText(const char* what, const ObjectManager& manager) {
    std::string out = format("  tracked %s: %u\n", what, manager.count());
    for (unsigned int i = 0; i < manager.count(); ++i) {
        const GameObject& o = *manager[i];
        out += format("    tag %d age %d at (%s, %s) v (%s, %s)\n", o.tag, o.age,
                      number(o.position.x).c_str(), number(o.position.y).c_str(),
                      number(o.velocity.x).c_str(), number(o.velocity.y).c_str());
    }
    return out;
}

// Limits a count to the size of its array, so that the loops over the status cannot run past the
// end: a count of 12 for 10 places gives 10.
std::uint32_t used(std::uint32_t count, std::uint32_t capacity) {
    return count < capacity ? count : capacity;
}

}  // namespace

// w1 counts only for instructions of two words; for the others the caller passes 0. Opcodes up to
// MAX_VCTR are long vectors, with the opcode itself as the scale, and what the switch does not
// name is a short vector.
std::string describeInstruction(std::uint16_t w0, std::uint16_t w1) {
    const int op = vg::opcodeOf(w0);
    if (op <= vg::MAX_VCTR) {
        // The vertical part is in the first word, the horizontal part and the brightness in the
        // second.
        return format("VCTR scale=%d dx=%d dy=%d z=%d", op, vg::longComponent(w1),
                      vg::longComponent(w0), vg::highNibble(w1));
    }
    switch (op) {
        case vg::LABS:
            return format("LABS x=%d y=%d scale=%d", w1 & vg::MAGNITUDE_MASK,
                          w0 & vg::MAGNITUDE_MASK, vg::highNibble(w1));
        case vg::HALT:
            return "HALT";
        case vg::JSRL: {
            // Masks off the opcode bits, which leaves the address that pictureName looks up.
            const std::uint16_t target = w0 & vg::ADDRESS_MASK;
            return format("JSRL 0x%03x", target) + "  ; " + pictureName(target);
        }
        case vg::RTSL:
            return "RTSL";
        case vg::JMPL:
            return format("JMPL 0x%03x", w0 & vg::ADDRESS_MASK);
        default: {
            // A short vector packs both components, the scale and the brightness into its one
            // word.
            const vg::ShortVector v = vg::shortVectorOf(w0);
            return format("SVEC ss=%d dx=%d dy=%d z=%d", v.scale, v.dx, v.dy, v.brightness);
        }
    }
}

// Lists the instructions in the order they are stored. Calls and jumps are printed but not
// followed.
std::string listFrame(const FramePacket& packet) {
    // The packet's first word stands ahead of the list proper, so it gets its line here and the
    // loop starts behind it.
    const std::uint16_t jump = vg::packetWord(packet, 0);
    std::string out = format("000  %04x       %s\n", jump, describeInstruction(jump, 0).c_str());
    // The position counts bytes and has no fixed step, since an instruction is one or two words
    // long.
    for (int p = vg::FIRST_INSTRUCTION_BYTE; p <= vg::LAST_INSTRUCTION_BYTE;) {
        const std::uint16_t w0 = vg::packetWord(packet, p);
        const int op = vg::opcodeOf(w0);
        const int bytes = vg::instructionBytes(op);
        // Reads a second word only where the instruction has one; otherwise it would be the start
        // of the next instruction.
        const std::uint16_t w1 = bytes > WORD_BYTES ? vg::packetWord(packet, p + WORD_BYTES) : 0;
        // Both forms are nine characters wide, so the descriptions line up in one column.
        const std::string words =
            bytes > WORD_BYTES ? format("%04x %04x", w0, w1) : format("%04x     ", w0);
        // Addresses are shown in words: byte position 2 is printed as 001.
        out += format("%03x  %s  %s\n", p / WORD_BYTES, words.c_str(),
                      describeInstruction(w0, w1).c_str());
        // HALT ends the list, and what follows in the packet is not part of the picture. Without a
        // HALT the loop ends at the last instruction position.
        if (op == vg::HALT) {
            break;
        }
        p += bytes;
    }
    return out;
}

// The connection is built in the initialiser list because startGame() hands it to the new Game.
Decoder::Decoder() : connection_("127.0.0.1") {
    startGame();
}

// Replaces the game and its status, but leaves first_ and expected_ alone, so the tracking of
// frame numbers carries on from one game to the next.
void Decoder::startGame() {
    gameEnded_ = false;
    game_.reset(new Game(connection_, nullptr));
    status_.reset(new GameStatus());
    initialize_winkelbyte();
}

// Needs lost_ to be set already: the motion update has to know how many frames lie between this
// sighting and the one before.
void Decoder::decodeOnce(const FramePacket& packet) {
    game_->InterpretScreen(packet, *status_);
    updateMotion(*status_, lost_);
}

// Takes each frame once and in order, because the loss count, the trackers and the detection of a
// new game all build on the previous call.
void Decoder::decode(const FramePacket& packet) {
    lost_ = 0;
    if (first_) {
        // There is no earlier frame to compare with, so the count starts at the packet's number
        // and nothing is taken as lost.
        status_->frameno = packet.frameNumber;
        first_ = false;
    } else {
        // Frame numbers have 8 bits and wrap. After 254 the next should be 255; if 1 arrives, the
        // difference is 2 modulo 256, so 255 and 0 were lost and frameno goes up by 3. The casts
        // cut the int arithmetic back to 8 bits.
        const std::uint8_t expected = static_cast<std::uint8_t>(expected_ + 1);
        lost_ = static_cast<std::uint8_t>(packet.frameNumber - expected);
        status_->frameno = static_cast<std::int32_t>(static_cast<std::uint32_t>(status_->frameno) +
                                                     1 + static_cast<std::uint32_t>(lost_));
    }
    // Despite its name this holds the number just seen; the next call adds 1 to it.
    expected_ = packet.frameNumber;
    decodeOnce(packet);
    const GameStatus::State now = status_->state;
    // The first frame of a new game has just been decoded into the old game's state. So the state
    // is replaced and the same packet decoded again, with the frame count restarted and no loss,
    // so that no old objects or scores remain.
    if (gameEnded_ && (now == GameStatus::STATE_STANDBY || now == GameStatus::STATE_PLAYING)) {
        startGame();
        status_->frameno = packet.frameNumber;
        lost_ = 0;
        decodeOnce(packet);
    }
    // An unknown screen keeps the flag as it was. In the sequence game over, unknown, playing, the
    // restart therefore still happens at the playing frame.
    gameEnded_ = now == GameStatus::STATE_GAMEOVER || now == GameStatus::STATE_HIGHSCORE ||
                 (gameEnded_ && now == GameStatus::STATE_UNKNOWN);
}

// Puts the sightings of this frame first and the trackers' objects last, so that the two can be
// compared. Events and a saucer get a line only when there are some, while a missing ship is
// stated.
std::string describeText(long index, const FramePacket& packet, const GameStatus& s) {
    std::string out = format("frame %ld (frame number %u, frameno %d): %s", index,
                             packet.frameNumber, s.frameno, ToString(s.state));
    if (s.events != 0) {
        out += std::string(", events: ") + ToString(static_cast<GameStatus::Event>(s.events));
    }
    out += format("\n  score %u, lives %u, waves %u\n", s.score, s.lives, s.waveCount);
    if (s.ship.present) {
        out += format("  ship at (%s, %s), view (%s, %s), view step %d\n",
                      number(s.ship.sighting.x).c_str(), number(s.ship.sighting.y).c_str(),
                      number(s.ship.view.x).c_str(), number(s.ship.view.y).c_str(),
                      viewStep(s.ship.view));
    } else {
        out += "  ship: none\n";
    }
    if (s.saucer.IsPresent()) {
        out += format("  saucer size %d at (%s, %s)\n", s.saucer.size,
                      number(s.saucer.sighting.x).c_str(), number(s.saucer.sighting.y).c_str());
    }
    // The printed number is the limited one, so it matches the lines that follow it.
    const std::uint32_t asteroids = used(s.asteroidCount, MAX_ASTEROIDS);
    out += format("  asteroids: %u\n", asteroids);
    for (std::uint32_t i = 0; i < asteroids; ++i) {
        const Asteroid& a = s.asteroids[i];
        out += format("    (%s, %s) shape %d scale %d\n", number(a.sighting.x).c_str(),
                      number(a.sighting.y).c_str(), a.shape, a.scale);
    }
    const std::uint32_t shots = used(s.shotCount, MAX_SHOTS);
    out += format("  shots: %u\n", shots);
    for (std::uint32_t i = 0; i < shots; ++i) {
        out += format("    (%s, %s)\n", number(s.shots[i].sighting.x).c_str(),
                      number(s.shots[i].sighting.y).c_str());
    }
    const std::uint32_t explosions = used(s.explosionCount, MAX_EXPLOSIONS);
    out += format("  explosions: %u\n", explosions);
    for (std::uint32_t i = 0; i < explosions; ++i) {
        const Explosion& e = s.explosions[i];
        out += format("    (%s, %s) pattern %d scale %d\n", number(e.sighting.x).c_str(),
                      number(e.sighting.y).c_str(), e.pattern, e.scale);
    }
    out += trackedText("asteroids", s.asteroidManager);
    out += trackedText("shots", s.shotManager);
    return out;
}

// Returns one object on a single line with its newline. Unlike the text form it writes the same
// top-level keys for each frame, whether or not there is a ship, a saucer or an event. The ordered
// type keeps the keys in the order in which they are set here.
std::string describeJson(long index, const FramePacket& packet, const GameStatus& s) {
    using Json = nlohmann::ordered_json;
    const auto xy = [](const Vector2& p) {
        Json o;
        o["x"] = jsonNumber(p.x);
        o["y"] = jsonNumber(p.y);
        return o;
    };
    const auto tracked = [](const ObjectManager& manager) {
        Json list = Json::array();
        for (unsigned int i = 0; i < manager.count(); ++i) {
            const GameObject& o = *manager[i];
            // The library reads a braced list of pairs that begin with strings as an object, so
            // this adds one object and not a nested array.
            list.push_back({{"tag", o.tag},
                            {"age", o.age},
                            {"x", jsonNumber(o.position.x)},
                            {"y", jsonNumber(o.position.y)},
                            {"vx", jsonNumber(o.velocity.x)},
                            {"vy", jsonNumber(o.velocity.y)}});
        }
        return list;
    };
    Json j;
    j["frame"] = index;
    j["frameNumber"] = packet.frameNumber;
    j["frameno"] = s.frameno;
    j["state"] = ToString(s.state);
    j["events"] = ToString(static_cast<GameStatus::Event>(s.events));
    j["score"] = s.score;
    j["lives"] = s.lives;
    j["waveCount"] = s.waveCount;
    Json ship;
    ship["present"] = s.ship.present;
    // Merges x and y into the ship beside "present". They are written for an absent ship too, so a
    // reader has to look at "present" first.
    ship.update(xy(s.ship.sighting));
    // Two plain numbers in braces become an array, unlike the named pairs above.
    ship["view"] = {jsonNumber(s.ship.view.x), jsonNumber(s.ship.view.y)};
    ship["viewStep"] = viewStep(s.ship.view);
    j["ship"] = ship;
    Json saucer;
    // There is no "present" key here; the size is written as the status holds it.
    saucer["size"] = s.saucer.size;
    saucer.update(xy(s.saucer.sighting));
    j["saucer"] = saucer;
    Json asteroids = Json::array();
    for (std::uint32_t i = 0; i < used(s.asteroidCount, MAX_ASTEROIDS); ++i) {
        Json a = xy(s.asteroids[i].sighting);
        a["shape"] = s.asteroids[i].shape;
        a["scale"] = s.asteroids[i].scale;
        asteroids.push_back(a);
    }
    j["asteroids"] = asteroids;
    Json shots = Json::array();
    for (std::uint32_t i = 0; i < used(s.shotCount, MAX_SHOTS); ++i) {
        shots.push_back(xy(s.shots[i].sighting));
    }
    j["shots"] = shots;
    Json explosions = Json::array();
    for (std::uint32_t i = 0; i < used(s.explosionCount, MAX_EXPLOSIONS); ++i) {
        Json e = xy(s.explosions[i].sighting);
        e["pattern"] = s.explosions[i].pattern;
        e["scale"] = s.explosions[i].scale;
        explosions.push_back(e);
    }
    j["explosions"] = explosions;
    // Kept apart from the sightings above, since tracked objects have tags and velocities and
    // their number can differ from that of the sightings.
    j["tracked"] = {{"asteroids", tracked(s.asteroidManager)}, {"shots", tracked(s.shotManager)}};
    // Strings the decoder read off a frame are the game's characters; replace anything else.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace dump
