// The Python module fels: the lockstep host, a game a frame a call, a Gymnasium-style
// environment and the reading of frames, over felsgame.h. The host's work and the reading
// run without the GIL; each object's own lock keeps two threads from stepping it at once.
#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "felsgame.h"
#include "hostsummary.h"
#include "recording.h"
#include "rules/constants.h"

namespace py = pybind11;

namespace {

const int KEYS_LIMIT = 0x3F;    // the six key bits
const int ACTION_COUNT = 0x20;  // the environment's actions: the keys but start
const int OBJECT_COLUMNS = 7;   // kind, x, y, scale, shape, dx, dy
const int DEFAULT_MAX_OBJECTS = 48;
const double MAX_WAIT_SECONDS = 1e12;        // a clock that would no longer move by half a second
// One pair of bounds serves all seven columns of an object row, so besides the ship's direction it
// has to hold the kind, screen positions up to 1023 and the zeros of unused rows.
const std::int16_t OBSERVATION_LOW = -2048;  // the ship's direction: two vectors' difference
const std::int16_t OBSERVATION_HIGH = 2047;

// Runs in the initialisers of PyGame and PyHost, so a bad option raises ValueError from the Python
// constructor before a game or host exists; ships=5 gives "ships: 3 or 4, not 5". Adding an option
// means a check here and a parameter in the three wrapper classes.
host::HostOptions optionsOf(std::uint64_t seed, int frames, int ships, int revision,
                            int displayDelay) {
    if (frames < 0) {
        throw py::value_error("frames: 0 (no limit) or more, not " + std::to_string(frames));
    }
    if (ships != 3 && ships != 4) {
        throw py::value_error("ships: 3 or 4, not " + std::to_string(ships));
    }
    if (revision != 4 && revision != 2) {
        throw py::value_error("revision: 4 or 2, not " + std::to_string(revision));
    }
    if (displayDelay < 0 || displayDelay > host::MAX_DISPLAY_DELAY) {
        throw py::value_error("display_delay: 0 to " + std::to_string(host::MAX_DISPLAY_DELAY) +
                              ", not " + std::to_string(displayDelay));
    }
    host::HostOptions o;
    o.seed = seed;
    o.lockstep = true;
    o.frames = frames;
    o.ships = ships;
    o.revision = revision;
    o.displayDelay = displayDelay;
    o.quiet = true;
    return o;
}

// A seed as the host takes it: a whole number 0 to 2**64 - 1.
std::uint64_t seedOf(const py::object& seed) {
    // Python's bool is a kind of int and has __index__, so True would pass as seed 1 if it were
    // not turned away first. A float has no __index__, so 1.0 is refused instead of being rounded;
    // NumPy's integers have it and are taken.
    if (py::isinstance<py::bool_>(seed) || !py::hasattr(seed, "__index__")) {
        throw py::type_error("seed: a whole number, not " +
                             py::str(py::type::of(seed).attr("__name__")).cast<std::string>());
    }
    // PyNumber_Index returns a new reference, hence the steal, or null with a Python exception
    // set, which is raised as it stands. The hasattr test above does not rule that out, since an
    // object's own __index__ may raise.
    const py::int_ value = py::reinterpret_steal<py::int_>(PyNumber_Index(seed.ptr()));
    if (!value) {
        throw py::error_already_set();
    }
    // Compared as Python integers, which have no width: -1 or 2**64 gets here unwrapped and is
    // named correctly in the message, and the cast below cannot overflow.
    if (value < py::int_(0) || value > py::int_(UINT64_MAX)) {
        throw py::value_error("seed: 0 to 2**64 - 1, not " + py::repr(value).cast<std::string>());
    }
    return value.cast<std::uint64_t>();
}

// The limit is the caller's: 63 for Game.step and key_datagram, 31 for Env.step, which keeps the
// start key out of an environment's actions. Env.step(32) raises "action: the key bits, 0 to 31,
// not 32".
std::uint8_t keysOf(int keys, int limit, const char* what) {
    if (keys < 0 || keys > limit) {
        throw py::value_error(std::string(what) + ": the key bits, 0 to " + std::to_string(limit) +
                              ", not " + std::to_string(keys));
    }
    return static_cast<std::uint8_t>(keys);
}

// Copies the struct's memory as it lies, so FramePacket's layout must stay the datagram's byte for
// byte. It makes a Python object, so the GIL must be held.
py::bytes bytesOf(const FramePacket& packet) {
    return py::bytes(reinterpret_cast<const char*>(&packet), sizeof packet);
}

// The bytes of a datagram given as bytes, bytearray, memoryview or an array of bytes, in
// the order Python reads them whatever the object's layout.
std::string datagramBytes(const py::object& datagram) {
    // A new reference, or null with Python's own TypeError set, for instance for a str. The string
    // returned below is a copy, so PyHost::exchange can read it without the GIL even if another
    // thread changes the caller's bytearray meanwhile.
    const py::object bytes = py::reinterpret_steal<py::object>(PyBytes_FromObject(datagram.ptr()));
    if (!bytes) {
        throw py::error_already_set();
    }
    return bytes.cast<std::string>();
}

FramePacket packetOf(const py::object& datagram) {
    const std::string bytes = datagramBytes(datagram);
    // The length must match exactly: the copy below takes sizeof(FramePacket) bytes whatever the
    // string holds, and a shorter one would be read past its end.
    if (bytes.size() != sizeof(FramePacket)) {
        throw py::value_error("a frame datagram has " + std::to_string(sizeof(FramePacket)) +
                              " bytes, not " + std::to_string(bytes.size()));
    }
    FramePacket packet;
    std::memcpy(&packet, bytes.data(), sizeof packet);
    return packet;
}

// Handles single values only: null, arrays and nested objects come out as None, so a summary field
// of such a kind would need a branch here.
py::object jsonValue(const nlohmann::ordered_json& value) {
    if (value.is_string()) {
        return py::str(value.get<std::string>());
    }
    if (value.is_boolean()) {
        return py::bool_(value.get<bool>());
    }
    // Must be asked before is_number_integer(), which is true of unsigned numbers too: a seed
    // above 2**63 - 1 would otherwise go through int64_t and come out negative.
    if (value.is_number_unsigned()) {
        return py::int_(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return py::int_(value.get<std::int64_t>());
    }
    if (value.is_number_float()) {
        return py::float_(value.get<double>());
    }
    return py::none();
}

// A game's figures under the names of felshost's JSON summary.
py::dict recordDict(std::uint64_t seed, const host::GameRecord& record) {
    // The fields keep gameJson's order, since ordered_json and Python's dict both keep the order
    // of insertion. PyEnv::step looks up "ended" in this dict, so that name matters beyond the
    // display.
    py::dict d;
    // Kept in a named variable because items() only refers to the JSON value; called on a
    // temporary, it would leave the loop reading a destroyed object.
    const nlohmann::ordered_json fields = host::gameJson(seed, record);
    for (const auto& item : fields.items()) {
        d[py::str(item.key())] = jsonValue(item.value());
    }
    return d;
}

// Copies whole rows, padding included, which works because the array's dtype is made from the same
// struct by PYBIND11_NUMPY_DTYPE in the module's initialisation. No objects give an array of
// length 0; the copy is then skipped, as an empty vector's data() may be null.
py::array_t<fels::ScreenObject> objectArray(const std::vector<fels::ScreenObject>& objects) {
    py::array_t<fels::ScreenObject> array(static_cast<py::ssize_t>(objects.size()));
    if (!objects.empty()) {
        std::memcpy(array.mutable_data(), objects.data(), objects.size() * sizeof objects[0]);
    }
    return array;
}

// What a step leaves to look at, copied out under the game's lock.
struct Frame {
    FramePacket packet;
    std::uint64_t score = 0;
    int ships = 0;
    int frame = 0;
    bool over = false;
    // Read on the first question, then kept: most steps need neither.
    bool read = false;
    std::vector<fels::ScreenObject> objects;
    py::object array;

    // Called with the GIL held, which guards read, objects and array; it is let go only while the
    // display list is decoded.
    void readOnce() {
        if (read) {
            return;
        }
        // Into a vector of its own: another thread may ask the same frame meanwhile.
        std::vector<fels::ScreenObject> found;
        {
            py::gil_scoped_release release;
            fels::readObjects(packet, found);
        }
        // Asked again because another thread may have finished the same reading while the GIL was
        // free. The first result stays and this one is dropped; both came from the same packet.
        if (!read) {
            objects.swap(found);
            read = true;
        }
    }
    // The array is built once and handed out again on later reads, so a caller who writes into it
    // sees the change in the next read of the property. direction() is not affected, as it goes by
    // the vector.
    py::object objectsArray() {
        readOnce();
        if (!array) {
            array = objectArray(objects);
        }
        return array;
    }
    // readObjects adds at most one ship to a frame, so the first match is the only one. None means
    // no ship was drawn, which differs from a direction of (0, 0).
    py::object direction() {
        readOnce();
        for (const fels::ScreenObject& o : objects) {
            if (o.kind == fels::SHIP) {
                return py::make_tuple(o.dx, o.dy);
            }
        }
        return py::none();
    }
};

// fels.Game: the C++ game behind a lock, and the frame each call returns.
class PyGame {
public:
    // Only stores the options; the host is made by reset(). Until then step() and record() fail
    // with the "call reset() first" message, which Python sees as a RuntimeError.
    PyGame(std::uint64_t seed, int frames, int ships, int revision, int displayDelay)
        : game_(optionsOf(seed, frames, ships, revision, displayDelay)) {}

    Frame reset(const py::object& seed) {
        const bool given = !seed.is_none();
        // Read before the GIL is released, since seedOf works on Python objects. The 0 for a
        // missing seed is never played: the game's current seed is taken under the lock instead,
        // so reset(7) followed by reset() plays seed 7 twice.
        const std::uint64_t s = given ? seedOf(seed) : 0;
        Frame f;
        {
            // The GIL goes first and the mutex is taken second, so on leaving the block the mutex
            // is freed before the GIL is waited for. Other methods wait for the mutex with the GIL
            // held; in the reverse order a stepping thread could hold the mutex and wait for the
            // GIL while such a method held the GIL and waited for the mutex, and neither would go
            // on.
            py::gil_scoped_release release;
            std::lock_guard<std::mutex> lock(mutex_);
            game_.reset(given ? s : game_.seed());
            fill(f);
        }
        return f;
    }
    Frame step(int keys) {
        // Checked before the game is touched, so a refused value plays no frame.
        const std::uint8_t k = keysOf(keys, KEYS_LIMIT, "keys");
        Frame f;
        std::string error;
        {
            py::gil_scoped_release release;
            std::lock_guard<std::mutex> lock(mutex_);
            error = stepLocked(k, f);
        }
        // Raised only here, after the block has given the mutex back and taken the GIL again.
        if (!error.empty()) {
            throw std::logic_error(error);
        }
        return f;
    }
    // The keys of one step, frame by frame, up to `count` frames or the game's end, with
    // the points they scored; what an environment's frame skip needs.
    std::uint64_t repeat(std::uint8_t keys, int count, Frame& f) {
        std::uint64_t points = 0;
        std::string error;
        {
            py::gil_scoped_release release;
            std::lock_guard<std::mutex> lock(mutex_);
            // score() throws when there is no game yet, so 0 stands in and the first stepLocked()
            // below reports the missing reset() as its message.
            const std::uint64_t before = game_.started() ? game_.score() : 0;
            // With count 4 and a game that ends in the second frame, two frames are played, f
            // holds the second and the points are those of both. Without the break the third step
            // would be refused because the game is over, and the call would end in an error
            // instead of the last frame.
            for (int i = 0; i < count && error.empty(); ++i) {
                error = stepLocked(keys, f);
                if (f.over) {
                    break;
                }
            }
            // After an error there may be no game to ask, and score() would then throw.
            if (error.empty()) {
                points = game_.score() - before;
            }
        }
        if (!error.empty()) {
            throw std::logic_error(error);
        }
        return points;
    }
    py::dict record() {
        host::GameRecord record;
        std::uint64_t seed = 0;
        {
            // Copied out first: nothing of Python's runs under the lock.
            std::lock_guard<std::mutex> lock(mutex_);
            // Throws before the first reset(). Making the dict inside this block could set off a
            // garbage collection whose finalizers run Python code; if that code called this game,
            // the thread would lock its own mutex a second time and hang.
            record = game_.record();
            seed = game_.seed();
        }
        return recordDict(seed, record);
    }
    std::uint64_t seed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return game_.seed();
    }
    bool over() {
        std::lock_guard<std::mutex> lock(mutex_);
        return game_.over();
    }
    // Takes no lock: the properties built on it read frames, ships, revision and displayDelay,
    // which do not change after construction. The seed is rewritten by each reset() and therefore
    // has its own locked method above; do not read it through here.
    const host::HostOptions& options() const { return game_.options(); }

private:
    // The caller holds mutex_, so the packet and the figures belong to the same frame. The read
    // flag and the objects are left alone, so f must be a Frame nobody has read yet, or it would
    // show old objects beside a new packet.
    void fill(Frame& f) const {
        f.packet = game_.frame();
        f.score = game_.score();
        f.ships = game_.ships();
        f.frame = game_.frames();
        f.over = game_.over();
    }
    // Without the GIL: an error goes back as its message, for the caller to raise once it
    // holds the GIL again.
    std::string stepLocked(std::uint8_t keys, Frame& f) {
        // The frame is filled only after the step has succeeded, so on an error f keeps what it
        // held. Only std::logic_error, which Game::step throws for a missing or finished game,
        // becomes a message; other exceptions pass through.
        try {
            game_.step(keys);
            fill(f);
        } catch (const std::logic_error& e) {
            return e.what();
        }
        return "";
    }

    fels::Game game_;
    std::mutex mutex_;
};

// The host without a player: unlike PyGame it presses no start key, so every datagram comes from
// the caller, and one host can play several games in a row. Its clock moves in wait() and not in
// exchange(). Locking follows the same order as in PyGame.
class PyHost {
public:
    PyHost(std::uint64_t seed, int frames, int ships, int revision, int displayDelay)
        : host_(optionsOf(seed, frames, ships, revision, displayDelay)) {}

    py::bytes exchange(const py::object& datagram) {
        const std::string bytes = datagramBytes(datagram);
        FramePacket answer;
        bool answered = false;
        {
            py::gil_scoped_release release;
            std::lock_guard<std::mutex> lock(mutex_);
            answered = host_.exchange(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                      bytes.size(), answer);
        }
        return answered ? bytesOf(answer) : py::bytes();
    }
    py::list wait(double seconds) {
        // Written as a negation so that NaN, for which every comparison is false, is refused as
        // well; infinity fails the upper bound.
        if (!(seconds >= 0) || seconds > MAX_WAIT_SECONDS) {
            throw py::value_error("seconds: 0 to 1e12, not " + std::to_string(seconds));
        }
        std::vector<FramePacket> sent;
        {
            py::gil_scoped_release release;
            std::lock_guard<std::mutex> lock(mutex_);
            sent = host_.wait(seconds);
        }
        // The packets become Python bytes only here, with the GIL held again; the wait itself
        // fills a plain vector.
        py::list out;
        for (const FramePacket& p : sent) {
            out.append(bytesOf(p));
        }
        return out;
    }
    py::list games() {
        std::vector<host::GameRecord> history;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Copied under the lock and turned into dicts after it, for the same reason as in
            // PyGame::record().
            history = host_.game().history;
        }
        py::list out;
        for (const host::GameRecord& g : history) {
            // A host keeps the seed it was built with, so all its games are listed under that one
            // seed, whatever their place in the list.
            out.append(recordDict(host_.options().seed, g));
        }
        return out;
    }

private:
    fels::Host host_;
    std::mutex mutex_;
};

// fels.Env: Gymnasium's reset and step over a game, an action being the key bits.
class PyEnv {
public:
    // game_ comes first in the initialiser list, so the game's options are checked before the
    // environment's own. No game is started: step() refuses until reset() has been called.
    PyEnv(std::uint64_t seed, int frames, int ships, int revision, int displayDelay, int frameSkip,
          const std::string& observation, int maxObjects)
        : game_(seed, frames, ships, revision, displayDelay),
          nextSeed_(seed),
          frameSkip_(frameSkip),
          maxObjects_(maxObjects) {
        if (frameSkip < 1) {
            throw py::value_error("frame_skip: 1 or more, not " + std::to_string(frameSkip));
        }
        if (observation != "objects" && observation != "datagram") {
            throw py::value_error("observation: 'objects' or 'datagram', not '" + observation +
                                  "'");
        }
        if (maxObjects < 1) {
            throw py::value_error("max_objects: 1 or more, not " + std::to_string(maxObjects));
        }
        datagram_ = observation == "datagram";
        py::module_ np = py::module_::import("numpy");
        py::object spaces = spacesModule();
        actionSpace_ = spaces.attr("Discrete")(ACTION_COUNT);
        if (datagram_) {
            // The shape is a tuple of one number, the size of the datagram, matching the flat
            // uint8 array that observe() returns in this mode.
            observationSpace_ =
                spaces.attr("Box")(0, 255, py::make_tuple(sizeof(FramePacket)), np.attr("uint8"));
        } else {
            observationSpace_ =
                spaces.attr("Box")(OBSERVATION_LOW, OBSERVATION_HIGH,
                                   py::make_tuple(maxObjects_, OBJECT_COLUMNS), np.attr("int16"));
        }
    }

    py::tuple reset(py::object seed, py::object options) {
        // None and an empty dict are accepted, as a training loop may pass either; anything else
        // raises an error instead of being ignored without a word.
        if (!options.is_none()) {
            if (!py::isinstance<py::dict>(options)) {
                throw py::type_error("options: a dict or None");
            }
            if (!options.cast<py::dict>().empty()) {
                throw py::value_error(
                    "reset() takes no options; frame skip and the game's "
                    "options are the constructor's");
            }
        }
        if (!seed.is_none()) {
            // A given seed also moves the count: an environment made with seed 1 plays 1, then 2;
            // reset(seed=10) plays 10 and the next plain reset() 11. A refused seed throws here
            // and leaves the count and the running episode as they were. After 2**64 - 1 the count
            // wraps to 0.
            nextSeed_ = seedOf(seed);
        }
        // Each episode without a seed of its own is the next seed's game.
        seed_ = nextSeed_++;
        // The seed is passed explicitly because PyGame::reset() without one would play its last
        // seed again.
        frame_ = game_.reset(py::int_(seed_));
        running_ = true;
        return py::make_tuple(observe(), info());
    }

    py::tuple step(int action) {
        // Covers both the time before the first reset() and the time after an episode's end, when
        // running_ has been cleared below.
        if (!running_) {
            throw std::logic_error("no episode running: reset() starts one");
        }
        const std::uint8_t keys = keysOf(action, ACTION_COUNT - 1, "action");
        // Into a frame of its own, taken over with the GIL held: a second thread on the same
        // environment sees one step or the other, never half of one.
        Frame f;
        const std::uint64_t points = game_.repeat(keys, frameSkip_, f);
        frame_ = std::move(f);
        bool terminated = false;
        bool truncated = false;
        // Built after frame_ has been replaced, so the figures are those of the new frame.
        py::dict i = info();
        if (frame_.over) {
            running_ = false;
            py::dict record = game_.record();
            // Told apart by the text of the record's "ended" field, so this string must stay the
            // same as the one gameJson writes; if they differed, games stopped by the limit would
            // be reported as terminated. At a game's end exactly one of the two flags is true,
            // before it neither.
            truncated = record["ended"].cast<std::string>() == "time limit";
            terminated = !truncated;
            i["game"] = record;
        }
        // The reward is the sum over the skipped frames: a score going from 120 to 170 within one
        // action gives 50.0.
        return py::make_tuple(observe(), static_cast<double>(points), terminated, truncated, i);
    }

    py::object actionSpace() const { return actionSpace_; }
    py::object observationSpace() const { return observationSpace_; }
    int frameSkip() const { return frameSkip_; }

private:
    static py::object spacesModule() {
        try {
            return py::module_::import("gymnasium.spaces");
        } catch (const py::error_already_set&) {
            return py::module_::import("fels").attr("spaces");
        }
    }
    // Gives the seed of the episode being played, not the one waiting in nextSeed_. step() adds
    // the "game" entry itself when the episode ends.
    py::dict info() const {
        py::dict d;
        d["score"] = frame_.score;
        d["ships"] = frame_.ships;
        d["frame"] = frame_.frame;
        d["seed"] = seed_;
        return d;
    }
    // Makes a new array at each call, so observations a training loop has stored are not
    // overwritten by later steps.
    py::object observe() {
        if (datagram_) {
            py::array_t<std::uint8_t> a(static_cast<py::ssize_t>(sizeof(FramePacket)));
            std::memcpy(a.mutable_data(), &frame_.packet, sizeof(FramePacket));
            return a;
        }
        frame_.readOnce();
        py::array_t<std::int16_t> a({maxObjects_, OBJECT_COLUMNS});
        std::int16_t* out = a.mutable_data();
        // A new NumPy array holds whatever was in its memory, so it is cleared first; rows without
        // an object then read as kind 0, NONE.
        std::memset(out, 0, sizeof(std::int16_t) * maxObjects_ * OBJECT_COLUMNS);
        int row = 0;
        for (const fels::ScreenObject& o : frame_.objects) {
            // Objects beyond max_objects are dropped from the end of the display list, whatever
            // their kind. By readObjects' caps a frame has at most 100 asteroids, 16 shots, 32
            // explosions, a saucer and a ship, so max_objects=150 would hold any frame.
            if (row == maxObjects_) {
                break;
            }
            // Rows lie one after another, so row 2 starts at element 14. The order of the columns
            // is that of the dtype registered below; a change to one needs the other and
            // OBJECT_COLUMNS changed too.
            std::int16_t* r = out + row * OBJECT_COLUMNS;
            r[0] = o.kind;
            r[1] = o.x;
            r[2] = o.y;
            r[3] = o.scale;
            r[4] = o.shape;
            r[5] = o.dx;
            r[6] = o.dy;
            ++row;
        }
        return a;
    }

    PyGame game_;
    // What the next reset() without a seed plays; seed_ is the episode already begun.
    std::uint64_t nextSeed_;
    std::uint64_t seed_ = 0;
    int frameSkip_;
    int maxObjects_;
    bool datagram_ = false;
    bool running_ = false;
    Frame frame_;
    py::object actionSpace_;
    py::object observationSpace_;
};

// Plain stand-ins for Gymnasium's two spaces, for a machine without it: the same names,
// attributes and calls that a training loop uses.
const char* const SPACES = R"py(
import numpy as _np


class Discrete:
    """The integers 0 to n - 1 (gymnasium.spaces.Discrete where gymnasium is installed)."""

    def __init__(self, n, seed=None):
        self.n = int(n)
        self.start = 0
        self.shape = ()
        self.dtype = _np.dtype(_np.int64)
        self.seed(seed)

    def seed(self, seed=None):
        self.np_random = _np.random.default_rng(seed)
        return [seed]

    def sample(self):
        return int(self.np_random.integers(self.n))

    def contains(self, x):
        try:
            value = int(x)
        except (TypeError, ValueError):
            return False
        return value == x and 0 <= value < self.n

    __contains__ = contains

    def __repr__(self):
        return "Discrete(%d)" % self.n


class Box:
    """Arrays of one shape and type between low and high (gymnasium.spaces.Box where
    gymnasium is installed)."""

    def __init__(self, low, high, shape, dtype, seed=None):
        self.shape = tuple(int(n) for n in shape)
        self.dtype = _np.dtype(dtype)
        self.low = _np.full(self.shape, low, dtype=self.dtype)
        self.high = _np.full(self.shape, high, dtype=self.dtype)
        self.seed(seed)

    def seed(self, seed=None):
        self.np_random = _np.random.default_rng(seed)
        return [seed]

    def sample(self):
        return self.np_random.integers(self.low, self.high, endpoint=True, dtype=self.dtype)

    def contains(self, x):
        x = _np.asarray(x)
        return (x.shape == self.shape and _np.can_cast(x.dtype, self.dtype)
                and bool(_np.all(x >= self.low)) and bool(_np.all(x <= self.high)))

    __contains__ = contains

    def __repr__(self):
        return "Box(%s, %s, %s, %s)" % (self.low.min(), self.high.max(), self.shape, self.dtype)
)py";

}  // namespace

PYBIND11_MODULE(fels, m) {
    m.doc() =
        "The game as a module: fels.Host answers key datagrams as felshost --lockstep does, "
        "fels.Game plays one game a frame a call, fels.Env is the same with Gymnasium's reset "
        "and step, fels.read_objects reads a frame datagram's objects.";

    // Must come before dtype::of below and before any objectArray() call, since pybind11 throws
    // for a struct it has no dtype for. The offsets are the compiler's: with int16_t on even
    // addresses, x starts at byte 2 and a row takes 12 bytes, the gap after kind included.
    PYBIND11_NUMPY_DTYPE(fels::ScreenObject, kind, x, y, scale, shape, dx, dy);
    m.attr("HYPERSPACE") = rules::keys::HYPERSPACE;
    m.attr("FIRE") = rules::keys::FIRE;
    m.attr("THRUST") = rules::keys::THRUST;
    m.attr("RIGHT") = rules::keys::RIGHT;
    m.attr("LEFT") = rules::keys::LEFT;
    m.attr("START") = rules::keys::START;
    // Cast to int because the Kind enum is not registered with pybind11, which could not turn its
    // values into Python objects.
    m.attr("ASTEROID") = static_cast<int>(fels::ASTEROID);
    m.attr("SAUCER") = static_cast<int>(fels::SAUCER);
    m.attr("SHIP") = static_cast<int>(fels::SHIP);
    m.attr("SHOT") = static_cast<int>(fels::SHOT);
    m.attr("EXPLOSION") = static_cast<int>(fels::EXPLOSION);
    m.attr("FRAME_SIZE") = FRAME_PACKET_SIZE;
    m.attr("KEYS_SIZE") = KEYS_PACKET_SIZE;
    m.attr("OBJECT_DTYPE") = py::dtype::of<fels::ScreenObject>();

    py::module_ spaces = m.def_submodule(
        "spaces", "Discrete and Box, for fels.Env where gymnasium is not installed.");
    // Run with the submodule's own dict as globals, so the classes end up as fels.spaces.Discrete
    // and fels.spaces.Box. The script imports numpy, so importing fels fails where numpy is
    // missing.
    py::exec(SPACES, spaces.attr("__dict__"));

    m.def(
        "key_datagram",
        [](int keys, int ping) {
            const std::uint8_t k = keysOf(keys, KEYS_LIMIT, "keys");
            if (ping < 0 || ping > 0xFF) {
                throw py::value_error("ping: 0 to 255, not " + std::to_string(ping));
            }
            // Must stay byte for byte what Game::step builds: six signature bytes, the keys with
            // bit 6 set, the ping. Keys 5 and ping 7 end in 0x45 0x07.
            const char d[KEYS_PACKET_SIZE] = {
                'p', 'l', 'o', 'v', 'i', 'x', static_cast<char>(0x40 | k), static_cast<char>(ping)};
            return py::bytes(d, sizeof d);
        },
        py::arg("keys"), py::arg("ping") = 0,
        "The 8-byte key datagram with these key bits and ping.");

    m.def(
        "read_objects",
        [](const py::object& datagram) {
            const FramePacket packet = packetOf(datagram);
            std::vector<fels::ScreenObject> objects;
            {
                // The packet and the vector belong to this call alone, so no lock is needed while
                // the GIL is free.
                py::gil_scoped_release release;
                fels::readObjects(packet, objects);
            }
            return objectArray(objects);
        },
        py::arg("datagram"),
        "The objects of a 1026-byte frame datagram as felsbot's decoder reads them: a "
        "structured array of OBJECT_DTYPE in display-list order.");

    m.def(
        "read_recording",
        [](const std::string& path) {
            std::vector<host::Record> records;
            std::string error;
            // readRecording keeps the records before a fault, but here a fault raises ValueError
            // with the file and byte offset in its message, and the caller gets no records.
            if (!host::readRecording(path, records, error)) {
                throw py::value_error(error);
            }
            py::list out;
            for (const host::Record& r : records) {
                out.append(py::make_tuple(
                    r.type == host::Record::FRAME ? "frame" : "keys", r.hostFrame,
                    py::bytes(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size())));
            }
            return out;
        },
        py::arg("path"),
        "The records of a felshost --record file: (\"frame\" or \"keys\", host frame, "
        "datagram) in the file's order.");

    // Has no constructor in Python: frames come from Game.reset() and Game.step(), and each is a
    // copy that later steps do not change.
    py::class_<Frame>(m, "Frame", "What the host sent after a step, and the game's figures.")
        .def_property_readonly(
            "datagram", [](const Frame& f) { return bytesOf(f.packet); },
            "The 1026-byte frame datagram, as felshost sends it.")
        .def_property_readonly("objects", &Frame::objectsArray,
                               "The objects drawn, read on first use: a structured array of "
                               "fels.OBJECT_DTYPE (kind, x, y, scale, shape, dx, dy).")
        .def_property_readonly("direction", &Frame::direction,
                               "The ship's direction as drawn, (dx, dy); None without a ship.")
        .def_readonly("score", &Frame::score, "The true score, wraps of the display included.")
        .def_readonly("ships", &Frame::ships, "Ships left, the one in play included.")
        .def_readonly("frame", &Frame::frame, "Frames of the game from the start key.")
        .def_readonly("over", &Frame::over, "The game has ended.")
        .def("__repr__", [](const Frame& f) {
            return "<fels.Frame frame " + std::to_string(f.frame) + ", score " +
                   std::to_string(f.score) + ", ships " + std::to_string(f.ships) +
                   (f.over ? ", over>" : ">");
        });

    // Making a Game starts nothing; reset() has to come first. The default limit is 18000 frames,
    // whereas Host's default of 0 sets none.
    py::class_<PyGame>(m, "Game",
                       "One game from its start key, a key datagram a step, as felshost "
                       "--lockstep plays it for a player who presses start at once.")
        .def(py::init<std::uint64_t, int, int, int, int>(), py::arg("seed") = 1,
             py::arg("frames") = 18000, py::arg("ships") = 3, py::arg("revision") = 4,
             py::arg("display_delay") = 1)
        .def("reset", &PyGame::reset, py::arg("seed") = py::none(),
             "Starts the host anew (with this seed, or the game's) and presses start; the "
             "first frame of the game.")
        .def("step", &PyGame::step, py::arg("keys"),
             "One key datagram with these key bits (fels.FIRE | fels.LEFT ...); the frame "
             "that answers it.")
        .def_property_readonly("record", &PyGame::record,
                               "The game's figures so far, named as in felshost's summary.")
        .def_property_readonly("seed", &PyGame::seed)
        .def_property_readonly("over", &PyGame::over)
        .def_property_readonly("frames", [](const PyGame& g) { return g.options().frames; })
        .def_property_readonly("ships", [](const PyGame& g) { return g.options().ships; })
        .def_property_readonly("revision", [](const PyGame& g) { return g.options().revision; })
        .def_property_readonly("display_delay",
                               [](const PyGame& g) { return g.options().displayDelay; });

    py::class_<PyHost>(m, "Host",
                       "felshost --lockstep with these options, datagram for datagram, "
                       "without its socket.")
        .def(py::init<std::uint64_t, int, int, int, int>(), py::arg("seed") = 1,
             py::arg("frames") = 0, py::arg("ships") = 3, py::arg("revision") = 4,
             py::arg("display_delay") = 1)
        .def("exchange", &PyHost::exchange, py::arg("key_datagram"),
             "The frame datagram that answers this datagram; b'' where felshost answers none.")
        .def("wait", &PyHost::wait, py::arg("seconds"),
             "The frame datagrams felshost sends to a player silent for so long (repeats of "
             "the newest during the initials entry).")
        .def_property_readonly("games", &PyHost::games,
                               "The games finished, named as in felshost's JSON summary.");

    // The py::arg names are matched to the constructor's parameters by position, and the five
    // leading ones are all integers, so a swapped pair would still compile. The lambda behind
    // unwrapped takes and returns the Python object itself, so callers get this same environment
    // back.
    py::class_<PyEnv>(m, "Env",
                      "Gymnasium's interface over fels.Game: an action is the key bits 0-31, "
                      "the reward the points of the step.")
        .def(py::init<std::uint64_t, int, int, int, int, int, const std::string&, int>(),
             py::arg("seed") = 1, py::arg("frames") = 18000, py::arg("ships") = 3,
             py::arg("revision") = 4, py::arg("display_delay") = 1, py::arg("frame_skip") = 1,
             py::arg("observation") = "objects", py::arg("max_objects") = DEFAULT_MAX_OBJECTS)
        .def("reset", &PyEnv::reset, py::arg("seed") = py::none(), py::arg("options") = py::none(),
             "(observation, info); without a seed each episode plays the next seed's game.")
        .def("step", &PyEnv::step, py::arg("action"),
             "(observation, reward, terminated, truncated, info); terminated when the last "
             "ship is lost, truncated by the time limit.")
        .def("close", [](PyEnv&) {})
        .def_property_readonly("action_space", &PyEnv::actionSpace)
        .def_property_readonly("observation_space", &PyEnv::observationSpace)
        .def_property_readonly("frame_skip", &PyEnv::frameSkip)
        .def_property_readonly("unwrapped", [](py::object self) { return self; })
        .def_property_readonly_static("metadata", [](py::object) {
            // A new dict at each read, so a caller who changes it does not change what others see.
            // The getter is static and is passed the class, which it does not need.
            py::dict d;
            d["render_modes"] = py::list();
            return d;
        });
}
