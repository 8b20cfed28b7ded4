// The command line of trelvin-cli and its value parsers.
#include <gtest/gtest.h>

#include <map>

#include "cli/CliOptions.h"
#include "cli/CliProfile.h"
#include "cli/JsonOutput.h"
#include "cli/ParameterItems.h"
#include "cli/SdoAbort.h"

namespace trelvin::cli {
namespace {

// The same CliOptions and error string are reused for every parse below, so each block checks only
// values it has just set, plus force, which this parse leaves false.
TEST(CliOptionsTest, AcceptedCommandLines) {
    CliOptions o;
    std::string error;
    ASSERT_TRUE(ParseCliOptions({"identify"}, o, error)) << error;
    EXPECT_EQ(o.command, Command::kIdentify);
    // Left out: the profile decides.
    EXPECT_FALSE(o.adapterKind || o.protocol || o.bitsPerSecond || o.node || o.interfaceName ||
                 o.target || o.pgn || o.timeoutSeconds);

    // Short options, long options and the "--name=value" form are mixed on both sides of the
    // command. "1M" gives 1000000, "30h" is hexadecimal 48, and "--interval=0" is accepted
    // although "--samples 0" is refused in the next test.
    ASSERT_TRUE(ParseCliOptions({"-a", "peak", "--protocol=y61", "-b", "1M", "--node", "30h",
                                 "stream", "--samples", "20", "--interval=0", "--json", "--log",
                                 "--pgn", "0xFF20", "--timeout", "5", "-i", "vcan1"},
                                o, error))
        << error;
    EXPECT_EQ(o.command, Command::kStream);
    // "peak" maps to adapter kind 1 and "y61" to protocol 3; as "-p 4" and "-a 3" show below, the
    // same numbers may also be given directly.
    EXPECT_EQ(o.adapterKind, 1);
    EXPECT_EQ(o.protocol, 3);
    EXPECT_EQ(o.bitsPerSecond, 1000000u);
    EXPECT_EQ(o.node, 0x30);
    EXPECT_EQ(o.samples, 20u);
    EXPECT_EQ(o.intervalMs, 0u);
    EXPECT_EQ(o.pgn, 0xFF20u);
    EXPECT_EQ(o.timeoutSeconds, 5u);
    EXPECT_EQ(o.interfaceName, "vcan1");
    EXPECT_TRUE(o.json && o.log);
    EXPECT_FALSE(o.force);

    // "-200" follows the item name of the write command, so it is taken as the value to write
    // rather than as an unknown option.
    ASSERT_TRUE(ParseCliOptions({"write", "offset", "-200", "-p", "4", "-a", "3"}, o, error)) << error;
    EXPECT_EQ(o.command, Command::kWrite);
    EXPECT_EQ(o.arguments, (std::vector<std::string>{"offset", "-200"}));
    EXPECT_EQ(o.protocol, 4);
    EXPECT_EQ(o.adapterKind, 3);

    // store and erase need no value; flash may be forced.
    ASSERT_TRUE(ParseCliOptions({"write", "store"}, o, error)) << error;
    // Only "store" remains, so a new parse replaces the arguments of the previous one instead of
    // appending to them.
    EXPECT_EQ(o.arguments, (std::vector<std::string>{"store"}));
    // "--target" after the image file name still counts as an option.
    ASSERT_TRUE(ParseCliOptions({"flash", "--force", "fw.bin", "--target", "5"}, o, error)) << error;
    EXPECT_TRUE(o.force);
    EXPECT_EQ(o.target, 5u);

    // With --help the parse succeeds even though "bogus" names no command.
    ASSERT_TRUE(ParseCliOptions({"--help", "bogus"}, o, error));
    EXPECT_TRUE(o.help);
}

TEST(CliOptionsTest, RefusedCommandLines) {
    // Each entry is one whole command line. They cover no command, an unknown command, too few or
    // too many arguments for read, write or flash, an unknown option, adapter or protocol name, an
    // unaccepted bit rate, a missing option value, a node or target above 255, an unparsable node,
    // zero samples or timeout, a value given to a flag, and an empty interface name.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"read"},
        {"read", "serial", "extra"},
        {"write"},
        {"write", "offset", "1", "2"},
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
        {"identify", "--timeout", "0"},
        {"identify", "--timeout", "soon"},
        {"identify", "--interface="},
        {"flash", "a.bin", "--target", "256"},
    };
    // A fresh CliOptions and error string for each case keep a value left by one case from
    // deciding the next.
    for (const auto& args : cases) {
        CliOptions o;
        std::string error;
        EXPECT_FALSE(ParseCliOptions(args, o, error)) << ::testing::PrintToString(args);
        EXPECT_FALSE(error.empty());
    }
}

// Numbers are decimal unless they carry a trailing h or a 0x prefix, in either letter case: "7Fh"
// is 7*16+15 = 127 and "0XCB" is 12*16+11 = 203.
TEST(CliOptionsTest, Numbers) {
    const std::pair<const char*, uint64_t> good[] = {
        {"0", 0}, {"127", 127}, {"7Fh", 127}, {"0x7f", 127}, {"0XCB", 203}, {"ffh", 255}};
    for (auto [text, value] : good) {
        // v starts at 1234 so that "0" passes only if the parser really stores the zero.
        uint64_t v = 1234;
        EXPECT_TRUE(ParseNumber(text, v)) << text;
        EXPECT_EQ(v, value) << text;
    }
    // Refused are text with no digits at all, a bare suffix or prefix, hex letters without a
    // marker, a sign, a fraction, inner spaces, and a value beyond 64 bits.
    for (const char* text : {"", "h", "0x", "12a", "-1", "1.5", "7 F", "99999999999999999999"}) {
        uint64_t v = 0;
        EXPECT_FALSE(ParseNumber(text, v)) << text;
    }
    // Bit rates take a k or m suffix in either case: "615k" is 615 * 1000 = 615000.
    uint32_t bps = 0;
    EXPECT_TRUE(ParseBitRate("615k", bps));
    EXPECT_EQ(bps, 615000u);
    EXPECT_TRUE(ParseBitRate("1m", bps));
    EXPECT_EQ(bps, 1000000u);
    // "2M" is well formed yet refused, so a rate can fail even when its text parses.
    EXPECT_FALSE(ParseBitRate("2M", bps));
    EXPECT_FALSE(ParseBitRate("k", bps));
}

// Items are found by name or by number. "0x11" finds item 17, but the numbers 5 and 25 find
// nothing, just like an unknown name.
TEST(CliItemsTest, NamesNumbersAndWhatEachVariantDoes) {
    ItemInfo info{};
    ASSERT_TRUE(FindItem("cycle-time", info));
    EXPECT_EQ(info.item, 15u);
    ASSERT_TRUE(FindItem("0x11", info));
    EXPECT_EQ(info.item, 17u);
    EXPECT_FALSE(FindItem("5", info));
    EXPECT_FALSE(FindItem("25", info));
    EXPECT_FALSE(FindItem("nonsense", info));

    // The first argument selects the variant and the second the item; each variant reads and
    // writes its own subset of items.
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

// Item 12 stores a negative value as its 32-bit two's complement, so -200 gives 2^32 - 200 =
// 0xFFFFFF38. Item 2 turns a bit rate into a code (125k to 32, 1M to 1, 615000 to 4) but keeps the
// small number 8 as it is. 2^32 and a doubled minus sign are refused.
TEST(CliItemsTest, ValuesToWrite) {
    struct Case {
        uint32_t item;
        const char* text;
        bool ok;
        uint32_t value;
    };
    const Case cases[] = {{15, "25", true, 25},       {12, "-200", true, 0xFFFFFF38},
                          {13, "0x65766173", true, 0x65766173}, {2, "125k", true, 32},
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
    // A code ends at its first NUL byte, as the windows show it.
    EXPECT_EQ(CodeText(0x00003151), "Q1");
    // The zero byte ends the text even though a non-zero byte lies above it.
    EXPECT_EQ(CodeText(0x41000051), "Q");
    EXPECT_EQ(CodeText(0), "");
}

// Items 16 and 24 each have one fixed value. ParseItemValue accepts that value and nothing else,
// not even the other item's fixed value; item 15 has no fixed value, so FixedItemValue refuses it.
TEST(CliItemsTest, StoreAndEraseTakeTheirFixedValuesOnly) {
    uint32_t value = 0;
    ASSERT_TRUE(FixedItemValue(16, value));
    EXPECT_EQ(value, 0x65766173u);  // "save"
    ASSERT_TRUE(FixedItemValue(24, value));
    EXPECT_EQ(value, 0x6C6F6164u);  // "load"
    EXPECT_FALSE(FixedItemValue(15, value));
    EXPECT_TRUE(ParseItemValue(16, "0x65766173", value));
    EXPECT_FALSE(ParseItemValue(16, "1", value));
    EXPECT_FALSE(ParseItemValue(24, "0x65766173", value));
}

TEST(CliJsonTest, OutputIsValidUtf8WithMeasurementsRounded) {
    Json o = Json::object();
    o["n"] = 5u;
    o["x"] = Millimetres(-0.0051);
    o["z"] = Millimetres(-0.0001);
    o["inf"] = Millimetres(1.0 / 0.0);
    o["s"] = std::string("a\"b\\c\n\x01", 7);
    o["bytes"] = std::string("\xFF\xFE" "A\xC3", 4);  // no UTF-8
    EXPECT_EQ(DumpJson(o),
              "{\"n\":5,\"x\":-0.005,\"z\":0.0,\"inf\":null,\"s\":\"a\\\"b\\\\c\\n\\u0001\","
              "\"bytes\":\"\xEF\xBF\xBD\xEF\xBF\xBD" "A\xEF\xBF\xBD\"}");
    // A bare value is rounded the same way: 12.3456789 gives 12.346.
    EXPECT_EQ(DumpJson(Json(Millimetres(12.3456789))), "12.346");
}

// An in-memory profile.
class MapSettings final : public Settings {
public:
    // Keys join section and key with a slash, the same way ReadInt and ReadString build them.
    std::map<std::string, std::string> values;  // "Section/Key" -> value
    int ReadInt(const std::string& s, const std::string& k, int d) const override {
        auto it = values.find(s + "/" + k);
        // A missing key yields the caller's default; a present one goes through std::atoi, so text
        // that is no number reads as 0.
        return it == values.end() ? d : std::atoi(it->second.c_str());
    }
    std::string ReadString(const std::string& s, const std::string& k,
                           const std::string& d) const override {
        auto it = values.find(s + "/" + k);
        return it == values.end() ? d : it->second;
    }
    // Both write methods store nothing and report failure.
    bool WriteInt(const std::string&, const std::string&, int) override { return false; }
    bool WriteString(const std::string&, const std::string&, const std::string&) override {
        return false;
    }
};

TEST(CliProfileTest, OptionsOverrideTheProfileWhichOverridesTheDefaults) {
    MapSettings profile;
    CliOptions options;
    RunTarget t;
    std::string error;
    // An empty profile: the program's defaults.
    ASSERT_TRUE(ResolveRunTarget(options, profile, t, error)) << error;
    EXPECT_EQ(t.adapterKind, 1);
    EXPECT_EQ(t.interfaceName, "can0");
    EXPECT_EQ(t.protocol, 0);
    EXPECT_EQ(t.bitsPerSecond, 500000u);
    EXPECT_EQ(t.node, 0x7Fu);

    // BaudRate is stored as a code, not a rate: code 16 resolves to 250000 bit/s.
    profile.values = {{"CANSetup/Interface", "3"},      {"CANSetup/SocketCanInterface", "vcan4"},
                      {"CANSetup/Protocol", "2"},       {"CANSetup/BaudRate", "16"},
                      {"CANSetup/NodeID", "32"}};
    ASSERT_TRUE(ResolveRunTarget(options, profile, t, error)) << error;
    EXPECT_EQ(t.adapterKind, 3);
    EXPECT_EQ(t.interfaceName, "vcan4");
    EXPECT_EQ(t.protocol, 2);
    EXPECT_EQ(t.bitsPerSecond, 250000u);
    EXPECT_EQ(t.node, 32u);

    // The stored node ID goes with the stored protocol only.
    options.protocol = 1;
    ASSERT_TRUE(ResolveRunTarget(options, profile, t, error)) << error;
    EXPECT_EQ(t.node, 0xABu);
    options.protocol = 2;
    ASSERT_TRUE(ResolveRunTarget(options, profile, t, error)) << error;
    EXPECT_EQ(t.node, 32u);

    // Each field given as an option replaces the profile value for that field.
    options.adapterKind = 0;
    options.interfaceName = "can7";
    options.bitsPerSecond = 125000;
    options.node = 5;
    ASSERT_TRUE(ResolveRunTarget(options, profile, t, error)) << error;
    EXPECT_EQ(t.adapterKind, 0);
    EXPECT_EQ(t.interfaceName, "can7");
    EXPECT_EQ(t.bitsPerSecond, 125000u);
    EXPECT_EQ(t.node, 5u);

    // "Run protocol detection" stored: Q51.
    profile.values = {{"CANSetup/Protocol", "5"}, {"CANSetup/NodeID", "9"}};
    ASSERT_TRUE(ResolveRunTarget(CliOptions{}, profile, t, error)) << error;
    // Stored protocol 5 resolves to protocol 0, and the stored node 9 is kept with it.
    EXPECT_EQ(t.protocol, 0);
    EXPECT_EQ(t.node, 9u);

    // Stored values that name nothing are refused unless an option replaces them.
    for (const auto& [key, value] : std::map<std::string, std::string>{
             {"CANSetup/Protocol", "9"}, {"CANSetup/BaudRate", "3"}, {"CANSetup/BaudRate", "x"}}) {
        profile.values = {{key, value}};
        EXPECT_FALSE(ResolveRunTarget(CliOptions{}, profile, t, error)) << key << "=" << value;
        // key.substr(9) drops the nine characters of "CANSetup/", so the error must name the bare
        // key, such as "Protocol".
        EXPECT_NE(error.find(key.substr(9)), std::string::npos) << error;
    }
    // Options that replace both bad stored values let the resolution succeed, so a bad stored
    // value fails only when it would be used.
    CliOptions overriding;
    overriding.protocol = 1;
    overriding.bitsPerSecond = 250000;
    profile.values = {{"CANSetup/Protocol", "9"}, {"CANSetup/BaudRate", "3"}};
    EXPECT_TRUE(ResolveRunTarget(overriding, profile, t, error)) << error;
}

// Protocol 0 allows addresses 1 to 127 and protocol 2 allows 0 to 253; the boot loader's node
// range takes no protocol and is 1 to 127.
TEST(CliProfileTest, AddressRanges) {
    uint32_t lo = 0, hi = 0;
    SensorAddressRange(0, lo, hi);
    EXPECT_EQ(lo, 1u);
    EXPECT_EQ(hi, 127u);
    SensorAddressRange(2, lo, hi);
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 253u);
    BootLoaderNodeRange(lo, hi);
    EXPECT_EQ(lo, 1u);
    EXPECT_EQ(hi, 127u);
}

// FindSdoAbort scans the logged lines for the server's reply, here the received 5FFh frame whose
// first byte is 80h. Index and code are read little-endian, so bytes 01 20 give 2001h and 21 00 00
// 08 give 08000021h. The later extended-ID frame does not count as a reply and does not cancel the
// abort.
TEST(CliSdoAbortTest, TheServersLastReplyDecides) {
    SdoAbort abort;
    const std::vector<std::string> refused = {
        "TX->ID:0000067Fh,L=8,[40][01][20][00][00][00][00][00]",
        "RX<-ID:000005FFh,L=8,[80][01][20][00][21][00][00][08]",
        "RX<-ID:18FF53CBh,L=8,E,[80][01][20][00][00][00][00][00]"};
    ASSERT_TRUE(FindSdoAbort(refused, abort));
    EXPECT_EQ(abort.index, 0x2001);
    EXPECT_EQ(abort.sub, 0);
    EXPECT_EQ(abort.code, 0x08000021u);
    EXPECT_STREQ(SdoAbortMeaning(abort.code),
                 "Data cannot be transferred or stored to the application because of local control");
    // A code with no known meaning gets a fixed fallback text, not a null pointer.
    EXPECT_STREQ(SdoAbortMeaning(0x12345678), "unknown abort code");

    // A later ordinary reply, a short frame or another range is no abort.
    EXPECT_FALSE(FindSdoAbort({refused[1], "RX<-ID:000005FFh,L=8,[43][01][20][00][01][00][00][00]"},
                              abort));
    // Only a full eight-byte reply is read as an abort.
    EXPECT_FALSE(FindSdoAbort({"RX<-ID:000005FFh,L=4,[80][01][20][00]"}, abort));
    // A frame with identifier 1FFh is outside the range of replies searched.
    EXPECT_FALSE(FindSdoAbort({"RX<-ID:000001FFh,L=8,[80][01][20][00][21][00][00][08]"}, abort));
    // Lines that are not frames are passed over without a match.
    EXPECT_FALSE(FindSdoAbort({"TX->[RESERVED]", "garbage"}, abort));
}

}  // namespace
}  // namespace trelvin::cli
