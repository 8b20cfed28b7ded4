/*
 * Tests trelvin-sim in two ways: ParseSimCommandLine is called directly to check how options land
 * in SimOptions, and the built program is spawned beside the test binary on a private bus. Each
 * --variant opens a new sensor. Options before the first --variant apply to every sensor, later
 * ones only to the sensor just opened, and --firmware-out is one setting for the whole program.
 * Bad or clashing values must fail with a message. The spawned program is watched through the
 * .sock files its sensors create, its redirected output and its exit status.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "sim/trelvin-sim/SimCommandLine.h"
#include "tests/simsensors/SensorPeer.h"
#include "tests/support/TestSupport.h"

// posix_spawn takes the environment explicitly; passing environ gives the child this process's
// environment.
extern char** environ;

namespace trelvin::sim {
namespace {

TEST(SimCommandLineTest, OptionsBeforeTheFirstVariantApplyToEverySensor) {
    SimOptions o;
    std::string error;
    // Here -v, --bitrate and --serial come before the first --variant, so both sensors get them,
    // while --tx-type 1 follows q51 and stays with it. Both 0x and a trailing h mark hex, so 21h
    // gives address 0x21.
    ASSERT_TRUE(ParseSimCommandLine({"-v", "--bitrate", "500k", "--serial=0x1234ABCD", "--variant", "q51",
                                     "--node", "05", "--tx-type", "1", "--variant=Y61", "--address", "21h",
                                     "--pgn", "0xFF10", "--status", "1,2,3", "--fault", "flood:50",
                                     "--streaming", "--range", "0:100.5", "--period", "2000", "--wave",
                                     "triangle"},
                                    o, error))
        << error;
    EXPECT_TRUE(o.verbose);
    ASSERT_EQ(o.sensors.size(), 2u);
    const SimSensorConfig& q = o.sensors[0];
    EXPECT_EQ(q.variant, SensorVariant::kQ51);
    EXPECT_EQ(q.bitsPerSecond, 500000u);
    EXPECT_EQ(q.serial, 0x1234ABCDu);
    EXPECT_EQ(q.node, 5);
    EXPECT_EQ(q.txType, 1u);
    EXPECT_EQ(q.fault.mode, FaultMode::kNone);
    const SimSensorConfig& y = o.sensors[1];
    EXPECT_EQ(y.variant, SensorVariant::kY61);
    EXPECT_EQ(y.bitsPerSecond, 500000u);
    EXPECT_EQ(y.serial, 0x1234ABCDu);
    EXPECT_EQ(y.node, 0x21);
    EXPECT_EQ(y.txType, 254u) << "a later sensor's option does not reach back";
    EXPECT_EQ(y.pgn, 0xFF10u);
    EXPECT_EQ(y.status, (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(y.fault.mode, FaultMode::kFlood);
    EXPECT_EQ(y.fault.floodBurst, 50u);
    EXPECT_TRUE(y.streamAtPowerUp);
    EXPECT_DOUBLE_EQ(y.waveform.highMm, 100.5);
    EXPECT_EQ(y.waveform.periodMs, 2000u);
    EXPECT_EQ(y.waveform.shape, WaveShape::kTriangle);
    // The tag is the lower-case variant and the node or address as two hex digits. The description
    // gives the upper-case variant, the node with an h suffix, the bit rate and the serial as
    // eight hex digits.
    EXPECT_EQ(SensorTag(y), "y61@21");
    EXPECT_EQ(DescribeSensor(q), "Q51 node 05h at 500000 bit/s, serial 1234ABCD");
}

TEST(SimCommandLineTest, FirmwareOutIsOneFileForTheWholeProgram) {
    // Whether it comes before or after the variant, and as a separate or = value, the path lands
    // in firmwareOut, adds no sensor and keeps its space.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--firmware-out", "/tmp/a b.bin", "--variant", "q51"},
          std::vector<std::string>{"--variant", "q51", "--firmware-out=/tmp/a b.bin"}}) {
        SimOptions o;
        std::string error;
        ASSERT_TRUE(ParseSimCommandLine(args, o, error)) << error;
        EXPECT_EQ(o.firmwareOut, "/tmp/a b.bin");
        EXPECT_EQ(o.sensors.size(), 1u);
    }
}

TEST(SimCommandLineTest, WithoutVariantOneQ51Runs) {
    SimOptions o;
    std::string error;
    // With no --variant at all, the options go to the single Q51 created by default, which sits at
    // node 7Fh.
    ASSERT_TRUE(ParseSimCommandLine({"--model", "AB", "--unlock", "x9!"}, o, error));
    ASSERT_EQ(o.sensors.size(), 1u);
    EXPECT_EQ(o.sensors[0].variant, SensorVariant::kQ51);
    EXPECT_EQ(o.sensors[0].model, "AB");
    EXPECT_EQ(o.sensors[0].unlockCode, (UnlockBytes{'x', '9', '!'}));
    EXPECT_EQ(SensorTag(o.sensors[0]), "q51@7F");
}

TEST(SimCommandLineTest, RejectsBadOptions) {
    const std::vector<std::vector<std::string>> cases = {
        {"--variant", "z99"},         {"--bitrate"},                  {"--bitrate", "fast"},
        {"--node", "128"},            {"--variant", "y63", "--node", "254"}, {"--node", "0"},
        {"--model", "TOOLONG"},       {"--unlock", "ab"},             {"--unlock", "a b"},
        {"--fault", "noisy"},         {"--status", "1,2,3,4"},        {"--status", "256"},
        {"--range", "5"},             {"--range", "9:1"},             {"--tx-type", "256"},
        {"--streaming=yes"},          {"--frobnicate"},               {"--fw-version", "12"},
        {"--part", "1000000"},        {"--pgn", "0x40000"},
        {"--firmware-out"},           {"--firmware-out="},
    };
    for (const auto& args : cases) {
        SimOptions o;
        std::string error;
        EXPECT_FALSE(ParseSimCommandLine(args, o, error)) << args[0];
        // A refusal must come with a message.
        EXPECT_FALSE(error.empty());
    }
}

// Values that parse as numbers but make no sense for a sensor on a CAN bus
// are refused with a line that says what is wanted.
TEST(SimCommandLineTest, RejectsNonsenseValues) {
    struct Case {
        std::vector<std::string> args;
        std::string error;  // the start of the message
    };
    // Clashes are found by node or address at the same bit rate: 9 and 09h are the same node, Y64
    // and Y61 both default to address CBh, and sensors 1 and 3 clash with sensor 2 between them.
    const Case cases[] = {
        {{"--range", "nan:nan"}, "bad value for --range: nan:nan (LOW:HIGH, finite numbers"},
        {{"--range", "0:nan"}, "bad value for --range: 0:nan"},
        {{"--range", "-inf:inf"}, "bad value for --range: -inf:inf"},
        {{"--range", "0:infinity"}, "bad value for --range: 0:infinity"},
        {{"--range", "1e300:1e301"}, "bad value for --range: 1e300:1e301"},
        {{"--range", "9:1"}, "bad value for --range: 9:1"},
        {{"--range", " 1:9"}, "bad value for --range:  1:9"},
        {{"--bitrate", "300k"}, "bad value for --bitrate: 300k (a CAN bit rate: 10k,"},
        {{"--bitrate", "1"}, "bad value for --bitrate: 1"},
        {{"--bitrate", "249999"}, "bad value for --bitrate: 249999"},
        {{"--bitrate", "10M"}, "bad value for --bitrate: 10M"},
        {{"--node", " 5"}, "bad value for --node:  5"},
        {{"--variant", "q51", "--variant", "q51"},
         "sensors 1 (q51) and 2 (q51) both use node 7Fh at 250000 bit/s"},
        {{"--variant", "x51", "--node", "9", "--variant", "q51", "--node", "09h"},
         "sensors 1 (x51) and 2 (q51) both use node 09h at 250000 bit/s"},
        {{"--variant", "y64", "--variant", "y61"},
         "sensors 1 (y64) and 2 (y61) both use address CBh at 250000 bit/s"},
        {{"--bitrate", "500k", "--variant", "q51", "--variant", "y63", "--variant", "q51"},
         "sensors 1 (q51) and 3 (q51) both use node 7Fh at 500000 bit/s"},
    };
    for (const Case& c : cases) {
        SimOptions o;
        std::string error;
        EXPECT_FALSE(ParseSimCommandLine(c.args, o, error)) << c.args[1];
        // rfind at position 0 can only match at the start, so this checks that the error begins
        // with the expected text.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

TEST(SimCommandLineTest, AcceptsEveryCanRateAndSensorsThatDoNotClash) {
    const std::pair<const char*, uint32_t> rates[] = {
        {"10k", 10000},   {"20000", 20000},   {"50k", 50000},   {"125k", 125000}, {"250K", 250000},
        {"500k", 500000}, {"615k", 615000},   {"800000", 800000}, {"1M", 1000000}};
    // The k, K and M suffixes and plain numbers are all accepted, including 615k, while 300k and
    // 249999 fail in the test above.
    for (const auto& [text, bps] : rates) {
        SimOptions o;
        std::string error;
        ASSERT_TRUE(ParseSimCommandLine({"--bitrate", text}, o, error)) << text << ": " << error;
        EXPECT_EQ(o.sensors[0].bitsPerSecond, bps);
    }
    // One node ID at two bit rates, and a CANopen node ID beside the same
    // J1939 address: nobody answers for another.
    SimOptions o;
    std::string error;
    // --bitrate 125k follows the second q51, so only that sensor moves to 125k and the two 7Fh
    // nodes do not clash. The q51 at node 20h and the y63 at address 20h do not clash either.
    ASSERT_TRUE(ParseSimCommandLine({"--variant", "q51", "--variant", "q51", "--bitrate", "125k",
                                     "--variant", "q51", "--node", "20h", "--variant", "y63",
                                     "--address", "20h", "--range", "-5.5:0"},
                                    o, error))
        << error;
    EXPECT_EQ(o.sensors.size(), 4u);
    EXPECT_DOUBLE_EQ(o.sensors[3].waveform.lowMm, -5.5);
    EXPECT_DOUBLE_EQ(o.sensors[3].waveform.highMm, 0.0);
}

std::string ProgramPath() {
    // Looks for trelvin-sim in the directory of the running test executable, found through the
    // /proc/self/exe link.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "trelvin-sim").string();
}

// Counts the .sock files in the bus directory; the tests take this as the number of sensors on the
// bus.
std::size_t Sockets(const std::string& dir) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".sock") ++n;
    return n;
}

// The program runs two sensors, prints what they receive, and ends cleanly
// on either stop signal, taking its sockets with it.
TEST(SimProgramTest, RunsSensorsAndStopsCleanlyOnSignals) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        test::ScopedBus bus;
        test::TempDir out;
        const std::string log = out.File("stdout.txt");
        std::vector<std::string> args = {ProgramPath(), "-v", "--variant", "y63", "--variant", "q51", "--node", "5"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's file descriptor 1 is opened on the log file, so its standard output can be
        // searched after it exits.
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);

        // Polls for up to 5 s (500 × 10 ms) until both sensors have their sockets.
        for (int i = 0; i < 500 && Sockets(bus.Path()) < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(Sockets(bus.Path()), 2u);
        {
            test::SensorPeer peer(250000, bus.Path());
            // 0x605 and 0x585 are the SDO identifiers of the q51 at node 5.
            const auto reply = peer.SdoRead(0x605, 0x585, 0x2001, 0);
            ASSERT_TRUE(reply);
            EXPECT_EQ(GetU32(reply->data + 4), 0x00012345u);
            peer.Port().Clear();
            peer.Send(StandardFrame(0x7EA, {0x00, 0xFE}));
            EXPECT_TRUE(peer.Await(0x7E9));
            EXPECT_TRUE(peer.Await(0x7E9)) << "both sensors answer the revision request";
        }
        // The peer's scope has ended. After the signal the program must exit with status 0 and
        // leave no .sock file behind.
        ASSERT_EQ(::kill(pid, sig), 0);
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(Sockets(bus.Path()), 0u);
        const std::string text = test::ReadFile(log);
        // The verbose log shows each received frame after the sensor's tag, with the identifier as
        // eight hex digits, the length and each data byte in brackets.
        EXPECT_NE(text.find("q51@05 RX<-ID:00000605h,L=8,[40][01][20][00][00][00][00][00]\n"), std::string::npos)
            << text;
        EXPECT_NE(text.find("y63@AB RX<-ID:000007EAh,L=2,[00][FE]\n"), std::string::npos) << text;
        EXPECT_NE(text.find(sig == SIGINT ? "SIGINT, stopping" : "SIGTERM, stopping"), std::string::npos);
    }
}

// Runs trelvin-sim with `args`; its standard error goes to `errPath`. Waits
// up to `limit` for the end (then kills it): the exit status, or -1.
int RunSim(const std::vector<std::string>& extra, const std::string& errPath,
           std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::vector<std::string> args = {ProgramPath()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard error is redirected here, so the test can read the program's message.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // Polls every 10 ms without blocking. Past the deadline the child is killed and reaped so it
    // does not outlive the test, and -1 is returned.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child that ended by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SimProgramTest, NonsenseValuesEndTheProgramWithAMessage) {
    test::ScopedBus bus;
    test::TempDir out;
    const std::string err = out.File("stderr.txt");
    const std::vector<std::vector<std::string>> cases = {
        {"--range", "nan:nan"}, {"--bitrate", "300000"}, {"--variant", "y63", "--variant", "y63"}};
    for (const auto& args : cases) {
        // Status 2, a message starting with the program name and no socket left show that the
        // options were refused before any sensor joined the bus.
        EXPECT_EQ(RunSim(args, err), 2) << args[1];
        const std::string text = test::ReadFile(err);
        EXPECT_EQ(text.rfind("trelvin-sim: ", 0), 0u) << text;
        EXPECT_EQ(Sockets(bus.Path()), 0u) << "no sensor joined the bus";
    }
}

// A flood of billions of frames before a reply still ends at SIGINT.
TEST(SimProgramTest, HugeFloodStopsOnSigint) {
    test::ScopedBus bus;
    // 4000000000 still fits an unsigned 32-bit count, so the flood would run far longer than the
    // test.
    std::vector<std::string> args = {ProgramPath(), "--fault", "flood:4000000000"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    for (int i = 0; i < 500 && Sockets(bus.Path()) < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool flooding = false;
    {
        test::SensorPeer peer(250000, bus.Path());
        // A 0x123 frame within 5 s of this request is taken as the flood having started.
        peer.Send(StandardFrame(0x7EA, {0x00, 0xFE}));  // a request the sensor answers
        flooding = peer.Await(0x123, 5000).has_value();
    }
    ::kill(pid, SIGINT);
    int status = 0;
    // Waits up to 10 s for the exit; after that SIGKILL keeps the test from hanging, and the
    // assertion below fails because ended is still 0.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(flooding) << "the sensor never started its flood";
    ASSERT_EQ(ended, pid) << "trelvin-sim ignored SIGINT during the flood";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Sockets(bus.Path()), 0u);
}

}  // namespace
}  // namespace trelvin::sim
