// trelvin-echo as another process on a private bus: it answers at its own
// rate only, adds the identifier offset, and leaves the bus when told to.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/vbus/BusPort.h"
#include "tests/support/SimLibrary.h"
#include "tests/support/TestSupport.h"

// environ is passed to posix_spawn so the echo process inherits the test's environment.
extern char** environ;

namespace trelvin::test {
namespace {

using vbus::BusPort;
using vbus::kExtendedFlag;

TEST(TrelvinEcho, EchoesAtItsRateWithTheOffsetAndLeavesOnSigterm) {
    TempDir bus;
    const std::string program = BinFolder() + "/trelvin-echo";
    // The echo runs at 250 kbit/s on the private bus folder and adds 1 to every identifier it
    // sends back.
    const char* argv[] = {program.c_str(), "--rate", "250000", "--bus", bus.Path().c_str(),
                          "--id-offset", "1", nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    BusPort node(250000, bus.Path()), other(500000, bus.Path());
    // The spawned process needs time to join the bus, so the send is retried until it reaches
    // exactly one node.
    ASSERT_TRUE(WaitUntil([&] { return node.Send(Wire(0x7FF, {1, 2})) == 1; })) << "echo joined";

    BusPort::Received rx;
    ASSERT_TRUE(node.WaitPop(rx, 2000));
    // 0x7FF + 1 is 0x800, which does not fit in 11 bits, so the answer comes back as 0x000.
    EXPECT_EQ(rx.frame.canId, 0x000u) << "the 11-bit identifier wraps";
    EXPECT_EQ(rx.frame.len, 2);
    EXPECT_EQ(rx.frame.data[1], 2);
    // Any other frames still queued are drained, so the next WaitPop sees only the answer to the
    // next send.
    while (node.TryPop(rx)) {
    }

    ASSERT_EQ(node.Send(Wire(kExtendedFlag | 0x18FF5401, {9})), 1);
    ASSERT_TRUE(node.WaitPop(rx, 2000));
    // 0x18FF5401 + 1 gives 0x18FF5402, and the extended flag stays set on the answer.
    EXPECT_EQ(rx.frame.canId, kExtendedFlag | 0x18FF5402);
    // A port at 500 kbit/s on the same bus reaches nobody, because the echo listens only at its
    // own rate.
    EXPECT_EQ(other.Send(Wire(0x100, {})), 0) << "nobody at 500 kbit/s";
    EXPECT_FALSE(other.WaitPop(rx, 50));

    ::kill(pid, SIGTERM);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(node.Send(Wire(0x100, {})), 0) << "its socket is gone";
}

// A rate that is no CAN rate (or not a number at all) ends the program with
// a message instead of a node no adapter can ever talk to.
TEST(TrelvinEcho, RefusesValuesThatMakeNoSense) {
    TempDir bus, out;
    const std::string program = BinFolder() + "/trelvin-echo";
    const std::string err = out.File("stderr.txt");
    // The cases cover a unit suffix, a rate that is not a CAN rate, a negative rate, a zero rate,
    // a negative offset, an offset of 2^29 (one past the 29-bit identifier range) and trailing
    // junk.
    const std::vector<std::vector<std::string>> cases = {
        {"--rate", "250k"}, {"--rate", "300000"}, {"--rate", "-1"}, {"--rate", "0"},
        {"--id-offset", "-1"}, {"--id-offset", "0x20000000"}, {"--id-offset", "7x"}};
    for (const auto& c : cases) {
        std::vector<std::string> args = {program, "--bus", bus.Path()};
        args.insert(args.end(), c.begin(), c.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 2 goes to the file, truncated on each run, so the file holds only this case's
        // message.
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = -1;
        // The child is polled with WNOHANG, so a value the program wrongly accepts, leaving it
        // running, cannot hang the test; such a child is killed below.
        const bool ended = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(ended) << c[0] << " " << c[1] << " was taken";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << c[1];
        // rfind at position 0 tests that the message begins with this text. Anything after it is
        // allowed.
        EXPECT_EQ(ReadFile(err).rfind("trelvin-echo: bad value for " + c[0] + ": " + c[1], 0), 0u)
            << ReadFile(err);
    }
}

}  // namespace
}  // namespace trelvin::test
