// trelvin-cli ends cleanly and says what happened: output that cannot be
// written, the overall deadline, and signals in the middle of a transfer,
// a node-ID change or a stream.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/cli/SimulatedSensor.h"

namespace trelvin::test {
namespace {

using Clock = std::chrono::steady_clock;

// Starts trelvin-cli in the background and waits until it has joined the bus
// (its adapter's socket is the second one) and `settle` more has passed.
std::unique_ptr<BackgroundProgram> StartAndSettle(SimulatedSensor& sensor,
                                                  const std::vector<std::string>& args,
                                                  std::chrono::milliseconds settle) {
    auto cli = sensor.CliInBackground(args);
    EXPECT_TRUE(WaitForSockets(sensor.Bus(), 2)) << cli->Err();
    std::this_thread::sleep_for(settle);
    return cli;
}

TEST(CliEndsCleanlyTest, OutputThatCannotBeWrittenFailsTheRun) {
    SimulatedSensor sensor({"--variant", "q51"});
    struct Case {
        std::vector<std::string> args;
        const char* stdoutPath;  // "" closed
        const char* err;
    };
    const Case cases[] = {
        {{"identify"}, "/dev/full", "trelvin-cli: unable to write the output: No space left on device"},
        {{"read", "serial", "--json"}, "/dev/full", "unable to write the output"},
        {{"stream", "--samples", "50", "--interval", "0"}, "/dev/full", "unable to write the output"},
        {{"--help"}, "/dev/full", "unable to write the output"},
        {{"identify"}, "", "trelvin-cli: standard output is closed"},
        {{"--version"}, "", "trelvin-cli: standard output is closed"},
    };
    for (const Case& c : cases) {
        const auto r = sensor.CliWithStdout(c.args, c.stdoutPath);
        EXPECT_EQ(r.exitCode, 1) << ::testing::PrintToString(c.args) << " > " << c.stdoutPath
                                 << "\n" << r.err;
        EXPECT_TRUE(Contains(r.err, c.err)) << r.err;
    }
    // The stream that could not print still told the sensor to stop: a
    // new stream starts from a sensor that answers at once.
    const auto again = sensor.Cli({"stream", "--samples", "2", "--interval", "0"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
}

TEST(CliEndsCleanlyTest, ACommandEndsAtItsDeadline) {
    // Every reply 400 ms late: a Y61 identification takes about ten seconds.
    SimulatedSensor sensor({"--variant", "y61", "--fault", "slow:400"});
    const auto start = Clock::now();
    const auto r = sensor.Cli({"-p", "y61", "identify", "--timeout", "2", "--json"});
    const auto took = Clock::now() - start;
    EXPECT_EQ(r.exitCode, 124) << r.err;
    EXPECT_TRUE(Contains(r.err, "trelvin-cli: the command did not finish within 2 s")) << r.err;
    EXPECT_TRUE(Contains(r.out, "{\"ok\":false,\"error\":\"the command did not finish within 2 s"))
        << r.out;
    EXPECT_LT(took, std::chrono::seconds(6));

    // A stream runs until its deadline and stops the sensor as Ctrl-C does.
    SimulatedSensor quick({"--variant", "q51"});
    const auto stream = quick.Cli({"stream", "--interval", "20", "--timeout", "1", "--log"});
    EXPECT_EQ(stream.exitCode, 0) << stream.err;
    EXPECT_TRUE(Contains(stream.out, "TX->ID:00000000h,L=2,[80][00]\n")) << stream.out;
}

TEST(CliEndsCleanlyTest, AnInterruptedFlashSaysWhereTheSensorIs) {
    std::string image(3000, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 13);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // Replies 80 ms late: the 429 segments take half a minute.
        SimulatedSensor sensor({"--variant", "q51", "--fault", "slow:80"});
        WriteFile(sensor.File("fw.bin"), image);
        auto cli = StartAndSettle(sensor, {"flash", sensor.File("fw.bin")},
                                  std::chrono::milliseconds(1500));
        EXPECT_EQ(cli->Stop(signal), 130) << signal << cli->Err();
        const std::string err = cli->Err();
        EXPECT_TRUE(Contains(err, "trelvin-cli: interrupted: the sensor is still in the boot "
                                  "loader with "))
            << signal << ": " << err;
        EXPECT_TRUE(Contains(err, " of 3000 bytes of the image: flash again\n")) << err;
    }
    SimulatedSensor sensor({"--variant", "q51", "--fault", "slow:80"});
    WriteFile(sensor.File("fw.bin"), image);
    auto cli = StartAndSettle(sensor, {"flash", sensor.File("fw.bin"), "--json"},
                              std::chrono::milliseconds(1500));
    EXPECT_EQ(cli->Stop(SIGTERM), 130);
    EXPECT_TRUE(Contains(cli->Out(), "{\"ok\":false,\"error\":\"interrupted\",\"sensor_state\":"
                                     "\"the sensor is still in the boot loader with "))
        << cli->Out();
}

TEST(CliEndsCleanlyTest, AnInterruptedNodeChangeSaysWhereToLook) {
    SimulatedSensor sensor({"--variant", "q51"});
    // The LSS sequence pauses 500 ms between its steps.
    auto cli = StartAndSettle(sensor, {"write", "node", "5"}, std::chrono::milliseconds(700));
    EXPECT_EQ(cli->Stop(SIGHUP), 130) << cli->Err();
    EXPECT_TRUE(Contains(cli->Err(), "trelvin-cli: interrupted: the sensor may still be in LSS "
                                     "configuration mode, with node ID 05h stored or still 7Fh"))
        << cli->Err();
}

TEST(CliEndsCleanlyTest, SighupStopsTheSensorsStreamAsCtrlCDoes) {
    SimulatedSensor sensor({"--variant", "q51"});
    auto cli = sensor.CliInBackground({"stream", "--interval", "10", "--log"});
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Lines(cli->Out()).size() < 4 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(cli->Stop(SIGHUP), 0) << cli->Err();
    EXPECT_TRUE(Contains(cli->Out(), "TX->ID:00000000h,L=2,[80][00]\n")) << cli->Out();
}

}  // namespace
}  // namespace trelvin::test
