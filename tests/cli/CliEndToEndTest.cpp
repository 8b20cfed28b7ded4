// trelvin-cli and trelvin-sim as separate processes on a private virtual
// bus: every command for a CANopen and a J1939 variant, text and JSON.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "tests/cli/ProgramRunner.h"
#include "tests/cli/SimulatedSensor.h"
#include "tests/support/TestSupport.h"

namespace trelvin::test {
namespace {

// One sensor personality that each parameterised test runs against, together with the part number
// expected in its firmware revision line.
struct Variant {
    const char* sim;       // trelvin-sim --variant
    const char* protocol;  // trelvin-cli --protocol
    const char* partNumber;
};

// Lets gtest name a failing Variant by its simulator name instead of dumping raw bytes.
void PrintTo(const Variant& variant, std::ostream* os) { *os << variant.sim; }

class CliVariantTest : public ::testing::TestWithParam<Variant> {
protected:
    // Each test gets its own simulated sensor. The serial 0x00C0FFEE is read back as the decimal
    // 12648430.
    SimulatedSensor sensor{{"--variant", GetParam().sim, "--serial", "0x00C0FFEE"}};
    // The protocol option goes first and the test's own arguments follow in their given order.
    std::vector<std::string> Args(std::initializer_list<std::string> more) const {
        std::vector<std::string> args = {"--protocol", GetParam().protocol};
        args.insert(args.end(), more);
        return args;
    }
};

TEST_P(CliVariantTest, Identify) {
    const auto text = sensor.Cli(Args({"identify"}));
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_TRUE(Contains(text.out, "Sensor Serial Number: 00C0FFEE\n")) << text.out;
    EXPECT_TRUE(Contains(text.out, "Baud Rate: 250 kbit/sec\n")) << text.out;
    EXPECT_TRUE(Contains(text.out, std::string("Sensor Firmware Revision: ") + GetParam().partNumber))
        << text.out;

    const auto json = sensor.Cli(Args({"identify", "--json"}));
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto lines = Lines(json.out);
    ASSERT_EQ(lines.size(), 1u) << json.out;
    // rfind with position 0 only matches at the start, so this is a starts-with test.
    EXPECT_EQ(lines[0].rfind("{\"ok\":true,", 0), 0u) << json.out;
    EXPECT_TRUE(Contains(json.out, "\"serial_number\":12648430,")) << json.out;
    // The y64 identification carries a connection field, while the q51 identification carries a
    // transmission type instead.
    const bool j1939 = std::string(GetParam().protocol) == "y64";
    EXPECT_TRUE(Contains(json.out, j1939 ? "\"connection\":\"M12\"" : "\"transmission_type\":254"))
        << json.out;
}

TEST_P(CliVariantTest, ReadAndWrite) {
    const auto read = sensor.Cli(Args({"read", "serial"}));
    ASSERT_EQ(read.exitCode, 0) << read.err;
    // A read shows the value in decimal, then as eight hex digits.
    EXPECT_EQ(read.out, "serial: 12648430 (0x00C0FFEE)\n");

    const auto write = sensor.Cli(Args({"write", "cycle-time", "25"}));
    ASSERT_EQ(write.exitCode, 0) << write.err;
    // 25 is written and echoed as 0x00000019.
    EXPECT_EQ(write.out, "cycle-time: 25 (0x00000019) written\n");

    // Reading item 15 by number returns the 25 written by name in a separate run, so the name and
    // the number reach the same item and the value stays in the sensor between processes.
    const auto back = sensor.Cli(Args({"read", "15", "--json", "--log"}));
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_TRUE(Contains(back.out, "{\"ok\":true,\"item\":15,\"name\":\"cycle-time\",\"value\":25,"))
        << back.out;
    // With --log and --json, each logged frame appears in the output as a quoted JSON string.
    EXPECT_TRUE(Contains(back.out, "\"TX->ID:0000067Fh,L=8,[40][00][62][00][00][00][00][00]\""))
        << back.out;

    // An unlocked write: the log shows the unlock frame only as reserved.
    const auto offset = sensor.Cli(Args({"write", "offset", "-200", "--log"}));
    ASSERT_EQ(offset.exitCode, 0) << offset.err;
    EXPECT_TRUE(Contains(offset.out, "TX->[RESERVED]\n")) << offset.out;
    // -200 is 0xFFFFFF38 in two's complement, which appears low byte first as [38][FF][FF][FF].
    EXPECT_TRUE(Contains(offset.out, "[07][20][00][38][FF][FF][FF]\n")) << offset.out;
    // The unlock bytes used in the frame-log tests must not appear anywhere in the output.
    EXPECT_FALSE(Contains(offset.out, "[54][4C][56]")) << offset.out;
}

TEST_P(CliVariantTest, Stream) {
    const auto text = sensor.Cli(Args({"stream", "--samples", "5", "--interval", "0"}));
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const auto lines = Lines(text.out);
    // One header line plus one line for each of the five samples.
    ASSERT_EQ(lines.size(), 6u) << text.out;
    EXPECT_EQ(lines[0], "sample  position(mm)  velocity(mm/s)  status");
    // The sample number is right-aligned in a column six characters wide.
    EXPECT_EQ(lines[5].substr(0, 6), "     5");

    const auto json = sensor.Cli(Args({"stream", "--samples", "3", "--interval", "0", "--json"}));
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto objects = Lines(json.out);
    // Three sample objects, then one summary object with the count.
    ASSERT_EQ(objects.size(), 4u) << json.out;
    EXPECT_EQ(objects[0].rfind("{\"sample\":1,\"position_mm\":", 0), 0u) << objects[0];
    EXPECT_EQ(objects[3], "{\"ok\":true,\"samples\":3}");
}

TEST_P(CliVariantTest, Flash) {
    std::string image(3000, '\0');
    // Each byte is i*7 truncated to a char, so the image content is not uniform.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
    const std::string path = sensor.File("fw.bin");
    WriteFile(path, image);
    const auto text = sensor.Cli(Args({"flash", path, "--log"}));
    ASSERT_EQ(text.exitCode, 0) << text.err << text.out;
    EXPECT_EQ(Lines(text.out)[0], "Firmware Download Was Successful.");
    // [B8][0B] is 0x0BB8, which is 3000 (the image size) written low byte first.
    EXPECT_TRUE(Contains(text.out, "TX->ID:0000067Fh,L=8,[21][50][1F][01][B8][0B][00][00]\n"));
    EXPECT_TRUE(Contains(text.out, "TX->ID:00000000h,L=2,[81][7F]\n")) << text.out;
    // Progress is written to stderr, so stdout holds only the result and the log.
    EXPECT_TRUE(Contains(text.err, "flash: 3000 of 3000 bytes (100%)")) << text.err;

    const auto tooLarge = sensor.File("large.bin");
    WriteFile(tooLarge, std::string(65536, 'x'));
    const auto refused = sensor.Cli(Args({"flash", tooLarge, "--json", "--log"}));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(Contains(refused.out, "{\"ok\":false,\"error\":\"the firmware image")) << refused.out;
    // The log holds only the baud-rate line, so the 65536-byte image was refused before any frame
    // was logged.
    EXPECT_TRUE(Contains(refused.out, "\"log\":[\"Baud rate changed to $011C\"]")) << refused.out;
}

// The name generator adds the simulator name to each test, for example Identify/q51.
INSTANTIATE_TEST_SUITE_P(Variants, CliVariantTest,
                         ::testing::Values(Variant{"q51", "q51", "731417"},
                                           Variant{"y64", "y64", "731406"}),
                         [](const auto& info) { return std::string(info.param.sim); });

TEST(CliEndToEndTest, InterruptedStreamStopsTheSensor) {
    SimulatedSensor sensor({"--variant", "q51"});
    // No --samples is given, so the stream runs until a signal stops it.
    auto cli = sensor.CliInBackground({"stream", "--interval", "10", "--log"});
    // Wait for a few samples, then Ctrl-C.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls for at least four output lines, but gives up after ten seconds so that a stalled run
    // cannot hang the test.
    while (Lines(cli->Out()).size() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // SIGINT during a stream is a normal end, with exit code 0.
    EXPECT_EQ(cli->Stop(SIGINT), 0) << cli->Err();
    const std::string out = cli->Out();
    // The stop frame sent to identifier 0 shows that the sensor was told to stop before the
    // program exited.
    EXPECT_TRUE(Contains(out, "TX->ID:00000000h,L=2,[80][00]\n")) << out;  // stop sent
}

TEST(CliEndToEndTest, FailuresAndTheirExitCodes) {
    // The silent fault makes the simulated sensor send no answers.
    SimulatedSensor sensor({"--variant", "q51", "--fault", "silent"});
    const auto silent = sensor.Cli({"identify"});
    EXPECT_EQ(silent.exitCode, 1);
    EXPECT_EQ(silent.err, "trelvin-cli: Unable to find a sensor on the CANBus network\n");

    const auto json = sensor.Cli({"read", "serial", "--json"});
    EXPECT_EQ(json.exitCode, 1);
    // In JSON mode the failure is written to stdout as one object that names the item.
    EXPECT_EQ(json.out,
              "{\"ok\":false,\"error\":\"Unable to read serial number\",\"item\":0,"
              "\"name\":\"serial\"}\n");

    struct Case {
        std::vector<std::string> args;
        int code;
        const char* err;
    };
    // Usage errors end with code 2 and failures at run time with code 1. The last case only checks
    // the prefix and the code.
    const Case cases[] = {
        {{}, 2, "trelvin-cli: no command given"},
        {{"read", "pgn"}, 2, "trelvin-cli: the Q51 variant cannot read item 21 (pgn)"},
        {{"write", "serial", "5"}, 2, "trelvin-cli: the Q51 variant cannot write item 0"},
        {{"write", "offset", "x"}, 2, "trelvin-cli: invalid value 'x'"},
        {{"--node", "0", "identify"}, 2, "trelvin-cli: The address (00h) is out of the allowable"},
        {{"flash", "/nonexistent/fw.bin"}, 1, "trelvin-cli: Error opening file '/nonexistent/fw.bin'"},
        {{"--adapter", "nican", "--bitrate", "615k", "identify"}, 1, "trelvin-cli: "},
    };
    for (const Case& c : cases) {
        const auto r = sensor.Cli(c.args);
        EXPECT_EQ(r.exitCode, c.code) << ::testing::PrintToString(c.args) << r.err;
        // Only the start of stderr is compared, so text after the expected message is allowed.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    }

    const auto help = sensor.Cli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Help exits with 0 and prints the usage text on stdout.
    EXPECT_EQ(help.out.rfind("Usage: trelvin-cli", 0), 0u);
}

}  // namespace
}  // namespace trelvin::test
