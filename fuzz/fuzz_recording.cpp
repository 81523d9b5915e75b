// Fuzz target: the frame dump's recording reader on the input as a file's bytes, then
// the frames it returns through the dump's decoder and listing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framedump.h"
#include "fuzz_common.h"
#include "recording.h"

namespace {

std::string inputPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceStdout();
    // One file per process, so parallel jobs do not share it.
    const char* const dir = std::getenv("TMPDIR");
    std::random_device random;
    inputPath = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/fuzz_recording." +
                std::to_string(random()) + ".frec";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(inputPath.c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) {
        std::abort();
    }

    std::vector<host::Record> records;
    std::string error;
    const bool intact = host::readRecording(inputPath, records, error);
    if (!intact && error.empty()) {
        std::abort();  // a fault must come with its message
    }
    fuzz::resetPlayer();
    dump::Decoder decoder;
    for (const host::Record& record : records) {
        if (record.type != host::Record::FRAME) {
            continue;
        }
        if (record.bytes.size() != static_cast<std::size_t>(FRAME_PACKET_SIZE)) {
            std::abort();  // the reader promises whole frames
        }
        FramePacket packet;
        std::memcpy(&packet, record.bytes.data(), sizeof packet);
        decoder.decode(packet);
        (void)dump::listFrame(packet);
        (void)dump::describeJson(0, packet, decoder.status());
    }
    std::remove(inputPath.c_str());
    return 0;
}
