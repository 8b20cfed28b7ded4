// trelvin-echo as another process on a private bus: it answers at its own
// rate only, adds the identifier offset, and leaves the bus when told to.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "sim/vbus/BusPort.h"
#include "tests/support/SimLibrary.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace trelvin::test {
namespace {

using vbus::BusPort;
using vbus::kExtendedFlag;

TEST(TrelvinEcho, EchoesAtItsRateWithTheOffsetAndLeavesOnSigterm) {
    TempDir bus;
    const std::string program = BinFolder() + "/trelvin-echo";
    const char* argv[] = {program.c_str(), "--rate", "250000", "--bus", bus.Path().c_str(),
                          "--id-offset", "1", nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    BusPort node(250000, bus.Path()), other(500000, bus.Path());
    ASSERT_TRUE(WaitUntil([&] { return node.Send(Wire(0x7FF, {1, 2})) == 1; })) << "echo joined";

    BusPort::Received rx;
    ASSERT_TRUE(node.WaitPop(rx, 2000));
    EXPECT_EQ(rx.frame.canId, 0x000u) << "the 11-bit identifier wraps";
    EXPECT_EQ(rx.frame.len, 2);
    EXPECT_EQ(rx.frame.data[1], 2);
    while (node.TryPop(rx)) {
    }

    ASSERT_EQ(node.Send(Wire(kExtendedFlag | 0x18FF5401, {9})), 1);
    ASSERT_TRUE(node.WaitPop(rx, 2000));
    EXPECT_EQ(rx.frame.canId, kExtendedFlag | 0x18FF5402);
    EXPECT_EQ(other.Send(Wire(0x100, {})), 0) << "nobody at 500 kbit/s";
    EXPECT_FALSE(other.WaitPop(rx, 50));

    ::kill(pid, SIGTERM);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(node.Send(Wire(0x100, {})), 0) << "its socket is gone";
}

}  // namespace
}  // namespace trelvin::test
