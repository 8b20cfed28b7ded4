/*
 * Tests the record layer in-process: ParseRecord, the hex readers and RecordWriter. ParseRecord
 * gets a writable line buffer, its length, a Modification, the line number used in error texts and
 * a Record to fill. It returns false for a malformed record and throws ToolError for a character
 * that is not a hex digit. When a Modification hits an S1 record it rewrites the data digits and
 * the checksum in the buffer. The many-bytes hex readers are checked against the pair table
 * detail::kPairs, and the writer against hand-made text and byte strings.
 */
#include "romtally/SRecord.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "romtally/HexValue.h"
#include "romtally/RecordWriter.h"

namespace trelvin::romtally {
namespace {

// type, address and data are compared only when valid is true.
struct ParseCase {
    const char* name;
    std::string line;
    bool valid;
    int type;
    uint32_t address;
    std::vector<uint8_t> data;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.line; }

class ParseRecordTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseRecordTable, ReadsTypeAddressAndData) {
    const ParseCase& c = GetParam();
    std::string line = c.line;
    Record record;
    ASSERT_EQ(ParseRecord(line.data(), line.size(), Modification{}, 1, record), c.valid);
    // With an empty Modification the buffer must come back unchanged, valid or not.
    EXPECT_EQ(line, c.line) << "an unmodified line stays as it was";
    if (!c.valid) return;
    EXPECT_EQ(record.type, c.type);
    EXPECT_EQ(record.address, c.address);
    EXPECT_EQ(std::vector<uint8_t>(record.data, record.data + record.length), c.data);
    EXPECT_FALSE(record.modified);
}

// The checksum is the complement of the low byte of the sum of the count, address and data bytes:
// for S10500001234B4, 05h+00h+00h+12h+34h is 4Bh, complement B4h. S1, S2 and S3 carry two, three
// and four address bytes.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseRecordTable,
    ::testing::Values(
        ParseCase{"S1", "S10500001234B4", true, kS1, 0x0000, {0x12, 0x34}},
        ParseCase{"S1LowerCaseDigits", "S1050000abcd82", true, kS1, 0x0000, {0xAB, 0xCD}},
        ParseCase{"S2", "S20601234501028D", true, kS2, 0x012345, {0x01, 0x02}},
        ParseCase{"S3", "S30700FF0000AA55FA", true, kS3, 0x00FF0000, {0xAA, 0x55}},
        // The S0 address field counts as data.
        ParseCase{"S0", "S00600004844521B", true, kS0, 0, {0x00, 0x00, 0x48, 0x44, 0x52}},
        ParseCase{"S5", "S5030003F9", true, kS5, 0x0003, {}},
        ParseCase{"S7", "S70500000000FA", true, kS7, 0, {}},
        ParseCase{"S8", "S804000100FA", true, kS8, 0x000100, {}},
        ParseCase{"S9", "S9030000FC", true, kS9, 0, {}},
        ParseCase{"TrailingTextIgnored", "S9030000FCxyz", true, kS9, 0, {}},
        ParseCase{"WrongChecksum", "S10500001234B5", false, 0, 0, {}},
        ParseCase{"S4", "S4030000FC", false, 0, 0, {}},
        ParseCase{"S6", "S6030000FC", false, 0, 0, {}},
        ParseCase{"NoS", "X10500001234B4", false, 0, 0, {}},
        ParseCase{"Empty", "", false, 0, 0, {}},
        ParseCase{"TypeOnly", "S1", false, 0, 0, {}},
        // A count smaller than the address bytes plus the checksum byte.
        ParseCase{"CountBelowAddress", "S1010000FE", false, 0, 0, {}},
        ParseCase{"CountZeroS0", "S000FF", false, 0, 0, {}},
        ParseCase{"CountCoversAddressOnlyS3", "S30412345678", false, 0, 0, {}},
        // Lines that end before the count says: nothing past them is read.
        ParseCase{"TruncatedData", "S1050000123", false, 0, 0, {}},
        ParseCase{"MissingChecksum", "S105000012", false, 0, 0, {}},
        ParseCase{"BigCountShortLine", "S1FF0000", false, 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The characters of a record go through the hex rule: a non-digit ends the
// program with the line counter and the (upper-cased) character.
TEST(ParseRecord, NonHexDigitIsTheHexadecimalError) {
    struct Case {
        std::string line;
        std::string shown;
    };
    // The bad character sits in the count, in the data and in the checksum; the lower-case z is
    // shown as Z.
    for (const Case& c : {Case{"S1G500001234B4", "G"}, Case{"S10500001z34B4", "Z"}, Case{"S10500001234 4", " "}}) {
        std::string line = c.line;
        Record record;
        try {
            ParseRecord(line.data(), line.size(), Modification{}, 17, record);
            ADD_FAILURE() << c.line << " was accepted";
        } catch (const ToolError& e) {
            EXPECT_EQ(e.Text(), "\nERROR in line 17: Illegal character \"" + c.shown +
                                    "\" in number\nProgram terminated.\n");
        }
    }
}

// The readers of four and eight bytes at a time must agree with the pair
// table on every character, the ones next to the digit and letter ranges
// above all.
TEST(HexValue, ManyBytesAtOnceAgreeWithPairByPair) {
    // The first 22 characters are the valid digits; the rest lie next to the digit and letter
    // ranges or are control and high bytes, with NUL last.
    const std::string chars = std::string("0123456789abcdefABCDEF/:@G`g \x10\x19\x7F\x80\xB0\xC1\xFF", 34) + '\0';
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> pick(0, chars.size() - 1);
    for (int round = 0; round < 20000; ++round) {
        char text[16];
        // Mostly valid digits, so that both answers are exercised.
        for (char& c : text) c = round % 3 == 0 ? chars[pick(rng)] : chars[pick(rng) % 22];
        if (round % 3 == 1) text[pick(rng) % 16] = chars[22 + pick(rng) % 12];  // one bad character
        uint8_t expected[8];
        bool valid = true, firstHalf = true;
        for (int i = 0; i < 8; ++i) {
            // The pair table is indexed by the two characters as a 16-bit key, first character
            // high, and holds a negative value for an invalid pair.
            const int v = detail::kPairs.value[static_cast<uint8_t>(text[2 * i]) << 8 | static_cast<uint8_t>(text[2 * i + 1])];
            valid = valid && v >= 0;
            // ParseHexBytes4 reads only the first eight characters, so its answer depends on the
            // first four pairs alone.
            if (i == 3) firstHalf = valid;
            expected[i] = static_cast<uint8_t>(v);
        }
        uint32_t four = 0;
        ASSERT_EQ(ParseHexBytes4(text, four), firstHalf) << std::string(text, 8);
        if (firstHalf) {
            EXPECT_EQ(std::memcmp(&four, expected, 4), 0) << std::string(text, 8);
        }

        uint8_t eight[8] = {};
        // The sum starts at 5 to show that ParseHexBytes8 adds each byte to a running total, and
        // adds nothing when any of the 16 characters is bad.
        unsigned sum = 5;
        ASSERT_EQ(ParseHexBytes8(text, eight, sum), valid) << std::string(text, 16);
        if (valid) {
            EXPECT_EQ(std::memcmp(eight, expected, 8), 0) << std::string(text, 16);
            unsigned expectedSum = 5;
            for (const uint8_t b : expected) expectedSum += b;
            EXPECT_EQ(sum, expectedSum);
        } else {
            EXPECT_EQ(sum, 5u) << "nothing added for a bad character";
        }
    }
}

TEST(ParseRecord, LongRecordsReadTheSameManyAtATime) {
    // 32 data bytes, upper and lower case; then the first bad character at
    // every position of the data is the one reported.
    std::string line = "S325000000006C0A180AFD53CD4BB8BE66BA0F95AF4A40B2A726D8A194178B61CF7C4A70A33AF6";
    std::string lower = line;
    for (size_t i = 2; i < lower.size(); ++i) lower[i] = static_cast<char>(std::tolower(lower[i]));
    Record upperRecord, lowerRecord;
    ASSERT_TRUE(ParseRecord(line.data(), line.size(), Modification{}, 1, upperRecord));
    ASSERT_TRUE(ParseRecord(lower.data(), lower.size(), Modification{}, 1, lowerRecord));
    EXPECT_EQ(upperRecord.length, 32);
    EXPECT_EQ(upperRecord.data[0], 0x6C);
    EXPECT_EQ(upperRecord.data[31], 0x3A);
    EXPECT_EQ(std::memcmp(upperRecord.data, lowerRecord.data, 32), 0);
    // Positions 0-11 are S3, the count and the address, so the bad 'g' goes into every data and
    // checksum position.
    for (size_t at = 12; at < line.size(); ++at) {
        std::string bad = line;
        bad[at] = 'g';
        Record record;
        try {
            ParseRecord(bad.data(), bad.size(), Modification{}, 3, record);
            ADD_FAILURE() << "bad character at " << at << " accepted";
        } catch (const ToolError& e) {
            EXPECT_EQ(e.Text(), "\nERROR in line 3: Illegal character \"G\" in number\nProgram terminated.\n");
        }
    }
    // A checksum byte off by one is caught whatever the data path.
    line.back() = '7';
    EXPECT_FALSE(ParseRecord(line.data(), line.size(), Modification{}, 1, upperRecord));
}

TEST(ParseRecord, ModificationRewritesDataDigitsAndChecksum) {
    // S1 at 0FFEh with 8 data bytes; -s1000 -v11223344 hits the third to
    // sixth bytes (addresses 1000h-1003h), least significant byte first.
    std::string line = "S10B0FFE0001020304050607CB";
    const Modification mod{true, 0x1000, 0x11223344};
    Record record;
    ASSERT_TRUE(ParseRecord(line.data(), line.size(), mod, 1, record));
    EXPECT_TRUE(record.modified);
    EXPECT_EQ(std::vector<uint8_t>(record.data, record.data + record.length),
              (std::vector<uint8_t>{0x00, 0x01, 0x44, 0x33, 0x22, 0x11, 0x06, 0x07}));
    // New checksum: 0Bh+0Fh+FEh+00h+01h+44h+33h+22h+11h+06h+07h is 1D0h, and the complement of D0h
    // is 2Fh.
    EXPECT_EQ(line, "S10B0FFE00014433221106072F");
    // The rewritten line is a valid record in its own right.
    Record again;
    EXPECT_TRUE(ParseRecord(line.data(), line.size(), Modification{}, 1, again));
}

// The record at 0FFFh holds 12h 34h, so only the low byte ABh of the value reaches it, at 1000h;
// the recomputed checksum replaces the wrong stored one: 05h+0Fh+FFh+12h+ABh is 1D0h, complement
// 2Fh.
TEST(ParseRecord, ModificationMakesAWrongChecksumRight) {
    std::string line = "S1050FFF123400";  // stored checksum wrong
    Record record;
    ASSERT_TRUE(ParseRecord(line.data(), line.size(), Modification{true, 0x1000, 0xAB}, 1, record));
    EXPECT_EQ(line, "S1050FFF12AB2F");
}

// The S2 record covers 0010h but is not S1, and the S1 record at 0020h lies past 0010h-0013h;
// neither buffer changes.
TEST(ParseRecord, ModificationTouchesOnlyS1RecordsInItsRange) {
    for (std::string line : {std::string("S2060010000102E6"), std::string("S10500200102D7")}) {
        const std::string before = line;
        Record record;
        ASSERT_TRUE(ParseRecord(line.data(), line.size(), Modification{true, 0x0010, 0xFFFFFFFF}, 1, record));
        EXPECT_FALSE(record.modified) << before;
        EXPECT_EQ(line, before);
    }
}

TEST(RecordWriter, TextLinesEndInCrLfAndRawBytesFollowTheDigits) {
    StringSink text, raw;
    RecordWriter(text, false).Write("S10500001234B4", 1);
    RecordWriter(raw, true).Write("S10500001234B4", 1);
    EXPECT_EQ(text.bytes, "S10500001234B4\r\n");
    EXPECT_EQ(raw.bytes, std::string("\x01\x05\x00\x00\x12\x34\xB4", 7));
}

TEST(RecordWriter, RawFormDropsAnOddLastDigitAndChecksTheRest) {
    StringSink raw;
    RecordWriter(raw, true).Write("S9030000FC1", 1);
    EXPECT_EQ(raw.bytes, std::string("\x09\x03\x00\x00\xFC", 5));
    // A digit pair that is not hex throws ToolError in the raw form.
    EXPECT_THROW(RecordWriter(raw, true).Write("S9030000FCQQ", 4), ToolError);
}

TEST(RecordWriter, ChecksumRecordCarriesTheWordLowByteFirst) {
    // The S3 count 07h covers four address bytes, two value bytes and the checksum:
    // 07h+FEh+EDh+CBh is 2BDh, and the complement of BDh is 42h.
    EXPECT_EQ(ChecksumRecordLine(0x000000FE, 0xCBED), "S307000000FEEDCB42");
    EXPECT_EQ(ChecksumRecordLine(0x00FFFBFE, 0x0000), "S30700FFFBFE000000");
}

}  // namespace
}  // namespace trelvin::romtally
