/*
 * Tests the virtual bus in one temporary folder per test. Each Node binds a datagram socket there
 * for a bit rate. Send returns how many other nodes at that rate were reached, and Receive returns
 * 1 for a frame or 0 on timeout or cancel. BusPort wraps a node with a queue of received frames,
 * read with WaitPop and TryPop. The last test binds sockets under this process's own node names
 * before creating a Node, and checks that the Node picks another name and leaves those sockets in
 * place.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "sim/vbus/VirtualBus.h"
#include "tests/support/TestSupport.h"

using trelvin::vbus::Node;
using trelvin::vbus::WireFrame;

namespace {

// len is the number of bytes in the list, so the list must fit in f.data; bytes past len keep
// their default values.
WireFrame MakeFrame(uint32_t id, std::initializer_list<uint8_t> bytes) {
    WireFrame f;
    f.canId = id;
    f.len = static_cast<uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), f.data);
    return f;
}

// A fresh folder per test keeps nodes from different tests off each other's bus.
class VirtualBusTest : public ::testing::Test {
protected:
    trelvin::test::TempDir bus;
};

TEST_F(VirtualBusTest, FrameReachesPeerAtSameRateButNotSender) {
    Node a(500000, bus.Path()), b(500000, bus.Path());
    ASSERT_TRUE(a.Ok()) << a.Error();
    ASSERT_TRUE(b.Ok()) << b.Error();
    // The remote flag is ORed into the id and must come back unchanged; 1 means that only b was
    // reached.
    EXPECT_EQ(a.Send(MakeFrame(0x67F | trelvin::vbus::kRemoteFlag, {0x40, 0x01, 0x20})), 1);

    WireFrame got;
    uint64_t stamp = 0;
    // -1 passes no cancel descriptor; the stamp is filled only when a frame arrives.
    ASSERT_EQ(b.Receive(got, 1000, -1, &stamp), 1);
    EXPECT_EQ(got.canId, 0x67Fu | trelvin::vbus::kRemoteFlag);
    EXPECT_EQ(got.len, 3);
    EXPECT_EQ(got.data[2], 0x20);
    EXPECT_GT(stamp, 0u);
    // A zero timeout only polls, so this returns at once.
    EXPECT_EQ(a.Receive(got, 0), 0) << "a node never hears its own frame";
}

TEST_F(VirtualBusTest, AcknowledgementCountsNodesAtTheSameRate) {
    Node sender(250000, bus.Path());
    // The sender alone counts as nobody.
    EXPECT_EQ(sender.Send(MakeFrame(1, {})), 0) << "nobody else on the bus";
    Node p1(250000, bus.Path()), p2(250000, bus.Path()), other(125000, bus.Path());
    // p1 and p2 share the 250000 rate; other, at 125000, is not counted, giving 2.
    EXPECT_EQ(sender.Send(MakeFrame(1, {})), 2);
}

TEST_F(VirtualBusTest, RatesAreSeparateAndRebindingFollowsTheNewRate) {
    Node slow(125000, bus.Path()), fast(500000, bus.Path()), talker(500000, bus.Path());
    WireFrame got;
    ASSERT_EQ(talker.Send(MakeFrame(0x181, {1, 2})), 1);
    // The 125000 node hears nothing within 20 ms of a frame sent at 500000.
    EXPECT_EQ(slow.Receive(got, 20), 0);
    EXPECT_EQ(fast.Receive(got, 1000), 1);

    ASSERT_TRUE(slow.SetBitsPerSecond(500000));
    // The rebound socket's file name starts with the new rate, in the "<rate>-<pid>-<n>.sock" form
    // the other tests build by hand.
    EXPECT_EQ(std::filesystem::path(slow.SocketPath()).filename().string().rfind("500000-", 0), 0u);
    // After slow rebinds, both fast and slow count.
    EXPECT_EQ(talker.Send(MakeFrame(0x182, {3})), 2);
    ASSERT_EQ(slow.Receive(got, 1000), 1);
    EXPECT_EQ(got.canId, 0x182u);
}

TEST_F(VirtualBusTest, StaleSocketIsRemovedByTheNextSender) {
    // The pid 999999 is not this process's, and the socket is bound then closed, so a file with no
    // receiver is left behind.
    const std::string stale = bus.Path() + "/500000-999999-1.sock";
    {
        int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, stale.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);  // the socket file stays behind, as after a crash
    }
    Node sender(500000, bus.Path());
    // Sending finds nobody live and removes the leftover file.
    EXPECT_EQ(sender.Send(MakeFrame(1, {})), 0);
    EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST_F(VirtualBusTest, ReceiveEndsEarlyOnCancelAndIgnoresForeignDatagrams) {
    Node a(500000, bus.Path()), b(500000, bus.Path());
    // A datagram that is not 16 bytes long is not a frame.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, b.SocketPath().c_str(), sizeof addr.sun_path - 1);
    const char junk[5] = "junk";
    // Sent straight through a's descriptor, bypassing Send; b must discard it and report a timeout
    // after 30 ms.
    ASSERT_EQ(::sendto(a.Fd(), junk, sizeof junk, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 5);
    WireFrame got;
    EXPECT_EQ(b.Receive(got, 30), 0);

    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    // The pipe is made readable before Receive, so the wait must end well inside its 5 s timeout,
    // checked against 2 s in microseconds.
    ASSERT_EQ(::write(pipefd[1], "x", 1), 1);
    const uint64_t start = trelvin::vbus::MonotonicUs();
    EXPECT_EQ(b.Receive(got, 5000, pipefd[0]), 0);
    EXPECT_LT(trelvin::vbus::MonotonicUs() - start, 2000000u);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
}

TEST_F(VirtualBusTest, DrainDropsQueuedFrames) {
    Node a(500000, bus.Path()), b(500000, bus.Path());
    a.Send(MakeFrame(1, {}));
    a.Send(MakeFrame(2, {}));
    // Drain empties b's queue of both frames, so a polling Receive finds nothing.
    b.Drain();
    WireFrame got;
    EXPECT_EQ(b.Receive(got, 0), 0);
}

}  // namespace

#include "sim/vbus/BusPort.h"

namespace {

using trelvin::vbus::BusPort;

TEST_F(VirtualBusTest, BusPortQueuesFramesInOrderWithStamps) {
    BusPort port(500000, bus.Path());
    Node talker(500000, bus.Path());
    ASSERT_TRUE(port.Ok());
    // All 50 frames are sent before any pop, so the port must hold them until they are read.
    for (uint32_t id = 1; id <= 50; ++id) ASSERT_EQ(talker.Send(MakeFrame(id, {})), 1);
    BusPort::Received r;
    uint64_t lastStamp = 0;
    for (uint32_t id = 1; id <= 50; ++id) {
        ASSERT_TRUE(port.WaitPop(r, 1000)) << id;
        EXPECT_EQ(r.frame.canId, id);
        // Stamps never go backwards, and pops come out in send order.
        EXPECT_GE(r.stampUs, lastStamp);
        lastStamp = r.stampUs;
    }
    EXPECT_FALSE(port.TryPop(r));
}

TEST_F(VirtualBusTest, BusPortFilterRateChangeAndCancel) {
    BusPort port(500000, bus.Path());
    Node talker(500000, bus.Path());
    // The filter drops frame 6, so the first pop must be frame 7.
    port.SetFilter([](const WireFrame& f) { return f.canId == 7; });
    talker.Send(MakeFrame(6, {}));
    talker.Send(MakeFrame(7, {}));
    BusPort::Received r;
    ASSERT_TRUE(port.WaitPop(r, 1000));
    EXPECT_EQ(r.frame.canId, 7u);

    ASSERT_TRUE(port.SetBitsPerSecond(250000));
    // Once the port has moved to 250000, the talker at 500000 reaches nobody.
    EXPECT_EQ(talker.Send(MakeFrame(7, {})), 0) << "the port left the 500 kbit/s bus";

    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    ASSERT_EQ(::write(pipefd[1], "x", 1), 1);
    // The readable pipe cancels the wait, so WaitPop fails well before 5 s.
    EXPECT_FALSE(port.WaitPop(r, 5000, pipefd[0]));
    ::close(pipefd[0]);
    ::close(pipefd[1]);
}

}  // namespace

TEST_F(VirtualBusTest, NodeNeverTakesTheNameOfALiveNode) {
    // Another copy of the bus code in this process (a stand-in vendor library
    // links its own) numbers its nodes from 1 as well.
    std::vector<int> others;
    std::vector<std::string> names;
    for (int n = 1; n <= 64; ++n) {
        // The names follow this process's own pid, numbered 1 to 64.
        const std::string path = bus.Path() + "/500000-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".sock";
        int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        others.push_back(fd);
        names.push_back(path);
    }
    Node node(500000, bus.Path());
    ASSERT_TRUE(node.Ok()) << node.Error();
    for (const auto& name : names) {
        EXPECT_NE(node.SocketPath(), name);
        EXPECT_TRUE(std::filesystem::exists(name)) << "a live node's socket is left alone";
    }
    // All 64 bound sockets are live at 500000, so every one receives the frame.
    EXPECT_EQ(node.Send(MakeFrame(1, {})), 64);
    for (int fd : others) ::close(fd);
}
