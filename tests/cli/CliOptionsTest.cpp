// The command line of trelvin-cli and its value parsers.
#include <gtest/gtest.h>

#include "cli/CliOptions.h"
#include "cli/Json.h"
#include "cli/ParameterItems.h"

namespace trelvin::cli {
namespace {

TEST(CliOptionsTest, AcceptedCommandLines) {
    CliOptions o;
    std::string error;
    ASSERT_TRUE(ParseCliOptions({"identify"}, o, error)) << error;
    EXPECT_EQ(o.command, Command::kIdentify);
    EXPECT_EQ(o.adapterKind, 0);
    EXPECT_EQ(o.protocol, 0);
    EXPECT_EQ(o.bitsPerSecond, 250000u);
    EXPECT_EQ(o.node, -1);

    ASSERT_TRUE(ParseCliOptions({"-a", "peak", "--protocol=y61", "-b", "1M", "--node", "30h",
                                 "stream", "--samples", "20", "--interval=0", "--json", "--log",
                                 "--pgn", "0xFF20"},
                                o, error))
        << error;
    EXPECT_EQ(o.command, Command::kStream);
    EXPECT_EQ(o.adapterKind, 1);
    EXPECT_EQ(o.protocol, 3);
    EXPECT_EQ(o.bitsPerSecond, 1000000u);
    EXPECT_EQ(o.node, 0x30);
    EXPECT_EQ(o.samples, 20u);
    EXPECT_EQ(o.intervalMs, 0u);
    EXPECT_EQ(o.pgn, 0xFF20);
    EXPECT_TRUE(o.json && o.log);

    ASSERT_TRUE(ParseCliOptions({"write", "offset", "-200", "-p", "4", "-a", "3"}, o, error)) << error;
    EXPECT_EQ(o.command, Command::kWrite);
    EXPECT_EQ(o.arguments, (std::vector<std::string>{"offset", "-200"}));
    EXPECT_EQ(o.protocol, 4);
    EXPECT_EQ(o.adapterKind, 3);

    ASSERT_TRUE(ParseCliOptions({"--help", "bogus"}, o, error));
    EXPECT_TRUE(o.help);
}

TEST(CliOptionsTest, RefusedCommandLines) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"read"},
        {"read", "serial", "extra"},
        {"write", "offset"},
        {"flash"},
        {"identify", "-x"},
        {"identify", "--adapter", "kvaser"},
        {"identify", "--protocol", "y65"},
        {"identify", "--bitrate", "333k"},
        {"identify", "--bitrate"},
        {"identify", "--node", "256"},
        {"identify", "--node", "zz"},
        {"stream", "--samples", "0"},
        {"identify", "--json=yes"},
    };
    for (const auto& args : cases) {
        CliOptions o;
        std::string error;
        EXPECT_FALSE(ParseCliOptions(args, o, error)) << ::testing::PrintToString(args);
        EXPECT_FALSE(error.empty());
    }
}

TEST(CliOptionsTest, Numbers) {
    const std::pair<const char*, uint64_t> good[] = {
        {"0", 0}, {"127", 127}, {"7Fh", 127}, {"0x7f", 127}, {"0XCB", 203}, {"ffh", 255}};
    for (auto [text, value] : good) {
        uint64_t v = 1234;
        EXPECT_TRUE(ParseNumber(text, v)) << text;
        EXPECT_EQ(v, value) << text;
    }
    for (const char* text : {"", "h", "0x", "12a", "-1", "1.5", "7 F", "99999999999999999999"}) {
        uint64_t v = 0;
        EXPECT_FALSE(ParseNumber(text, v)) << text;
    }
    uint32_t bps = 0;
    EXPECT_TRUE(ParseBitRate("615k", bps));
    EXPECT_EQ(bps, 615000u);
    EXPECT_TRUE(ParseBitRate("1m", bps));
    EXPECT_EQ(bps, 1000000u);
    EXPECT_FALSE(ParseBitRate("2M", bps));
    EXPECT_FALSE(ParseBitRate("k", bps));
}

TEST(CliItemsTest, NamesNumbersAndWhatEachVariantDoes) {
    ItemInfo info{};
    ASSERT_TRUE(FindItem("cycle-time", info));
    EXPECT_EQ(info.item, 15u);
    ASSERT_TRUE(FindItem("0x11", info));
    EXPECT_EQ(info.item, 17u);
    EXPECT_FALSE(FindItem("5", info));
    EXPECT_FALSE(FindItem("25", info));
    EXPECT_FALSE(FindItem("nonsense", info));

    EXPECT_TRUE(CanRead(0, 17));
    EXPECT_FALSE(CanRead(1, 17));   // J1939 has no transmission type
    EXPECT_TRUE(CanRead(3, 22));
    EXPECT_FALSE(CanRead(0, 22));
    EXPECT_TRUE(CanWrite(0, 3));    // LSS
    EXPECT_TRUE(CanWrite(2, 3));    // address object
    EXPECT_TRUE(CanWrite(1, 2));    // accepted and ignored
    EXPECT_FALSE(CanWrite(0, 0));
    EXPECT_FALSE(CanWrite(2, 16));
}

TEST(CliItemsTest, ValuesToWrite) {
    struct Case {
        uint32_t item;
        const char* text;
        bool ok;
        uint32_t value;
    };
    const Case cases[] = {{15, "25", true, 25},       {12, "-200", true, 0xFFFFFF38},
                          {16, "0x65766173", true, 0x65766173}, {2, "125k", true, 32},
                          {2, "1M", true, 1},          {2, "8", true, 8},
                          {2, "615000", true, 4},      {12, "4294967296", false, 0},
                          {12, "--1", false, 0},       {15, "abc", false, 0}};
    for (const Case& c : cases) {
        uint32_t value = 0;
        EXPECT_EQ(ParseItemValue(c.item, c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    EXPECT_EQ(CodeText(0x5F313551), "Q51");
    EXPECT_EQ(CodeText(0x4C533159), "Y1SL");
    EXPECT_EQ(CodeText(0x5F5F5F5F), "");
}

TEST(CliJsonTest, EscapesAndNumbers) {
    EXPECT_EQ(JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
    JsonObject o;
    o.Number("n", 5u).Fixed("x", -0.0051).Bool("b", false).Null("z").String("s", "t");
    EXPECT_EQ(o.Str(), "{\"n\":5,\"x\":-0.005,\"b\":false,\"z\":null,\"s\":\"t\"}");
    EXPECT_EQ(JsonArray({"1", "\"a\""}), "[1,\"a\"]");
}

}  // namespace
}  // namespace trelvin::cli
