// libFuzzer target: the record parser, the first pass into the image, the
// checksum and the second pass with both output forms, all in memory.
//
// Input: a 12-byte header of settings, then the S-record file.
//   byte 0      bit 0 raw-byte output, bit 1 modification on, bit 2 addresses
//               shifted up by 16 bits (S2/S3 ranges), bits 4-6 the reader's
//               chunk size (small ones cross lines over chunk borders)
//   bytes 1-2   -b, bytes 3-4 -e, bytes 5-6 -s (big-endian), 7-10 -v
//   byte 11     -c low byte
// Every fault must come out as a ToolError; the sanitizers catch the rest.
// The file is run twice, read through a buffer and lying in memory as a
// whole (where the second pass does not parse again); both runs must give
// the same output, messages and checksum.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "romtally/ChecksumRun.h"
#include "romtally/HexValue.h"

using namespace trelvin::romtally;

namespace {

uint32_t Word(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }

struct Outcome {
    std::string output;
    std::string console;
    std::string error;
    bool modified = false;
    bool operator==(const Outcome&) const = default;
};

class TextConsole final : public Console {
public:
    void Out(std::string_view text) override { text_.append(text); }
    std::string text_;
};

Outcome RunBoth(const Options& options, const Range& range, LineReader& reader) {
    Outcome outcome;
    MemoryImage image;
    if (!image.Allocate(range.Span())) std::abort();  // the caller kept to the block table
    TextConsole console;
    StringSink sink;
    RecordWriter writer(sink, options.binary);
    ChecksumRun run(options, range, reader, console);
    try {
        run.FirstPass(image);
        run.SecondPass(image.Checksum(), writer);
    } catch (const ToolError& error) {
        if (error.Text().empty()) std::abort();
        outcome.error = error.Text();
    }
    // A finished run always wrote the checksum record.
    if (outcome.error.empty() && sink.bytes.empty()) std::abort();
    outcome.output = std::move(sink.bytes);
    outcome.console = std::move(console.text_);
    outcome.modified = run.Modified();
    return outcome;
}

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
    const size_t chunk = size_t{16} << ((flags >> 4) & 7);

    const Range range = DeriveRange(options);
    if (range.Span() == 0 || 2 * range.Span() / MemoryImage::kBlockSize + 1 > MemoryImage::kMaxBlocks) return 0;

    const std::string_view file(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
    MemorySource source(file);
    LineReader streamed(source, chunk);
    const Outcome a = RunBoth(options, range, streamed);

    std::string copy(file);
    LineReader inMemory(copy.data(), copy.size());
    const Outcome b = RunBoth(options, range, inMemory);
    if (!(a == b)) std::abort();
    return 0;
}
