// `trelvin-cli test` against trelvin-sim in another process, for every
// variant: the Messages lines as the main window shows them, then streamed
// positions of the simulated magnet, and the stream stopped at the end.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/ProgramRunner.h"
#include "tests/cli/SimulatedSensor.h"

namespace trelvin::test {
namespace {

// One parameter set for the tests below; the entries in lines are exact lines or '*' prefixes, as
// LineMatches reads them.
struct TestCase {
    const char* sim;       // trelvin-sim --variant
    const char* protocol;  // trelvin-cli --protocol
    // The Messages lines after the time stamp line; a line ending in '*'
    // stands for every line that begins with the rest.
    std::vector<std::string> lines;
};

// GoogleTest uses this PrintTo to show a parameter, so failures name the variant instead of
// dumping the struct's bytes.
void PrintTo(const TestCase& c, std::ostream* os) { *os << c.sim; }

// The five lines every variant opens with; Head fixes the rate at 250 kbit/sec, so cases differ
// here only in protocol name and node.
std::vector<std::string> Head(const char* protocolName, const char* node) {
    return {std::string("CAN Protocol: ") + protocolName, "Baud Rate: 250 kbit/sec",
            std::string("Node ID: ") + node, "Attempting communications with sensor", "Success"};
}

// a is taken by value, so the caller's vector is left unchanged and the joined copy is returned.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The connection lines printed only in the J1939 cases, right after the head.
const std::vector<std::string> kJ1939Details = {"Sensor Connection: M12", "Sensor Input Voltage Code: 24V",
                                                "Sensor Output Type: CAN"};
const std::vector<std::string> kStreamStart = {"Starting sensor data stream", "Success",
                                               "Streaming sensor data, click Stop to end"};

// The CANopen variants show node 7Fh, Y63 shows ABh, and Y64 and Y61 show CBh. Firmware revisions
// end in '*' so any ending matches, and Y61 also lists its PGN, range, stroke and cycle time lines
// before the stream starts.
const TestCase kCases[] = {
    {"q51", "q51",
     Join(Join(Head("CANOpen Protocol (Q51)", "7Fh"),
               {"Sensor Model: Q51", "Sensor Serial Number: 00C0FFEE", "Sensor Firmware Revision: 731417*",
                "Transmission Type = 254"}),
          kStreamStart)},
    {"x51", "x51",
     Join(Join(Head("CANOpen Safety (X51)", "7Fh"),
               {"Sensor Model: X51", "Sensor Serial Number: 00C0FFEE", "Sensor Firmware Revision: 731445*",
                "Transmission Type = 254"}),
          kStreamStart)},
    {"y63", "y63",
     Join(Join(Join(Head("J1939 Y63 Version", "ABh"), kJ1939Details),
               {"Sensor Model: Y63", "Sensor Serial Number: 00C0FFEE", "Sensor Firmware Revision: 731438*"}),
          kStreamStart)},
    {"y64", "y64",
     Join(Join(Join(Head("J1939 Y64 Version", "CBh"), kJ1939Details),
               {"Sensor Model: Y64", "Sensor Serial Number: 00C0FFEE", "Sensor Firmware Revision: 731406*"}),
          kStreamStart)},
    {"y61", "y61",
     Join(Join(Join(Head("J1939 Y61 Version", "CBh"), kJ1939Details),
               {"Sensor Model: Y61", "Sensor Serial Number: 00C0FFEE", "Sensor Firmware Revision: 731459*",
                "PGN Number = FFFF hex", "Min Position *", "Max Position *", "Sensor Stroke Length = *",
                "Cycle Time = 50 ms"}),
          kStreamStart)},
};

// A trailing '*' turns the pattern into a prefix test, since rfind at position 0 only finds a
// match that starts there. "Min Position *" matches any line starting with "Min Position ".
bool LineMatches(const std::string& line, const std::string& pattern) {
    if (!pattern.empty() && pattern.back() == '*')
        return line.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
    return line == pattern;
}

// The fixture's sensor is built anew for each test from the current parameter.
class CliTestCommand : public ::testing::TestWithParam<TestCase> {
protected:
    // The magnet stands still at 50 mm, so every sample shows exactly that.
    SimulatedSensor sensor{{"--variant", GetParam().sim, "--serial", "0x00C0FFEE", "--wave", "constant",
                            "--range", "50:50"}};
};

TEST_P(CliTestCommand, MessagesThenSamplesThenTheStreamEnds) {
    const auto run = sensor.Cli({"--protocol", GetParam().protocol, "test", "--samples", "5"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // For the Q51 case the count checked next is 1 + 12 + 1 + 5 + 1 = 20 lines.
    const auto lines = Lines(run.out);
    const auto& expected = GetParam().lines;
    // time stamp, the identification and stream start, the samples' head
    // and rows, the stream's end
    ASSERT_EQ(lines.size(), 1 + expected.size() + 1 + 5 + 1) << run.out;
    EXPECT_EQ(lines[0].rfind("Sensor Test Timestamp : ", 0), 0u) << lines[0];
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(LineMatches(lines[1 + i], expected[i])) << "line " << 1 + i << ": " << lines[1 + i];
    std::size_t at = 1 + expected.size();
    EXPECT_EQ(lines[at++], "sample  position(mm)  velocity(mm/s)  status");
    for (int n = 1; n <= 5; ++n, ++at) {
        char number[16];
        // %6d right-aligns the sample number in six columns, so sample 1 is five spaces and "1".
        // Two spaces and the position follow, right-aligned in twelve columns with three decimals.
        std::snprintf(number, sizeof number, "%6d  ", n);
        EXPECT_EQ(lines[at].rfind(std::string(number) + "      50.000", 0), 0u) << lines[at];
    }
    EXPECT_EQ(lines[at], "Sensor data stream ended");
}

// In JSON each sample is one line, followed by one summary line. 12648430 is 0x00C0FFEE in
// decimal, and position_mm reads 50.0 where the table shows 50.000.
TEST_P(CliTestCommand, JsonCarriesTheIdentificationAndEverySample) {
    const auto run = sensor.Cli({"--protocol", GetParam().protocol, "test", "--samples", "3", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(lines[static_cast<std::size_t>(n)].rfind("{\"sample\":" + std::to_string(n + 1) +
                                                               ",\"position_mm\":50.0,",
                                                           0),
                  0u)
            << lines[static_cast<std::size_t>(n)];
    EXPECT_EQ(lines[3].rfind("{\"ok\":true,", 0), 0u) << lines[3];
    EXPECT_TRUE(Contains(lines[3], "\"serial_number\":12648430")) << lines[3];
    EXPECT_TRUE(Contains(lines[3], "\"samples\":3")) << lines[3];
    EXPECT_TRUE(Contains(lines[3], "\"Sensor data stream ended\"]")) << lines[3];
}

// Each test above runs once for every entry of kCases.
INSTANTIATE_TEST_SUITE_P(Variants, CliTestCommand, ::testing::ValuesIn(kCases));

// Ctrl-C ends the stream as Stop does: the stream is stopped and the run
// ends successfully with the samples printed so far.
TEST(CliTestCommandSignals, InterruptStopsTheStreamCleanly) {
    SimulatedSensor sensor{{"--variant", "q51"}};
    // No --samples is given here; the run ends with the signal sent below.
    auto cli = sensor.CliInBackground({"--protocol", "q51", "test"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every 20 ms until the row of sample 2 appears, in the same six-column format, or 20 s
    // pass, so the signal arrives while the stream is running.
    while (!Contains(cli->Out(), "     2  ") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(cli->Stop(SIGINT), 0) << cli->Err();
    const auto lines = Lines(cli->Out());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Sensor data stream ended") << cli->Out();
}

// --report writes the PDF of the test's Messages lines, the one the
// window's "Print PDF" writes; read back with poppler's pdftotext.
TEST(CliTestCommandReport, ThePdfHoldsTheMessagesLines) {
    SimulatedSensor sensor{{"--variant", "q51", "--serial", "0x00C0FFEE"}};
    // The file name contains a space, which the quoting in the pdftotext command must keep intact.
    const std::string pdf = sensor.File("q51 report.pdf");
    const auto run = sensor.Cli({"--protocol", "q51", "test", "--samples", "2", "--report", pdf});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::string text;
    {
        // Single quotes keep the path one shell word, and "-" makes pdftotext write the text to
        // standard output, which the pipe reads.
        const std::string command = "pdftotext -layout '" + pdf + "' -";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        // A non-zero pclose status means pdftotext could not read the file.
        ASSERT_EQ(pclose(pipe), 0) << "pdftotext could not read " << pdf;
    }
    for (const char* line : {"VKT Trelvin Report", "Sensor Test Timestamp", "CAN Protocol: CANOpen Protocol (Q51)",
                             "Sensor Serial Number: 00C0FFEE", "Streaming sensor data, click Stop to end",
                             "Sensor data stream ended"})
        EXPECT_TRUE(Contains(text, line)) << line << " missing from\n" << text;
}

// The directory "missing" is never created, so the report cannot be written. The run then fails
// with exit code 1, unlike the usage error in the next test, which gives 2.
TEST(CliTestCommandReport, AnUnwritableReportFailsTheRunWithTheReason) {
    SimulatedSensor sensor{{"--variant", "q51"}};
    const auto run =
        sensor.Cli({"--protocol", "q51", "test", "--samples", "1", "--report", sensor.File("missing/r.pdf")});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, "unable to write the report: " + sensor.File("missing/r.pdf") + ":")) << run.err;
}

// A report needs a file name.
TEST(CliTestCommandUsage, ReportNeedsAFileName) {
    // An empty file name is refused while the command line is parsed, so no simulated sensor is
    // needed.
    const auto run = RunProgram("trelvin-cli", {"test", "--report", ""}, {});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Contains(run.err, "--report needs a file name")) << run.err;
}

}  // namespace
}  // namespace trelvin::test
