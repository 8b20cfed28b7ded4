#include "romtally/ChecksumRun.h"

#include <gtest/gtest.h>

#include <string>

#include "romtally/HexValue.h"

namespace trelvin::romtally {
namespace {

class RecordingConsole final : public Console {
public:
    void Out(std::string_view text) override { out.append(text); }
    std::string out;
};

// One run of both passes over an input, read through a small buffer or (with
// inMemory) lying in memory as a whole, as a mapped file does.
struct Harness {
    Harness(std::string input, std::vector<std::string_view> args, bool inMemory)
        : text(std::move(input)),
          source(text),
          reader(inMemory ? LineReader(text.data(), text.size()) : LineReader(source, 64)) {
        args.insert(args.begin(), "in.s19");
        EXPECT_EQ(ParseCommandLine(args, options), CommandLine::kRun);
        range = DeriveRange(options);
        EXPECT_TRUE(image.Allocate(range.Span()));
    }
    uint16_t FirstPass() {
        ChecksumRun run(options, range, reader, console);
        run.FirstPass(image);
        return image.Checksum();
    }
    std::string BothPasses() {
        ChecksumRun run(options, range, reader, console);
        run.FirstPass(image);
        RecordWriter writer(sink, options.binary);
        run.SecondPass(image.Checksum(), writer);
        modified = run.Modified();
        return sink.bytes;
    }
    std::string text;
    MemorySource source;
    LineReader reader;
    Options options;
    Range range;
    MemoryImage image;
    RecordingConsole console;
    StringSink sink;
    bool modified = false;
};

// Every case runs with both readers.
class FirstPass : public ::testing::TestWithParam<bool> {};
class SecondPass : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(Streamed, FirstPass, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(InMemory, FirstPass, ::testing::Values(true));
INSTANTIATE_TEST_SUITE_P(Streamed, SecondPass, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(InMemory, SecondPass, ::testing::Values(true));

TEST_P(FirstPass, TheWorkedExampleGivesCBED) {
    Harness h("S10500001234B4\nS9030000FC\n", {"-b0", "-eFF"}, GetParam());
    EXPECT_EQ(h.FirstPass(), 0xCBED);
    EXPECT_EQ(h.image.Bytes()[0], 0x12);
    EXPECT_EQ(h.image.Bytes()[1], 0x34);
    EXPECT_EQ(h.console.out, "");
}

TEST_P(FirstPass, DataLandsAtTwiceItsDistanceFromTheRangeStart) {
    Harness h("S1050010ABCD72\n", {"-b0", "-eFF"}, GetParam());
    h.FirstPass();
    EXPECT_EQ(h.image.Bytes()[0x1F], 0xFF);
    EXPECT_EQ(h.image.Bytes()[0x20], 0xAB);
    EXPECT_EQ(h.image.Bytes()[0x21], 0xCD);
    EXPECT_EQ(h.image.Bytes()[0x22], 0xFF);
}

TEST_P(FirstPass, DataRunsOnAcrossBlockBorders) {
    // 16 bytes at address 7Ch: image offsets F8h-107h, across the border of
    // the first two 256-byte blocks.
    Harness h("S113007C000102030405060708090A0B0C0D0E0FF8\n", {"-b0", "-e1FF"}, GetParam());
    h.FirstPass();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(h.image.Bytes()[0xF8 + i], i);
}

TEST_P(FirstPass, RecordsAtTheRangeEndGoToTheSpareBlock) {
    // One record starts at the range end (100h), one runs past it from FFh.
    // Neither changes the checksum of an otherwise empty range, and the
    // first pass counts them as data found (no warning).
    Harness h("S1050100AABB94\nS10700FF112233444F\n", {"-b0", "-eFF"}, GetParam());
    const uint16_t sum = h.FirstPass();
    EXPECT_EQ(h.console.out, "");
    EXPECT_EQ(h.image.Bytes()[0x1FE], 0x11);
    EXPECT_EQ(h.image.Bytes()[0x1FF], 0x22);
    // Only the word at FFh (1122h LE -> 2211h) differs from an empty range.
    const uint32_t total = 255u * 0xFFFF + 0x2211;
    EXPECT_EQ(sum, static_cast<uint16_t>(~(total + (total >> 16))));
}

TEST_P(FirstPass, AnEmptyRangeWarnsAndSumsToZero) {
    Harness h("S00600004844521B\nS1050300AABB92\n\nnot a record\nS9030000FC\n", {"-b0", "-eFF"}, GetParam());
    EXPECT_EQ(h.FirstPass(), 0x0000);
    EXPECT_EQ(h.console.out, "Warning: No data found in specified unbanked area!\n");
}

TEST_P(FirstPass, AnInvalidRecordEndsTheRunWithItsLine) {
    for (const auto& [input, message] : {
             std::pair<std::string, std::string>{"S10500001234B4\nS10500001234B5\n",
                                                 "Error in S-Record line 2:\nS10500001234B5\n"},
             {"S4030000FC\n", "Error in S-Record line 1:\nS4030000FC\n"},
             {"\nS1010000FE\n", "Error in S-Record line 2:\nS1010000FE\n"},
             {"S1" + std::string(700, '0') + "\n", "Error in S-Record line 1:\nS1" + std::string(597, '0') + "\n"},
         }) {
        Harness h(input, {"-b0", "-eFF"}, GetParam());
        try {
            h.FirstPass();
            ADD_FAILURE() << input.substr(0, 30) << " accepted";
        } catch (const ToolError& e) {
            EXPECT_EQ(e.Text(), message);
        }
    }
}

TEST_P(SecondPass, WritesTheRangeTheChecksumAndTheTermination) {
    // Lines: S0, S5, data in range, data out of range (line 4), S9, and a
    // line after the termination that the second pass never reads (the
    // first skips it).
    Harness h("S00600004844521B\r\nS5030003F9\r\nS10500001234B4\r\nS1050300AABB92\r\nS9030000FC\r\njunk\r\n",
              {"-b0", "-eFF"}, GetParam());
    EXPECT_EQ(h.BothPasses(),
              "S00600004844521B\r\nS5030003F9\r\nS10500001234B4\r\nS307000000FEEDCB42\r\nS9030000FC\r\n");
    EXPECT_EQ(h.console.out, "Warning: Address out of range in line 4 (ignored):\nS1050300AABB92\n");
}

TEST_P(SecondPass, WithoutTerminationTheChecksumRecordComesLast) {
    Harness h("S10500001234B4\n", {"-b0", "-eFF", "-c10"}, GetParam());
    EXPECT_EQ(h.BothPasses(), "S10500001234B4\r\nS30700000010EDCB30\r\n");
}

TEST_P(SecondPass, RejectsTheEmptyLineTheFirstPassSkipped) {
    Harness h("S10500001234B4\n\nS9030000FC\n", {"-b0", "-eFF"}, GetParam());
    try {
        h.BothPasses();
        ADD_FAILURE() << "empty line accepted";
    } catch (const ToolError& e) {
        EXPECT_EQ(e.Text(), "Error in S-Record line 2:\n\n");
    }
    EXPECT_EQ(h.sink.bytes, "S10500001234B4\r\n") << "what came before the fault was written";
}

TEST_P(SecondPass, ModificationChangesImageAndOutput) {
    Harness h("S10B0FFE0001020304050607CB\nS9030000FC\n", {"-b0", "-e1FFF", "-S1000", "-V11223344"}, GetParam());
    const std::string out = h.BothPasses();
    EXPECT_TRUE(h.modified);
    EXPECT_EQ(out.substr(0, 28), "S10B0FFE00014433221106072F\r\n");
    const uint8_t* at = h.image.Bytes() + 2 * 0xFFE;
    EXPECT_EQ(std::vector<uint8_t>(at, at + 8), (std::vector<uint8_t>{0, 1, 0x44, 0x33, 0x22, 0x11, 6, 7}));
}

}  // namespace
}  // namespace trelvin::romtally
