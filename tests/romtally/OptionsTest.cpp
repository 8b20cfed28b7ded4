/*
 * Checks how the command line becomes an Options value, the address range derived from it, how
 * large a memory image may grow and how the output file name is formed. Parse runs
 * ParseCommandLine and requires it to ask for a run. DeriveRange then rounds the range to 256-byte
 * pages. Its Span sizes a MemoryImage of two bytes per address, and OutputFileName works from the
 * input name and the binary flag.
 */
#include "romtally/Options.h"

#include <gtest/gtest.h>

#include "romtally/HexValue.h"
#include "romtally/MemoryImage.h"
#include "romtally/OutputName.h"

namespace trelvin::romtally {
namespace {

// Fails the test unless parsing asks for a run, yet still returns what was parsed, so one test can
// go on to check its other fields.
Options Parse(std::vector<std::string_view> args) {
    Options options;
    EXPECT_EQ(ParseCommandLine(args, options), CommandLine::kRun);
    return options;
}

TEST(Options, ReadsEveryOptionInEitherCase) {
    // Option letters come in both cases here: -b and -c in lower case, -E, -S, -V and -X in upper.
    const Options o = Parse({"fw.s19", "-b1234", "-E5678", "-cABCD", "-S1000", "-V11223344", "-X", "other"});
    EXPECT_EQ(o.inputName, "fw.s19");
    EXPECT_EQ(o.begin, 0x1234u);
    EXPECT_EQ(o.end, 0x5678u);
    EXPECT_EQ(o.checksumAddress, 0xABCDu);
    EXPECT_TRUE(o.modification.enabled);
    EXPECT_EQ(o.modification.address, 0x1000u);
    EXPECT_EQ(o.modification.value, 0x11223344u);
    EXPECT_TRUE(o.binary);
}

TEST(Options, ValueRules) {
    // Lower case digits, bits past the 32nd lost, a later option wins, an
    // empty value is 0, the checksum address defaults to -e minus 1 (of the
    // value as given), wrapping below 0.
    const Options o = Parse({"f", "-bff", "-b123456789", "-e3fff", "-s"});
    // -b is given twice, and the later nine-digit 123456789 wins; only its low 32 bits, 23456789h,
    // are kept.
    EXPECT_EQ(o.begin, 0x23456789u);
    // -e3fff gives 3FFFh, so the default checksum address is 3FFEh.
    EXPECT_EQ(o.checksumAddress, 0x3FFEu);
    // A bare -s enables the modification at address 0.
    EXPECT_TRUE(o.modification.enabled);
    EXPECT_EQ(o.modification.address, 0u);
    // An empty -e is 0, and 0 minus 1 wraps to FFFFFFFFh.
    EXPECT_EQ(Parse({"f", "-b0", "-e"}).checksumAddress, 0xFFFFFFFFu);
}

TEST(Options, NoArgumentAsksForTheUsageText) {
    Options o;
    EXPECT_EQ(ParseCommandLine({}, o), CommandLine::kUsage);
}

// 1234h rounds down to 1200h and 5678h rounds up to 5700h, giving a span of 4500h. Contains takes
// both ends, and the image holds 8A00h bytes.
TEST(Range, RoundsToWholePagesAndKeepsTheEndInside) {
    Options o = Parse({"f", "-b1234", "-e5678"});
    const Range r = DeriveRange(o);
    EXPECT_EQ(r.start, 0x1200u);
    EXPECT_EQ(r.end, 0x5700u);
    EXPECT_EQ(r.Span(), 0x4500u);
    EXPECT_TRUE(r.Contains(0x1200));
    EXPECT_TRUE(r.Contains(0x5700));  // the spare block's address
    EXPECT_FALSE(r.Contains(0x11FF));
    EXPECT_FALSE(r.Contains(0x5701));
    MemoryImage image;
    ASSERT_TRUE(image.Allocate(r.Span()));
    EXPECT_EQ(image.Size(), 2 * 0x4500u);

    // The top of the address space: the range end lies past 32 bits.
    o = Parse({"f", "-bFFFFFF00", "-eFFFFFFFF"});
    // FFFFFFFFh rounds up to 100000000h, which no 32-bit value holds, yet the span of 100h still
    // comes out and the top address is inside.
    EXPECT_EQ(DeriveRange(o).Span(), 0x100u);
    EXPECT_TRUE(DeriveRange(o).Contains(0xFFFFFFFF));
}

TEST(Range, TheBlockTableLimitAndReversedRanges) {
    MemoryImage image;
    // A span of 4FF00h doubles to 9FE00h image bytes, which is 2558 blocks of 256. A span of
    // 50000h needs 2560 blocks and is refused.
    EXPECT_TRUE(image.Allocate(0x4FF00));  // 2558 blocks and the spare one
    EXPECT_FALSE(image.Allocate(0x50000));
    // When begin lies above end, Span is 0 and no image is allocated. RequiredBytes gives the
    // wrapped size, doubled, instead.
    const Options reversed = Parse({"f", "-b2000", "-e1000"});
    EXPECT_EQ(DeriveRange(reversed).Span(), 0u);
    EXPECT_FALSE(image.Allocate(DeriveRange(reversed).Span()));
    EXPECT_EQ(DeriveRange(reversed).RequiredBytes(), 2 * 0xFFFFF100ull);
}

TEST(OutputName, Rules) {
    struct Case {
        const char* input;
        bool binary;
        const char* output;
    };
    // _chk goes before the last dot after the last slash or backslash. Binary output takes .bin,
    // and a name with no extension takes .s19. Surrounding blanks are dropped, and a dot standing
    // first does not start an extension.
    for (const Case& c : {
             Case{"fw.s19", false, "fw_chk.s19"},
             Case{"fw.s19", true, "fw_chk.bin"},
             Case{"APP.P.S", true, "APP.P_chk.bin"},
             Case{"APP.MHX", false, "APP_chk.MHX"},
             Case{"C:\\a.b\\fw", false, "C:\\a.b\\fw_chk.s19"},
             Case{"/a.b/fw", false, "/a.b/fw_chk.s19"},
             Case{"/a.b/fw", true, "/a.b/fw_chk.bin"},
             Case{"  fw.s19 \t", false, "fw_chk.s19"},
             Case{".s19", false, ".s19_chk.s19"},  // the first character is never the dot
             Case{"fw.", false, "fw_chk."},
             Case{"dir/fw.long-extension-of-many-characters", false,
                  "dir/fw_chk.long-extension-of-many-characters"},
         }) {
        EXPECT_EQ(OutputFileName(c.input, c.binary), c.output) << c.input;
    }
}

}  // namespace
}  // namespace trelvin::romtally
