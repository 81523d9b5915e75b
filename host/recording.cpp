// The recording file: a buffered writer for the host and a checking reader for the tools.
#include "recording.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "connection.h"

namespace host {

namespace {

const std::size_t WRITE_BUFFER_BYTES = 1 << 20;  // a lockstep game is a few megabytes
// The most that the two-byte length field of a record can hold.
const std::size_t MAX_RECORD_BYTES = 0xFFFF;

// Lowest byte first, whatever the machine's own order: 0x1234 in two bytes is written as 34 12.
void putLittle(std::uint8_t* out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint64_t getLittle(const std::uint8_t* in, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        // Widened before the shift, since a byte would otherwise be promoted to int and shifts of
        // 32 and more would be undefined there.
        value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    }
    return value;
}

// Returns false so that a caller can report and leave in one statement.
bool fail(std::string& error, const std::string& path, std::size_t offset,
          const std::string& what) {
    error = path + ": at byte offset " + std::to_string(offset) + ": " + what;
    return false;
}

const std::size_t FRAME_TRAILER_BYTES = FRAME_PACKET_SIZE - VECTOR_RAM_SIZE;  // number, ping

// The bytes of a frame record: the vector RAM up to its last non-zero word, then the frame
// number and ping; the zeros after a list's end are most of a frame.
std::vector<std::uint8_t> trimmedFrame(const std::uint8_t* frame) {
    // If the last non-zero byte is at offset 100, used is 101 and is rounded up to 102. A RAM of
    // zeros alone leaves 0, and the record holds just the trailer.
    std::size_t used = VECTOR_RAM_SIZE;
    while (used > 0 && frame[used - 1] == 0) {
        --used;
    }
    used += used % 2;  // whole words
    std::vector<std::uint8_t> out(frame, frame + used);
    // Copied whole even when it is zero, because the reader finds the trailer by counting back
    // from the record's end.
    out.insert(out.end(), frame + VECTOR_RAM_SIZE, frame + FRAME_PACKET_SIZE);
    return out;
}

bool validLength(Record::Type type, std::size_t length) {
    if (type == Record::KEYS) {
        return length == static_cast<std::size_t>(KEYS_PACKET_SIZE);
    }
    return length >= FRAME_TRAILER_BYTES && length <= static_cast<std::size_t>(FRAME_PACKET_SIZE);
}

std::string lengthRule(Record::Type type) {
    return type == Record::KEYS ? "expected " + std::to_string(KEYS_PACKET_SIZE)
                                : "expected 2 to " + std::to_string(FRAME_PACKET_SIZE);
}

}  // namespace

// A failure here has nowhere to go; a caller that wants to know whether the file is complete must
// call close() itself.
RecordingWriter::~RecordingWriter() {
    std::string ignored;
    close(ignored);
}

bool RecordingWriter::open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    failed_ = false;
    // setvbuf has to come before the first write to the stream.
    std::setvbuf(file_, nullptr, _IOFBF, WRITE_BUFFER_BYTES);
    std::uint8_t header[RECORDING_HEADER_SIZE] = {};
    std::memcpy(header, RECORDING_MAGIC, sizeof RECORDING_MAGIC);
    putLittle(header + 4, RECORDING_VERSION, 2);
    // A failed header does not fail open(): it is remembered in failed_, which silences write()
    // and is reported by close().
    failed_ = std::fwrite(header, 1, sizeof header, file_) != sizeof header;
    return true;
}

void RecordingWriter::write(Record::Type type, std::uint64_t hostFrame, const void* bytes,
                            std::size_t length) {
    // After one failure nothing more is written, so no record follows a half-written one.
    if (file_ == nullptr || failed_) {
        return;
    }
    // Lives outside the block below because bytes points into it until the last fwrite.
    std::vector<std::uint8_t> trimmed;
    if (type == Record::FRAME && length == static_cast<std::size_t>(FRAME_PACKET_SIZE)) {
        trimmed = trimmedFrame(static_cast<const std::uint8_t*>(bytes));
        bytes = trimmed.data();
        length = trimmed.size();
    }
    // A longer length would be cut to its low 16 bits in the header, and the reader would lose its
    // place.
    if (length > MAX_RECORD_BYTES) {
        failed_ = true;
        return;
    }
    std::uint8_t header[RECORD_HEADER_SIZE];
    // Byte 0 is the type, 1 to 8 the host frame, 9 and 10 the length of the body as trimmed;
    // readRecording uses the same offsets.
    header[0] = type;
    putLittle(header + 1, hostFrame, 8);
    putLittle(header + 9, length, 2);
    failed_ = std::fwrite(header, 1, sizeof header, file_) != sizeof header ||
              std::fwrite(bytes, 1, length, file_) != length;
}

bool RecordingWriter::close(std::string& error) {
    if (file_ == nullptr) {
        return true;
    }
    // The writes are buffered, so a full disk may show only here. fclose runs even when the flush
    // failed, and file_ is cleared so that a second close() does nothing and returns true.
    const bool flushed = std::fflush(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (failed_ || !flushed || !closed) {
        error = "cannot write " + path_;
        return false;
    }
    return true;
}

// Reads the whole file into memory and checks each record before using it. When a record is bad it
// returns false, and the good ones before it stay in records.
bool readRecording(const std::string& path, std::vector<Record>& records, std::string& error) {
    records.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    const bool hasMagic = data.size() >= sizeof RECORDING_MAGIC &&
                          std::memcmp(data.data(), RECORDING_MAGIC, sizeof RECORDING_MAGIC) == 0;
    if (!hasMagic) {
        // A file without the magic word but of exactly one frame's size is taken as a single raw
        // frame, with Record's defaults for the other fields.
        if (data.size() == static_cast<std::size_t>(FRAME_PACKET_SIZE)) {
            Record r;
            r.bytes = data;
            records.push_back(r);
            return true;
        }
        return fail(error, path, 0,
                    "neither a recording (no magic word \"FREC\") nor a raw frame of " +
                        std::to_string(FRAME_PACKET_SIZE) + " bytes (the file has " +
                        std::to_string(data.size()) + ")");
    }
    if (data.size() < static_cast<std::size_t>(RECORDING_HEADER_SIZE)) {
        return fail(error, path, data.size(), "truncated header");
    }
    const std::uint64_t version = getLittle(data.data() + 4, 2);
    if (version != RECORDING_VERSION) {
        return fail(error, path, 4, "unsupported version " + std::to_string(version));
    }
    std::size_t p = RECORDING_HEADER_SIZE;
    while (p < data.size()) {
        // Comparing what is left, rather than adding to p, cannot wrap, since p is below the size
        // here.
        if (data.size() - p < static_cast<std::size_t>(RECORD_HEADER_SIZE)) {
            return fail(error, path, p, "truncated record header");
        }
        const std::uint8_t type = data[p];
        if (type != Record::FRAME && type != Record::KEYS) {
            return fail(error, path, p, "unknown record type " + std::to_string(type));
        }
        Record r;
        r.type = static_cast<Record::Type>(type);
        r.hostFrame = getLittle(data.data() + p + 1, 8);
        r.offset = static_cast<long>(p);
        const std::size_t length = static_cast<std::size_t>(getLittle(data.data() + p + 9, 2));
        // Must come before the zeros are put back: for a frame it ensures that the trailer is
        // there and that FRAME_PACKET_SIZE - length is not negative.
        if (!validLength(r.type, length)) {
            return fail(error, path, p,
                        "record length " + std::to_string(length) + ", " + lengthRule(r.type));
        }
        const std::size_t body = p + RECORD_HEADER_SIZE;
        if (data.size() - body < length) {
            return fail(error, path, p,
                        "truncated record: " + std::to_string(length) + " bytes announced, " +
                            std::to_string(data.size() - body) + " left");
        }
        const auto start = data.begin() + static_cast<long>(body);
        r.bytes.assign(start, start + static_cast<long>(length));
        // A frame stored as 102 bytes of RAM and the trailer gets VECTOR_RAM_SIZE - 102 zeros
        // between the two, so each frame record ends up FRAME_PACKET_SIZE long.
        if (r.type == Record::FRAME) {
            // Put back the zeros the writer left out, before the frame number and ping.
            r.bytes.insert(r.bytes.end() - static_cast<long>(FRAME_TRAILER_BYTES),
                           FRAME_PACKET_SIZE - length, 0);
        }
        records.push_back(std::move(r));
        // Steps by the length in the file, not by the size of the bytes, which have grown for a
        // trimmed frame and have just been moved away.
        p = body + length;
    }
    return true;
}

}  // namespace host
