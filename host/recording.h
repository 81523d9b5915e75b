// Recordings of the host's link: every frame datagram sent and every key datagram taken
// in, in order, with the host's frame counter; the writer the host uses and the reader
// the tools use.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace host {

// File layout, all numbers little-endian:
//   header: magic "FREC" (4 bytes), version (u16), reserved (u16, 0)
//   records: type (u8), host frame counter (u64), length (u16), the datagram's bytes; a
//   frame's vector RAM is cut after its last non-zero word (the frame number and ping
//   follow), and the reader fills the zeros back in
const char RECORDING_MAGIC[4] = {'F', 'R', 'E', 'C'};
const std::uint16_t RECORDING_VERSION = 1;
const int RECORDING_HEADER_SIZE = 8;
const int RECORD_HEADER_SIZE = 11;

struct Record {
    enum Type : std::uint8_t { FRAME = 1, KEYS = 2 };
    Type type = FRAME;
    std::uint64_t hostFrame = 0;  // frame: its counter; keys: frames sent before it arrived
    std::vector<std::uint8_t> bytes;
    long offset = 0;  // of the record in the file
};

// Buffered writer; a failed write is remembered and reported by close().
class RecordingWriter {
public:
    RecordingWriter() = default;
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Creates the file and writes the header; false with a message.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return file_ != nullptr; }
    void write(Record::Type type, std::uint64_t hostFrame, const void* bytes, std::size_t length);
    // Flushes and closes; false with a message if any write failed.
    bool close(std::string& error);

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool failed_ = false;
};

// Reads a recording, or a file holding one raw frame datagram (1026 bytes) as a single
// frame record. False with a message naming the file and the byte offset of the fault;
// the records before the fault are kept, so a file cut short still shows its frames.
bool readRecording(const std::string& path, std::vector<Record>& records, std::string& error);

}  // namespace host
