// trelvin-cli as a user meets it, end to end against trelvin-sim: the
// program's profile, fixed values, address ranges checked before anything is
// sent, errors that say what happened, one JSON vocabulary.
#include <gtest/gtest.h>

#include "tests/cli/SimulatedSensor.h"

namespace trelvin::test {
namespace {

// True when `text` is well-formed UTF-8.
bool IsUtf8(const std::string& text) {
    // Walks the text one character at a time; each lead byte says how many continuation bytes
    // follow it.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A byte below 80h stands alone, 110xxxxx starts two bytes, 1110xxxx three and 11110xxx
        // four. Anything else, including a stray continuation byte, gets 9 as a failure mark.
        std::size_t more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
        // Lead bytes C0h and C1h are refused. The bounds test needs every continuation byte before
        // the end: "A\xC3" fails at i = 1, since 1 + 1 >= 2, while a one-byte character never
        // trips it.
        if (more == 9 || (more && c < 0xC2) || i + more >= text.size() + (more ? 0 : 1)) return false;
        for (std::size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

TEST(CliUserTest, ReadsTheProgramsProfileAndOptionsOverrideIt) {
    // A Y64 sensor at address 20h; the profile names the adapter, the
    // protocol, the bit rate and the node.
    SimulatedSensor sensor({"--variant", "y64", "--address", "0x20"},
                           "[CANSetup]\nInterface=1\nProtocol=2\nBaudRate=16\nNodeID=32\n");
    // From the profile, Interface 1 shows as adapter "peak", Protocol 2 as the Y64 protocol,
    // BaudRate 16 as 250000 and NodeID 32 as the sensor's address 20h.
    const auto fromProfile = sensor.Cli({"identify", "--json"});
    ASSERT_EQ(fromProfile.exitCode, 0) << fromProfile.err << fromProfile.out;
    EXPECT_TRUE(Contains(fromProfile.out, "\"adapter\":\"peak\",\"protocol\":\"J1939 Y64 Version\","
                                          "\"variant\":\"Y64\",\"bitrate\":250000,\"node_id\":32,"))
        << fromProfile.out;

    const auto overridden = sensor.Cli({"identify", "--json", "--adapter", "systec"});
    ASSERT_EQ(overridden.exitCode, 0) << overridden.err;
    EXPECT_TRUE(Contains(overridden.out, "\"adapter\":\"systec\",")) << overridden.out;

    // Another bit rate: no sensor there.
    EXPECT_EQ(sensor.Cli({"identify", "--bitrate", "500k"}).exitCode, 1);

    // The SocketCAN adapter and its interface come from the profile as well.
    sensor.SetProfile("[CANSetup]\nInterface=3\nSocketCanInterface=trelvnone9\nProtocol=2\n"
                      "BaudRate=16\n");
    // The interface named in the profile does not exist, so the run fails with exit 1 and names
    // the interface.
    const auto socketCan = sensor.Cli({"identify"});
    EXPECT_EQ(socketCan.exitCode, 1);
    EXPECT_TRUE(Contains(socketCan.err, "trelvnone9")) << socketCan.err;

    // A stored value that names nothing is reported, not guessed at.
    sensor.SetProfile("[CANSetup]\nInterface=0\nBaudRate=3\n");
    // A bad stored value is a usage error, exit 2, and the message quotes both the key and the
    // value.
    const auto badRate = sensor.Cli({"identify"});
    EXPECT_EQ(badRate.exitCode, 2);
    EXPECT_TRUE(Contains(badRate.err, "\"BaudRate\" 3")) << badRate.err;
}

// Store and erase each send their fixed value; giving store a value of its own is a usage error,
// exit 2.
TEST(CliUserTest, StoreAndErasePutTheirFixedValues) {
    {
        SimulatedSensor sensor({"--variant", "q51"});
        const auto store = sensor.Cli({"write", "store", "--log"});
        ASSERT_EQ(store.exitCode, 0) << store.err << store.out;
        EXPECT_TRUE(Contains(store.out, "TX->ID:0000067Fh,L=8,[23][10][10][01][73][61][76][65]\n"))
            << store.out;
        const auto wrong = sensor.Cli({"write", "store", "1"});
        EXPECT_EQ(wrong.exitCode, 2);
        EXPECT_TRUE(Contains(wrong.err, "write store takes no value")) << wrong.err;
    }
    SimulatedSensor sensor({"--variant", "y64"});
    const auto erase = sensor.Cli({"--protocol", "y64", "write", "erase", "--log"});
    ASSERT_EQ(erase.exitCode, 0) << erase.err << erase.out;
    EXPECT_TRUE(Contains(erase.out, "[17][20][00][64][61][6F][6C]\n")) << erase.out;
}

// Every case must end with exit 2 and no logged TX frame. --json and --log are appended so that
// any frame sent would show in the output.
TEST(CliUserTest, AddressesAreCheckedBeforeAnythingIsSent) {
    SimulatedSensor sensor({"--variant", "y64"});
    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    // Y64 allows 00h to FDh and Q51 01h to 7Fh. --target is checked against the boot loader range
    // 01h to 7Fh even under the Y64 protocol. Values print as two hex digits, so 254 shows as FEh.
    const Case cases[] = {
        {{"-p", "y64", "write", "node", "254"}, "(FEh) is out of the allowable range of 00h to FDh"},
        {{"-p", "y64", "write", "node", "255"}, "(FFh) is out of the allowable range of 00h to FDh"},
        {{"-p", "q51", "write", "node", "0"}, "(00h) is out of the allowable range of 01h to 7Fh"},
        {{"-p", "q51", "write", "node", "128"}, "(80h) is out of the allowable range of 01h to 7Fh"},
        {{"-p", "y64", "--node", "254", "identify"}, "(FEh) is out of the allowable range"},
        {{"-p", "y64", "--target", "0", "flash", "x.bin"}, "(00h) is out of the allowable range of 01h to 7Fh"},
        {{"-p", "q51", "--target", "128", "flash", "x.bin"}, "(80h) is out of the allowable range"},
    };
    for (const Case& c : cases) {
        auto args = c.args;
        args.push_back("--json");
        args.push_back("--log");
        const auto r = sensor.Cli(args);
        EXPECT_EQ(r.exitCode, 2) << ::testing::PrintToString(c.args) << r.err;
        EXPECT_TRUE(Contains(r.err, c.err)) << r.err;
        // Nothing reached the bus: not even the adapter was opened.
        EXPECT_FALSE(Contains(r.out, "TX->")) << r.out;
    }
    // The sensor kept its address.
    const auto still = sensor.Cli({"-p", "y64", "read", "node"});
    EXPECT_EQ(still.exitCode, 0) << still.err;
    // 203 is CBh, the Y64 node the other tests expect.
    EXPECT_EQ(still.out, "node: 203 (0x000000CB)\n");
}

// An empty image is refused with exit 1 before any initiate frame; with --force it is sent, and
// the initiate frame states a size of zero.
TEST(CliUserTest, AnEmptyImageIsSentOnlyWhenForced) {
    SimulatedSensor sensor({"--variant", "q51"});
    const std::string empty = sensor.File("empty.bin");
    WriteFile(empty, "");
    const auto refused = sensor.Cli({"flash", empty, "--log"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(Contains(refused.err, "is empty")) << refused.err;
    EXPECT_FALSE(Contains(refused.out, "[21][50][1F][01]")) << refused.out;

    const auto forced = sensor.Cli({"flash", empty, "--force", "--log"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_TRUE(Contains(forced.out, "TX->ID:0000067Fh,L=8,[21][50][1F][01][00][00][00][00]\n"))
        << forced.out;
}

// The abort code appears in hex in the message and in decimal in JSON: 06090030h is 101253168.
TEST(CliUserTest, ErrorsSayWhatHappened) {
    {
        // A sensor that refuses: its abort code and what it means.
        SimulatedSensor sensor({"--variant", "q51"});
        const auto refused = sensor.Cli({"write", "tx-type", "245", "--json"});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(Contains(refused.err, "Unable to write transmission type: the sensor refused "
                                          "object 1800h/2 with SDO abort code 06090030h (Invalid "
                                          "value for parameter)"))
            << refused.err;
        EXPECT_TRUE(Contains(refused.out, "\"abort_code\":101253168,\"abort_meaning\":\"Invalid "
                                          "value for parameter\""))
            << refused.out;
    }
    {
        // A J1939 sensor at another address than the one asked for.
        SimulatedSensor sensor({"--variant", "y64", "--address", "0x20"});
        // The run asked for CBh and found a sensor at 20h; JSON gives the found address in
        // decimal, 32.
        const auto other = sensor.Cli({"-p", "y64", "identify", "--json"});
        EXPECT_EQ(other.exitCode, 1);
        EXPECT_TRUE(Contains(other.err, "a sensor answered with address 20h, not CBh")) << other.err;
        EXPECT_TRUE(Contains(other.out, "\"found_address\":32")) << other.out;
    }
}

TEST(CliUserTest, JsonIsValidUtf8WhateverTheSensorSends) {
    // The model holds a byte that can never begin UTF-8 and a lead byte followed by "(". Both
    // become U+FFFD, while "(Z" stays as it is.
    SimulatedSensor sensor({"--variant", "q51", "--model", "\xFF\xC3(Z"});
    const auto json = sensor.Cli({"identify", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_TRUE(IsUtf8(json.out)) << json.out;
    EXPECT_TRUE(Contains(json.out, "\"model\":\"\xEF\xBF\xBD\xEF\xBF\xBD(Z\"")) << json.out;
    // The same model, read through the read command, must also come out as valid UTF-8.
    const auto read = sensor.Cli({"read", "model", "--json"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_TRUE(IsUtf8(read.out)) << read.out;
}

}  // namespace
}  // namespace trelvin::test
