// The pure frame builders and decoders of the sensor protocols.
#include <gtest/gtest.h>

#include <cmath>

#include "sensor/ProtocolFrames.h"
#include "sensor/UnlockCode.h"
#include "tests/protocols/ScriptedSensor.h"

namespace trelvin {
namespace {

using namespace frames;

TEST(ProtocolFramesTest, RequestFramesByteForByte) {
    struct Case {
        const char* what;
        CanFrame frame;
        const char* line;
    };
    // Nodes 7Fh and 5 show the request id as 600h plus node (67Fh, 605h). The index goes low byte
    // first and then the subindex, so 2001h sub 0 is 01 20 00. A 32-bit value fills bytes 4 to 7
    // low byte first, so a firmware size of 61440 (0xF000) reads 00 F0 00 00 after object 1F50h
    // sub 1.
    const Case cases[] = {
        {"SDO upload", MakeSdo(0x67F, kSdoUpload, {0x2001, 0}),
         "TX->ID:0000067Fh,L=8,[40][01][20][00][00][00][00][00]"},
        {"SDO download", MakeSdo(0x605, kSdoDownload4, {0x1010, 1}, 0x65766173),
         "TX->ID:00000605h,L=8,[23][10][10][01][73][61][76][65]"},
        {"revision", MakeRevisionRequest(), "TX->ID:000007EAh,L=2,[00][FE]"},
        {"NMT start", MakeNmt(kNmtStart, 0), "TX->ID:00000000h,L=2,[01][00]"},
        {"NMT reset", MakeNmt(kNmtReset, 0x7F), "TX->ID:00000000h,L=2,[81][7F]"},
        {"stream on", MakeStreamCommand(kStreamOn),
         "TX->ID:10FF54D4h,L=8,E,[03][00][00][00][00][00][00][00]"},
        {"initiate 60 KiB", MakeFirmwareInitiate(0x7F, 61440),
         "TX->ID:0000067Fh,L=8,[21][50][1F][01][00][F0][00][00]"},
        {"initiate 0", MakeFirmwareInitiate(5, 0),
         "TX->ID:00000605h,L=8,[21][50][1F][01][00][00][00][00]"},
    };
    // Each frame is checked through TxLine, so the builder and the adapter's log format must both
    // agree with the expected text.
    for (const Case& c : cases) EXPECT_EQ(test::TxLine(c.frame), c.line) << c.what;
}

TEST(ProtocolFramesTest, UnlockFrameCarriesTheCode) {
    UnlockCode code;
    // The three characters of "a#Z" go unchanged into bytes 4 to 6 of a download to 2000h sub 0,
    // as their ASCII codes 61, 23 and 5A. The scripted sensor compares the same three bytes.
    ASSERT_TRUE(ParseUnlockCode("a#Z", code));
    EXPECT_EQ(test::TxLine(MakeUnlock(0x67F, code)),
              "TX->ID:0000067Fh,L=8,[22][00][20][00][61][23][5A][00]");
}

TEST(ProtocolFramesTest, UnlockCodeSettingFallsBackToTheDefault) {
    // Only exactly three printable characters are taken. Empty input, two or four characters, and
    // text with a blank all fall back to the default.
    EXPECT_EQ(UnlockCodeFromSetting(""), DefaultUnlockCode());
    EXPECT_EQ(UnlockCodeFromSetting("ab"), DefaultUnlockCode());
    EXPECT_EQ(UnlockCodeFromSetting("abcd"), DefaultUnlockCode());
    EXPECT_EQ(UnlockCodeFromSetting("a c"), DefaultUnlockCode());  // blank
    // This setting is three bytes long, so it is rejected for its bytes above 7Fh, not for its
    // length.
    EXPECT_EQ(UnlockCodeFromSetting("\xC3\xA9x"), DefaultUnlockCode());
    UnlockCode expected;
    expected.bytes[0] = 'X';
    expected.bytes[1] = '9';
    expected.bytes[2] = '~';
    // The tilde, at the top of the printable range, is accepted.
    EXPECT_EQ(UnlockCodeFromSetting("X9~"), expected);
}

TEST(ProtocolFramesTest, RevisionTextIsHexOfBytesTwoOn) {
    // Bytes 0 and 1 are skipped, and each later byte becomes two upper-case hex digits; two bytes
    // or fewer give an empty text.
    EXPECT_EQ(RevisionText(MakeFrame(0x7E9, {0, 0xFE, 0x07, 0x31, 0x41, 0x7A, 0xBC, 0x01})),
              "0731417ABC01");
    EXPECT_EQ(RevisionText(MakeFrame(0x7E9, {0, 0xFE})), "");
    EXPECT_EQ(RevisionText(MakeFrame(0x7E9, {0})), "");
    EXPECT_EQ(RevisionText(MakeFrame(0x7E9, {0, 0xFE, 0xAB})), "AB");
}

TEST(ProtocolFramesTest, SdoReplyValueNeedsEightBytes) {
    uint32_t value = 7;
    // The value comes from bytes 4 to 7, low byte first.
    EXPECT_TRUE(SdoReplyValue(MakeFrame(0x5FF, {0x43, 1, 0x20, 0, 0x78, 0x56, 0x34, 0x12}), value));
    EXPECT_EQ(value, 0x12345678u);
    value = 7;
    // A five-byte reply fails, and the out value keeps its 7.
    EXPECT_FALSE(SdoReplyValue(MakeFrame(0x5FF, {0x43, 1, 0x20, 0, 0x78}), value));
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(IsSdoAbort(MakeFrame(0x5FF, {0x80})));
    // An empty frame counts as no abort.
    EXPECT_FALSE(IsSdoAbort(MakeFrame(0x5FF, {})));
}

TEST(ProtocolFramesTest, BitTimingIndexes) {
    const std::pair<uint32_t, int> table[] = {{1, 0},  {2, 1},   {4, -1},  {8, 2},   {16, 3},
                                              {32, 4}, {64, 6},  {128, 7}, {256, 8}, {0, -1},
                                              {3, -1}, {512, -1}};
    // Only the listed powers of two have an index. 4 and 512 return -1 like the non-powers 0 and
    // 3, and 64 maps to 6, skipping 5.
    for (auto [code, index] : table) EXPECT_EQ(LssBitTimingIndex(code), index) << code;
}

TEST(ProtocolFramesTest, DataIdentifiers) {
    EXPECT_EQ(CanOpenDataId(127, false), 0x1FFu);
    EXPECT_EQ(CanOpenDataId(127, true), 0x1FDu);
    EXPECT_EQ(CanOpenDataId(5, true), 0x109u);
    EXPECT_EQ(Y63DataId(0xAB), 0x0CF014ABu);
    // A source argument of 0 keeps CBh in the low byte; any other value, here 22h, replaces it.
    EXPECT_EQ(Y64DataId(0xCB, 0), 0x10FF53CBu);
    EXPECT_EQ(Y64DataId(0xCB, 0x22), 0x10FF5322u);
    // The PGN fills the middle 16 bits and the node the low byte: 203 is CBh and 65535 is FFFFh.
    EXPECT_EQ(Y61DataId(203, 65535), 0x18FFFFCBu);
    EXPECT_EQ(Y61DataId(0x10, 0xFF20), 0x18FF2010u);
}

TEST(ProtocolFramesTest, PositionScales) {
    EXPECT_EQ(PositionScale(5000, false), 0.005);
    EXPECT_EQ(PositionScale(10000, false), 0.1);
    EXPECT_EQ(PositionScale(10000, true), 0.01);
    // Resolution 0 falls back to 0.1.
    EXPECT_EQ(PositionScale(0, true), 0.1);
}

// Every variant's data frame, decoded.
TEST(ProtocolFramesTest, DecodesEachVariantsDataFrame) {
    struct Case {
        const char* what;
        DataLayout layout;
        CanFrame frame;
        double scale0, scale1;
        uint8_t mask;
        double v[5];
    };
    // Worked counts for each layout. CANopen: 10 27 00 00 is 10000 × 0.005 = 50, and F6 FF is −10.
    // Y63: FF FF is read unsigned as 65535 × 0.1 = 6553.5, status 81h comes from byte 5, and the
    // 9s are ignored. Y64: 18 FC FF FF is −1000 × 0.01 = −10, and 64 00 is 100. Y61: E8 03 is 1000
    // × 0.1 = 100, 9C FF is −100, then three status bytes follow.
    const Case cases[] = {
        {"CANopen", DataLayout::CanOpen, MakeFrame(0x1FF, {0x10, 0x27, 0, 0, 0xF6, 0xFF}), 0.005,
         1.0, 0x03, {50.0, -10.0, 0, 0, 0}},
        {"CANopen -1 count", DataLayout::CanOpen, MakeFrame(0x1FF, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}),
         0.005, 1.0, 0x03, {-0.005, 0, 0, 0, 0}},
        {"Y63", DataLayout::Y63, MakeFrame(0x0CF014AB, {0xFF, 0xFF, 9, 9, 9, 0x81, 9, 9}), 0.1,
         0.0, 0x05, {6553.5, 0, 129, 0, 0}},
        {"Y64", DataLayout::Y64,
         MakeFrame(0x10FF53CB, {0x18, 0xFC, 0xFF, 0xFF, 0x64, 0x00, 0, 0x42}), 0.01, 1.0, 0x07,
         {-10.0, 100.0, 0x42, 0, 0}},
        {"Y61", DataLayout::Y61,
         MakeFrame(0x18FFFFCB, {0xE8, 0x03, 0x9C, 0xFF, 0x01, 0x3F, 0x01}), 0.1, 1.0, 0x1F,
         {100.0, -100.0, 1, 0x3F, 1}},
    };
    for (const Case& c : cases) {
        LiveUpdate u;
        ASSERT_TRUE(DecodeData(c.layout, c.frame, c.scale0, c.scale1, u)) << c.what;
        EXPECT_EQ(u.mask, c.mask) << c.what;
        for (int i = 0; i < 5; ++i) {
            // Only the values whose mask bit is set are compared; the rest are left unchecked.
            if (c.mask & (1 << i)) {
                EXPECT_NEAR(u.value[i], c.v[i], 1e-9) << c.what << " " << i;
            }
        }
    }
}

TEST(ProtocolFramesTest, ShortDataFramesAreNotDecoded) {
    const std::pair<DataLayout, uint8_t> needs[] = {{DataLayout::CanOpen, 6},
                                                    {DataLayout::Y63, 6},
                                                    {DataLayout::Y64, 8},
                                                    {DataLayout::Y61, 7}};
    for (auto [layout, length] : needs) {
        CanFrame frame = MakeFrame(0x1FF, {1, 2, 3, 4, 5, 6, 7, 8});
        // One byte below each layout's minimum must fail and leave the mask as it was, 0xEE.
        frame.length = static_cast<uint8_t>(length - 1);
        LiveUpdate u;
        u.mask = 0xEE;
        EXPECT_FALSE(DecodeData(layout, frame, 1.0, 1.0, u)) << int(length);
        EXPECT_EQ(u.mask, 0xEE);
        frame.length = 200;  // a broken length never reads past the data
        EXPECT_TRUE(DecodeData(layout, frame, 1.0, 1.0, u));
    }
}

}  // namespace
}  // namespace trelvin
