// Recordings of the host's link: the file round-trips, a damaged file is refused with the
// file and the offset, and the host records what it really sent and took in, up to the
// signal that ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "connection.h"
#include "recording.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The name has no unique part, so each test passes a tag of its own to keep its file apart from
// the others.
std::string tempPath(const char* tag) {
    return ::testing::TempDir() + "recording_" + tag;
}

// Replaces the file if it exists. Binary mode keeps the bytes as they are on platforms that
// translate line ends.
void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A file that does not exist reads as empty, which the wait for the host's exit code relies on.
// The extra parentheses keep the line from being parsed as a function declaration.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A frame packet with one value in all its bytes. With a fill other than 0 it has no trailing
// zeros to leave out, so its record has the full length.
Bytes frameBytes(std::uint8_t fill) {
    return Bytes(FRAME_PACKET_SIZE, fill);
}

// A small recording: a key datagram, then two frames.
Bytes sampleRecording(const std::string& path) {
    host::RecordingWriter writer;
    std::string error;
    EXPECT_TRUE(writer.open(path, error)) << error;
    // The eight bytes of a key datagram. The one at index 6, 0x60, is looked up again after
    // reading back.
    const Bytes keys = {'p', 'l', 'o', 'v', 'i', 'x', 0x60, 9};
    writer.write(host::Record::KEYS, 5, keys.data(), keys.size());
    writer.write(host::Record::FRAME, 5, frameBytes(0xAB).data(), FRAME_PACKET_SIZE);
    // The host frame number needs more than 32 bits, so a writer or reader that cut it to 32 would
    // return 0x23456789 and fail the round trip.
    writer.write(host::Record::FRAME, 0x123456789ULL, frameBytes(0xCD).data(), FRAME_PACKET_SIZE);
    EXPECT_TRUE(writer.close(error)) << error;
    return readFile(path);
}

TEST(Recording, WrittenRecordsReadBackInOrder) {
    const std::string path = tempPath("roundtrip");
    const Bytes file = sampleRecording(path);
    // One file header, three record headers, one key datagram and two untrimmed frames, with
    // nothing between or after them.
    ASSERT_EQ(file.size(),
              static_cast<std::size_t>(host::RECORDING_HEADER_SIZE + 3 * host::RECORD_HEADER_SIZE +
                                       KEYS_PACKET_SIZE + 2 * FRAME_PACKET_SIZE));
    // The length 6 is given because the text ends in a zero byte, at which a plain C string would
    // stop.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), std::string("FREC\x01\x00", 6));

    std::vector<host::Record> records;
    std::string error;
    ASSERT_TRUE(host::readRecording(path, records, error)) << error;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].type, host::Record::KEYS);
    EXPECT_EQ(records[0].hostFrame, 5u);
    EXPECT_EQ(records[0].bytes[6], 0x60);
    EXPECT_EQ(records[1].type, host::Record::FRAME);
    EXPECT_EQ(records[1].bytes, frameBytes(0xAB));
    EXPECT_EQ(records[2].hostFrame, 0x123456789ULL);
    EXPECT_EQ(records[2].bytes, frameBytes(0xCD));
    // A record's offset is where its header starts. The third record lies behind the file header,
    // two complete records with their headers, and nothing else.
    EXPECT_EQ(records[2].offset, host::RECORDING_HEADER_SIZE + 2 * host::RECORD_HEADER_SIZE +
                                     KEYS_PACKET_SIZE + FRAME_PACKET_SIZE);
}

TEST(Recording, TheZerosAfterAListAreLeftOutAndComeBack) {
    const std::string path = tempPath("trimmed");
    Bytes frame(FRAME_PACKET_SIZE, 0);
    frame[0] = 0x01;
    frame[1] = 0xE0;
    frame[6] = 0xB0;  // odd length of the used part: whole words are kept
    // The last two bytes of the packet are not zero although a long run of zeros lies before them;
    // they must survive the trimming.
    frame[FRAME_PACKET_SIZE - 2] = 42;
    frame[FRAME_PACKET_SIZE - 1] = 7;
    Bytes empty(FRAME_PACKET_SIZE, 0);
    host::RecordingWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, error)) << error;
    writer.write(host::Record::FRAME, 1, frame.data(), frame.size());
    writer.write(host::Record::FRAME, 2, empty.data(), empty.size());
    ASSERT_TRUE(writer.close(error)) << error;
    // The first frame is used up to index 6, that is 7 bytes, rounded up to 8, plus its last two
    // bytes. The all-zero frame shrinks to the last two bytes alone.
    EXPECT_EQ(readFile(path).size(),
              static_cast<std::size_t>(host::RECORDING_HEADER_SIZE + 2 * host::RECORD_HEADER_SIZE +
                                       (8 + 2) + 2));

    std::vector<host::Record> records;
    ASSERT_TRUE(host::readRecording(path, records, error)) << error;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].bytes, frame);
    EXPECT_EQ(records[1].bytes, empty);
}

// A file without the recording header is still accepted if it is exactly one frame packet long.
// The last damage case shows the refusal when the length does not fit either.
TEST(Recording, ARawFrameIsOneFrameRecord) {
    const std::string path = tempPath("raw");
    writeFile(path, frameBytes(0x11));
    std::vector<host::Record> records;
    std::string error;
    ASSERT_TRUE(host::readRecording(path, records, error)) << error;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, host::Record::FRAME);
    EXPECT_EQ(records[0].bytes, frameBytes(0x11));
}

// One way to damage a good recording, by cutting it, by changing one byte, or both, and the error
// that must come of it.
struct DamageCase {
    const char* name;
    std::size_t cutTo;    // 0: keep the length
    std::size_t patchAt;  // with patchValue; 0: no patch
    std::uint8_t patchValue;
    std::size_t offset;  // reported
    const char* what;
};

TEST(Recording, DamagedFilesNameTheFileAndTheOffset) {
    // Offset of the second record, the first frame. Faults placed there leave the key record in
    // front of them intact.
    const std::size_t second =
        host::RECORDING_HEADER_SIZE + host::RECORD_HEADER_SIZE + KEYS_PACKET_SIZE;
    // A fault inside a record is reported at the start of that record, not at the damaged byte:
    // the wrong length is patched at second + 9 but reported at second. Faults in the file header
    // name the byte itself or the place where the file ends.
    const DamageCase cases[] = {
        {"short header", 6, 0, 0, 6, "truncated header"},
        {"version", 0, 4, 7, 4, "unsupported version 7"},
        {"record header cut", second + 5, 0, 0, second, "truncated record header"},
        {"record body cut", second + 100, 0, 0, second, "truncated record"},
        {"unknown type", 0, second, 9, second, "unknown record type 9"},
        {"wrong length", 0, second + 9, 0x20, second, "record length"},
        {"no magic, wrong size", 0, 0, 'X', 0, "neither a recording"},
    };
    const std::string path = tempPath("damaged");
    const Bytes good = sampleRecording(path);
    for (const DamageCase& c : cases) {
        Bytes bad = good;
        if (c.cutTo > 0) {
            bad.resize(c.cutTo);
        }
        // The second half of the condition lets a patch at byte 0 through: the 'X' over the first
        // magic byte has patchAt 0 but a value other than 0.
        if (c.patchAt > 0 || c.patchValue != 0) {
            bad[c.patchAt] = c.patchValue;
        }
        writeFile(path, bad);
        std::vector<host::Record> records;
        std::string error;
        EXPECT_FALSE(host::readRecording(path, records, error)) << c.name;
        EXPECT_NE(error.find(path + ": at byte offset " + std::to_string(c.offset) + ": "),
                  std::string::npos)
            << c.name << ": " << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << c.name << ": " << error;
        // The records before the fault are kept: the key datagram for a fault in the second.
        EXPECT_EQ(records.size(), c.offset == second ? 1u : 0u) << c.name;
    }
    std::vector<host::Record> records;
    std::string error;
    EXPECT_FALSE(host::readRecording(tempPath("missing"), records, error));
    EXPECT_NE(error.find(tempPath("missing")), std::string::npos);
}

TEST(Recording, TheHostRecordsWhatItSentAndTookInUpToTheSignal) {
    const std::string base = tempPath("host");
    const std::string file = base + ".rec";
    // Files of an earlier run must go first. An old .rc file would end the wait below before this
    // host has stopped.
    std::remove(file.c_str());
    std::remove((base + ".rc").c_str());
    // timeout sends the host SIGINT after 2 seconds. The trailing & puts the whole group in the
    // background, so std::system returns at once, and the exit code is written only when the host
    // has ended.
    const std::string command = "(timeout -s INT 2 '" FELSHOST_BINARY
                                "' --address 127.0.0.140 --fps 40 --quiet --record '" +
                                file + "' >/dev/null 2>&1; echo $? >'" + base + ".rc') &";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Gives the host time to start before the first datagram goes out.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    Connection link("127.0.0.140");
    std::vector<Bytes> received;
    std::vector<Bytes> sent;
    KeysPacket keys;
    for (int i = 0; i < 10; ++i) {
        // A different ping each round makes the ten datagrams distinct, so a lost, doubled or
        // swapped one shows in the comparison.
        keys.ping = static_cast<std::uint8_t>(i + 1);
        link.SendPacket(keys);
        const std::uint8_t* k = reinterpret_cast<const std::uint8_t*>(&keys);
        sent.emplace_back(k, k + KEYS_PACKET_SIZE);
        FramePacket frame;
        link.ReceivePacket(frame);
        const std::uint8_t* f = reinterpret_cast<const std::uint8_t*>(&frame);
        received.emplace_back(f, f + FRAME_PACKET_SIZE);
    }
    // The host goes on sending until the signal; the tail must be in the file.
    for (int i = 0; i < 100 && readFile(base + ".rc").empty(); ++i) {
        // Waits at most 100 times 50 ms, 5 seconds in all. The shell creates the .rc file before
        // it fills it, so the loop asks for content and not for existence.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(readFile(base + ".rc").empty()) << "the host did not end";

    std::vector<host::Record> records;
    std::string error;
    ASSERT_TRUE(host::readRecording(file, records, error)) << error;
    std::vector<Bytes> recordedKeys;
    std::vector<Bytes> recordedFrames;
    std::uint64_t lastFrame = 0;
    for (const host::Record& r : records) {
        if (r.type == host::Record::KEYS) {
            recordedKeys.push_back(r.bytes);
        } else {
            // The first frame may have any number; from then on each must be one higher than the
            // one before.
            if (!recordedFrames.empty()) {
                EXPECT_EQ(r.hostFrame, lastFrame + 1) << "frames are recorded in order";
            }
            lastFrame = r.hostFrame;
            recordedFrames.push_back(r.bytes);
        }
    }
    EXPECT_EQ(recordedKeys, sent);
    // Every frame received is in the recording, in the same order, byte for byte.
    std::size_t next = 0;
    // Both lists are walked forward once. Recorded frames that were not received here are skipped,
    // and next stays on the last match, so a frame recorded out of order is not found.
    for (const Bytes& frame : received) {
        while (next < recordedFrames.size() && recordedFrames[next] != frame) {
            ++next;
        }
        ASSERT_LT(next, recordedFrames.size()) << "a received frame is missing";
    }
    // Frames went on after the last one read here (about 40 a second for over a second).
    EXPECT_GT(recordedFrames.size() - next, 20u);
}

}  // namespace
