// libFuzzer target: the record parser, the first pass into the image, the
// checksum and the second pass with both output forms, all in memory.
//
// Input: a 12-byte header of settings, then the S-record file.
//   byte 0      bit 0 raw-byte output, bit 1 modification on, bit 2 addresses
//               shifted up by 16 bits (S2/S3 ranges), bits 4-7 the reader's
//               chunk size (small ones cross lines over chunk borders)
//   bytes 1-2   -b, bytes 3-4 -e, bytes 5-6 -s (big-endian), 7-10 -v
//   byte 11     -c low byte
// Every fault must come out as a ToolError; the sanitizers catch the rest.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "romtally/ChecksumRun.h"
#include "romtally/HexValue.h"

using namespace trelvin::romtally;

namespace {

class NullConsole final : public Console {
public:
    void Out(std::string_view text) override { bytes += text.size(); }
    size_t bytes = 0;
};

uint32_t Word(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHeader = 12;
    if (size < kHeader) return 0;
    const uint8_t flags = data[0];
    const int shift = (flags & 4) ? 16 : 0;
    Options options;
    options.binary = flags & 1;
    options.begin = Word(data + 1) << shift;
    options.end = Word(data + 3) << shift | (shift ? 0xFFFF : 0);
    options.modification.enabled = flags & 2;
    options.modification.address = Word(data + 5) << shift;
    options.modification.value =
        static_cast<uint32_t>(data[7]) << 24 | data[8] << 16 | data[9] << 8 | data[10];
    options.checksumAddress = options.end - data[11];
    const size_t chunk = size_t{16} << (flags >> 4);

    const Range range = DeriveRange(options);
    MemoryImage image;
    if (!image.Allocate(range.Span())) return 0;

    MemorySource source(std::string_view(reinterpret_cast<const char*>(data + kHeader), size - kHeader));
    LineReader reader(source, chunk);
    NullConsole console;
    StringSink sink;
    RecordWriter writer(sink, options.binary);
    try {
        ChecksumRun run(options, range, reader, console);
        run.FirstPass(image);
        run.SecondPass(image.Checksum(), writer);
    } catch (const ToolError& error) {
        if (error.Text().empty()) std::abort();
        return 0;
    }
    // A finished run always ends with the checksum record (and maybe a
    // termination record after it).
    if (sink.bytes.empty()) std::abort();
    return 0;
}
