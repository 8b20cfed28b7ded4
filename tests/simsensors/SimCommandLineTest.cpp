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

extern char** environ;

namespace trelvin::sim {
namespace {

TEST(SimCommandLineTest, OptionsBeforeTheFirstVariantApplyToEverySensor) {
    SimOptions o;
    std::string error;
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
    EXPECT_EQ(SensorTag(y), "y61@21");
    EXPECT_EQ(DescribeSensor(q), "Q51 node 05h at 500000 bit/s, serial 1234ABCD");
}

TEST(SimCommandLineTest, WithoutVariantOneQ51Runs) {
    SimOptions o;
    std::string error;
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
    };
    for (const auto& args : cases) {
        SimOptions o;
        std::string error;
        EXPECT_FALSE(ParseSimCommandLine(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

std::string ProgramPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "trelvin-sim").string();
}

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
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);

        for (int i = 0; i < 500 && Sockets(bus.Path()) < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(Sockets(bus.Path()), 2u);
        {
            test::SensorPeer peer(250000, bus.Path());
            const auto reply = peer.SdoRead(0x605, 0x585, 0x2001, 0);
            ASSERT_TRUE(reply);
            EXPECT_EQ(GetU32(reply->data + 4), 0x00012345u);
            peer.Port().Clear();
            peer.Send(StandardFrame(0x7EA, {0x00, 0xFE}));
            EXPECT_TRUE(peer.Await(0x7E9));
            EXPECT_TRUE(peer.Await(0x7E9)) << "both sensors answer the revision request";
        }
        ASSERT_EQ(::kill(pid, sig), 0);
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(Sockets(bus.Path()), 0u);
        const std::string text = test::ReadFile(log);
        EXPECT_NE(text.find("q51@05 RX<-ID:00000605h,L=8,[40][01][20][00][00][00][00][00]\n"), std::string::npos)
            << text;
        EXPECT_NE(text.find("y63@AB RX<-ID:000007EAh,L=2,[00][FE]\n"), std::string::npos) << text;
        EXPECT_NE(text.find(sig == SIGINT ? "SIGINT, stopping" : "SIGTERM, stopping"), std::string::npos);
    }
}

}  // namespace
}  // namespace trelvin::sim
