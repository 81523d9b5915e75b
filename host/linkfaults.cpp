// The fault model of the link: its options, its decisions from the fault seed, the queue of
// frame datagrams on their way, and what it counted.
#include "linkfaults.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "optionreader.h"

namespace host {

namespace {

// Each kind of decision draws from a stream of its own, so that one fault's rate does not
// move where another one falls.
enum Stream : std::uint64_t {
    // These numbers go into the top byte of the word that uniform hashes, so they must stay
    // distinct and below 256. Changing one changes which datagrams a given fault seed hits.
    STREAM_DROP = 1,
    STREAM_KEYS = 2,
    STREAM_DUPLICATE = 3,
    STREAM_REORDER = 4,
    STREAM_JITTER = 5,
};

const double MAX_PERCENT = 100;
const double MAX_MS = 10000;
const double MAX_STALL_SECONDS = 3600;
const long long MAX_BURST_PERIOD = 1000000;
const double MS = 0.001;
// Puts the stream number in bits 56 to 63, above the datagram index; the two stay apart while the
// index is below 2^56.
const int STREAM_SHIFT = 56;
// 64 - 11 leaves 53 bits, as many as a double holds exactly, so the conversion in uniform rounds
// nothing and the result stays below 1.
const int MANTISSA_SHIFT = 11;
const double MANTISSA_SCALE = 1.0 / 9007199254740992.0;  // 2^-53

// splitmix64's finaliser: every bit of the input moves about half of the output's.
std::uint64_t mix(std::uint64_t z) {
    // Without this addition an input of 0 would come out as 0, since the shifts and
    // multiplications below leave 0 as it is.
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Writes value only on success, so a refused option leaves its field as it was.
bool parseDouble(const std::string& text, double low, double high, double& value) {
    // strtod would skip a leading space and take a plus sign, and on empty text it would stop at
    // the terminator and look like a valid 0.
    if (text.empty() || text[0] == ' ' || text[0] == '+') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The bounds are negated comparisons so that NaN, which strtod reads from "nan", fails them;
    // errno catches an overflow such as "1e999".
    if (errno != 0 || *end != '\0' || !(v >= low) || !(v <= high)) {
        return false;
    }
    value = v;
    return true;
}

// "A<sep>B" split at the first separator; false when there is none.
bool splitAt(const std::string& text, char separator, std::string& a, std::string& b) {
    // Only the first separator counts: "1/2/3" gives "1" and "2/3", and the number parsers then
    // refuse the second part.
    const std::size_t at = text.find(separator);
    if (at == std::string::npos) {
        return false;
    }
    a = text.substr(0, at);
    b = text.substr(at + 1);
    return true;
}

// %g keeps six significant digits and drops trailing zeros: 5.0 becomes "5" and 12.50 becomes
// "12.5".
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

// The seed and resendMs do not count: neither one disturbs the link by itself. Both active() and
// the default resend interval hang on this, so a new kind of fault must be added here too.
bool FaultOptions::any() const {
    return drop > 0 || dropKeys > 0 || duplicate > 0 || reorder > 0 || delayMs > 0 ||
           jitterMs > 0 || burstLength > 0 || stallSeconds > 0;
}

double FaultOptions::resendSeconds() const {
    // An explicit 0 is an answer of its own (no resends), so only a negative value goes on to the
    // default. 50 ms comes out as 0.05 s.
    if (resendMs >= 0) {
        return resendMs * MS;
    }
    return any() ? DEFAULT_RESEND_MS * MS : 0;
}

// Gives the counts of a span from two readings of the same counters. The fields are unsigned, so e
// must be the earlier reading or the differences wrap around. A new counter needs its line here,
// else the difference shows it as 0.
FaultCounters FaultCounters::operator-(const FaultCounters& e) const {
    FaultCounters d;
    d.frames = frames - e.frames;
    d.dropped = dropped - e.dropped;
    d.burstDropped = burstDropped - e.burstDropped;
    d.stallDropped = stallDropped - e.stallDropped;
    d.duplicated = duplicated - e.duplicated;
    d.reordered = reordered - e.reordered;
    d.delayed = delayed - e.delayed;
    d.keys = keys - e.keys;
    d.keysDropped = keysDropped - e.keysDropped;
    d.stalls = stalls - e.stalls;
    d.resent = resent - e.resent;
    return d;
}

bool readFaultOption(OptionReader& reader, FaultOptions& o, std::string& error) {
    const std::string name = reader.name();
    // The name picks the field to fill, so the four percentages share one range check and one
    // message, as the three millisecond options do below. Both pointers null means a seed, burst,
    // stall or foreign option.
    double* percent = name == "--drop"        ? &o.drop
                      : name == "--drop-keys" ? &o.dropKeys
                      : name == "--duplicate" ? &o.duplicate
                      : name == "--reorder"   ? &o.reorder
                                              : nullptr;
    double* ms = name == "--delay"    ? &o.delayMs
                 : name == "--jitter" ? &o.jitterMs
                 : name == "--resend" ? &o.resendMs
                                      : nullptr;
    const bool known = percent != nullptr || ms != nullptr || name == "--fault-seed" ||
                       name == "--burst" || name == "--stall";
    // Leaves before takeValue, so the reader has not moved and the caller can still try the option
    // elsewhere.
    if (!known) {
        return false;
    }
    // True only says that the option belongs here. A missing value also returns true, with the
    // message in error, so the caller has to look at both.
    if (!reader.takeValue(error)) {
        return true;
    }
    const std::string& value = reader.value();
    const std::string bad = "bad value for " + name + ": '" + value + "'";
    if (percent != nullptr) {
        if (!parseDouble(value, 0, MAX_PERCENT, *percent)) {
            error = bad + " (a percentage, 0 to 100)";
        }
    } else if (ms != nullptr) {
        if (!parseDouble(value, 0, MAX_MS, *ms)) {
            error = bad + " (milliseconds, 0 to 10000)";
        }
    } else if (name == "--fault-seed") {
        long long seed = 0;
        if (!ParseWhole(value, 0, INT64_MAX, seed)) {
            error = bad;
        }
        o.seed = static_cast<std::uint64_t>(seed);
    } else if (name == "--burst") {
        std::string a;
        std::string b;
        long long length = 0;
        long long period = 0;
        // "30/600" gives length 30 and period 600. A period of at least 1 keeps the modulo in
        // LinkFaults::send defined, and a length no greater than the period keeps the subtraction
        // there from wrapping. Neither field changes unless both parts are good; a length of 0
        // means no bursts.
        if (!splitAt(value, '/', a, b) || !ParseWhole(a, 0, MAX_BURST_PERIOD, length) ||
            !ParseWhole(b, 1, MAX_BURST_PERIOD, period) || length > period) {
            error = bad + " (N/M: N frames lost of every M, N at most M)";
            return true;
        }
        o.burstLength = static_cast<int>(length);
        o.burstPeriod = static_cast<int>(period);
    } else {
        std::string a;
        std::string b;
        double seconds = 0;
        long long frame = 0;
        // --stall is the one known name left for this branch. "2.5@300" means 2.5 seconds from
        // frame 300; the INT32_MAX limit lets the frame fit the cast to int.
        if (!splitAt(value, '@', a, b) || !parseDouble(a, 0, MAX_STALL_SECONDS, seconds) ||
            !ParseWhole(b, 0, INT32_MAX, frame)) {
            error = bad + " (S@F: S seconds from frame F of each game)";
            return true;
        }
        o.stallSeconds = seconds;
        o.stallFrame = static_cast<int>(frame);
    }
    return true;
}

std::string faultUsage() {
    return "Faults of the link (frame datagrams unless said; decided from the fault seed,\n"
           "never from the game's random generator):\n"
           "  --drop P       P percent of frame datagrams lost\n"
           "  --drop-keys P  P percent of key datagrams taken as lost (in real time the\n"
           "                 game keeps the keys before them)\n"
           "  --duplicate P  P percent sent twice\n"
           "  --reorder P    P percent held back and sent after the next one\n"
           "  --delay MS     every frame datagram MS milliseconds late\n"
           "  --jitter MS    and a uniform 0 to MS milliseconds later still\n"
           "  --burst N/M    N frame datagrams in a row lost of every M\n"
           "  --stall S@F    nothing sent for S seconds from frame F of each game on\n"
           "  --fault-seed S the faults' own seed (default 1)\n"
           "  --resend MS    lockstep: the newest frame again MS ms after a datagram these\n"
           "                 faults lost, and after MS ms (at least 0.5 s) of silence from\n"
           "                 the player (default 50 with a fault above, else never; 0: never)\n";
}

std::string faultText(const FaultOptions& o) {
    if (!o.any()) {
        return "";
    }
    std::string out;
    // The separator goes in front of each part but the first, so whichever faults are set, the
    // list neither starts nor ends with a comma.
    auto add = [&](const std::string& part) { out += (out.empty() ? "" : ", ") + part; };
    if (o.drop > 0) {
        add("drop " + number(o.drop) + " %");
    }
    if (o.dropKeys > 0) {
        add("drop keys " + number(o.dropKeys) + " %");
    }
    if (o.duplicate > 0) {
        add("duplicate " + number(o.duplicate) + " %");
    }
    if (o.reorder > 0) {
        add("reorder " + number(o.reorder) + " %");
    }
    if (o.delayMs > 0) {
        add("delay " + number(o.delayMs) + " ms");
    }
    if (o.jitterMs > 0) {
        add("jitter " + number(o.jitterMs) + " ms");
    }
    if (o.burstLength > 0) {
        add("burst " + std::to_string(o.burstLength) + "/" + std::to_string(o.burstPeriod));
    }
    if (o.stallSeconds > 0) {
        add("stall " + number(o.stallSeconds) + " s at frame " + std::to_string(o.stallFrame));
    }
    // Added whenever there is a fault, since the same rates with another seed hit other datagrams.
    add("fault seed " + std::to_string(o.seed));
    return out;
}

std::string countersText(const FaultCounters& c) {
    // Eleven numbers of at most 20 digits take 220 characters, which fit here together with the
    // fixed words. The casts are needed because std::uint64_t need not be the unsigned long long
    // that %llu expects.
    char line[512];
    std::snprintf(
        line, sizeof line,
        "%llu frame datagrams: %llu dropped, %llu in bursts, %llu in %llu stall(s), "
        "%llu doubled, %llu held back, %llu late; %llu key datagrams: %llu dropped; "
        "%llu frames resent",
        static_cast<unsigned long long>(c.frames), static_cast<unsigned long long>(c.dropped),
        static_cast<unsigned long long>(c.burstDropped),
        static_cast<unsigned long long>(c.stallDropped), static_cast<unsigned long long>(c.stalls),
        static_cast<unsigned long long>(c.duplicated), static_cast<unsigned long long>(c.reordered),
        static_cast<unsigned long long>(c.delayed), static_cast<unsigned long long>(c.keys),
        static_cast<unsigned long long>(c.keysDropped), static_cast<unsigned long long>(c.resent));
    return line;
}

// resendMs is written as the interval in effect, not as stored: a default of -1 shows as 50 with a
// fault and as 0 without. The burst pair becomes an array such as [30,600], while the stall
// becomes an object because its inner pairs start with strings.
nlohmann::ordered_json faultJson(const FaultOptions& o) {
    return {{"faultSeed", o.seed},
            {"drop", o.drop},
            {"dropKeys", o.dropKeys},
            {"duplicate", o.duplicate},
            {"reorder", o.reorder},
            {"delayMs", o.delayMs},
            {"jitterMs", o.jitterMs},
            {"burst", {o.burstLength, o.burstPeriod}},
            {"stall", {{"seconds", o.stallSeconds}, {"frame", o.stallFrame}}},
            {"resendMs", o.resendSeconds() / MS}};
}

nlohmann::ordered_json countersJson(const FaultCounters& c) {
    return {{"frames", c.frames},
            {"dropped", c.dropped},
            {"burstDropped", c.burstDropped},
            {"stallDropped", c.stallDropped},
            {"stalls", c.stalls},
            {"duplicated", c.duplicated},
            {"reordered", c.reordered},
            {"delayed", c.delayed},
            {"keys", c.keys},
            {"keysDropped", c.keysDropped},
            {"resent", c.resent}};
}

LinkFaults::LinkFaults(const FaultOptions& options) : options_(options), active_(options.any()) {}

// Keeps no state: the same seed, stream and index give the same number whatever was asked before.
// The inner mixes matter: without them seed 2 at index 1 and seed 1 at index 2 of one stream would
// hash the same.
double LinkFaults::uniform(std::uint64_t stream, std::uint64_t index) const {
    const std::uint64_t h = mix(mix(options_.seed) ^ mix((stream << STREAM_SHIFT) ^ index));
    return static_cast<double>(h >> MANTISSA_SHIFT) * MANTISSA_SCALE;
}

// 5 percent holds for draws below 0.05. As a draw is below 1, 100 percent always happens, and the
// first test settles 0 without a hash.
bool LinkFaults::happens(double percent, std::uint64_t stream, std::uint64_t index) const {
    return percent > 0 && uniform(stream, index) * MAX_PERCENT < percent;
}

bool LinkFaults::loseKey(bool peerKnown) {
    // Each arrival takes an index whether lost or not, so one loss does not shift the decisions
    // for the key datagrams after it.
    const std::uint64_t index = counters_.keys++;
    if (!peerKnown || !happens(options_.dropKeys, STREAM_KEYS, index)) {
        return false;
    }
    ++counters_.keysDropped;
    return true;
}

// Sets the end afresh rather than adding to it: a stall begun during another runs its full length
// from the new now. With 0 seconds the end equals now, and stalled(now) is already false.
void LinkFaults::stall(double now) {
    ++counters_.stalls;
    stallEnd_ = now + options_.stallSeconds;
}

// Stall, burst and random loss are tried in that order and the first that applies is counted, so
// the three loss counters never count one datagram twice. What survives is given its due time,
// then held back or queued.
bool LinkFaults::send(const FramePacket& packet, std::uint64_t frame, std::uint32_t address,
                      std::uint16_t port, double now) {
    const std::uint64_t index = counters_.frames++;
    if (stalled(now)) {
        ++counters_.stallDropped;
        return false;
    }
    const std::uint64_t period = static_cast<std::uint64_t>(options_.burstPeriod);
    // With 30/600, indexes 0 to 569 pass and 570 to 599 are lost, then 600 starts the next round.
    // The length is tested first because the period is 0 when no burst was asked for, and the
    // modulo would divide by zero.
    if (options_.burstLength > 0 &&
        index % period >= period - static_cast<std::uint64_t>(options_.burstLength)) {
        ++counters_.burstDropped;
        return false;
    }
    if (happens(options_.drop, STREAM_DROP, index)) {
        ++counters_.dropped;
        return false;
    }
    Outgoing out;
    out.packet = packet;
    out.frame = frame;
    out.address = address;
    out.port = port;
    // With a delay of 20 ms, a jitter of 10 ms and a draw of 0.5 this is now + 25 * 0.001, or
    // 0.025 s later.
    out.due = now + (options_.delayMs + options_.jitterMs * uniform(STREAM_JITTER, index)) * MS;
    if (out.due > now) {
        ++counters_.delayed;
    }
    // One datagram at most is held. While one waits, the next to survive the losses is not
    // considered for holding, so it is queued and frees the one before it. A held datagram gets no
    // duplicate, and stays held while those after it are lost.
    if (!holding_ && happens(options_.reorder, STREAM_REORDER, index)) {
        ++counters_.reordered;
        held_ = out;
        holding_ = true;
        return false;
    }
    queue(out);
    // The copy has the same due time, and queue() puts it right behind the original.
    if (happens(options_.duplicate, STREAM_DUPLICATE, index)) {
        ++counters_.duplicated;
        queue(out);
    }
    // A datagram held in this call has already returned, so this is an earlier one. Its time is
    // raised if need be: held for 1.00 with this one due at 1.03, it leaves at 1.03, after this
    // one and its copy.
    if (holding_) {
        // The one held back leaves right behind this one.
        held_.due = std::max(held_.due, out.due);
        queue(held_);
        holding_ = false;
    }
    return true;
}

// Walks from the back past the entries due later and stops at the first that is not, so equal
// times keep the order they were queued in. Due 1.2 added to 1.0, 1.2, 1.3 lands before 1.3.
// nextDue and release rely on this order and look only at the front.
void LinkFaults::queue(const Outgoing& out) {
    auto at = queue_.end();
    while (at != queue_.begin() && (at - 1)->due > out.due) {
        --at;
    }
    queue_.insert(at, out);
}

double LinkFaults::nextDue() const {
    return queue_.empty() ? std::numeric_limits<double>::infinity() : queue_.front().due;
}

void LinkFaults::release(double now, const std::function<void(const Outgoing&)>& deliver) {
    while (!queue_.empty() && queue_.front().due <= now) {
        // Copied and popped before the call, so deliver may queue more without touching the entry
        // it was given. The loop then looks at the new front, so an addition already due leaves in
        // the same call.
        const Outgoing out = queue_.front();
        queue_.pop_front();
        deliver(out);
    }
}

}  // namespace host
