// The SocketCAN adapter against the real kernel, inside the qemu guest:
// vcan0 (up) with a second raw socket as the other node, vcan1 and vcan2
// (down), and slcan devices on pseudo terminals as controllers with a bit
// rate.
#include <gtest/gtest.h>
#include <linux/can/error.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "can/SocketCanAdapter.h"
#include "can/SocketCanCodec.h"
#include "can/SocketCanLink.h"
#include "tests/socketcan/qemu/GuestSupport.h"
#include "tests/support/TestSupport.h"

namespace trelvin {
namespace {

using namespace std::chrono;
using guest::RawFrame;
using guest::RawPeer;
using guest::SlcanDevice;

// Compares only at index 0, because rfind starting at position 0 cannot match later in the text.
// An empty prefix always yields true.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Uses a fresh link object for each query and ignores Query's result, so on failure the caller
// gets info as Query left it.
SocketCanLinkInfo Query(const std::string& name) {
    SocketCanLink link;
    SocketCanLinkInfo info;
    link.Query(name, info);
    return info;
}

// Members are built in declaration order, so the raw peer opens its vcan0 socket after the adapter
// object exists. SetUp installs the recording message service before Open, so any box Open raises
// is captured in messages_.
class VcanTest : public ::testing::Test {
protected:
    void SetUp() override {
        adapter_.SetMessageService(&messages_);
        ASSERT_EQ(1, adapter_.Open());
        ASSERT_TRUE(peer_.Ok());
    }
    // Returns a copy of the adapter's whole log, which lets a test compare every line at once.
    std::vector<std::string> Log() const { return adapter_.GetLog().Snapshot(); }

    test::RecordingMessageService messages_;
    SocketCanAdapter adapter_{"vcan0"};
    RawPeer peer_{"vcan0"};
};

// Opening an interface that is already up raises no box and writes no log line.
TEST_F(VcanTest, OpensQuietlyAndDescribesTheInterface) {
    EXPECT_TRUE(messages_.boxes.empty());
    EXPECT_EQ(adapter_.GetKind(), 3);
    std::string text;
    adapter_.GetDescription(text);
    EXPECT_EQ(text, "SocketCAN interface vcan0 (driver vcan, virtual, no bit rate)");
    EXPECT_TRUE(Log().empty());
}

// canId is the kernel's form, with the EFF/RTR flag bits set in the identifier word. identifier
// and flags are the same frame split the program's way.
struct DirectionCase {
    const char* name;
    canid_t canId;
    std::vector<uint8_t> bytes;
    uint32_t identifier;
    uint8_t flags;
    const char* line;  // the adapter's log line without the direction
};

// For example, "extended remote" is 0x1FFFFFFF with EFF and RTR set, which splits into identifier
// 1FFFFFFFh and kExtended|kRemote. Its log line lists R then E, and since the length is 0 no bytes
// follow the last comma.
const DirectionCase kDirectionCases[] = {
    {"standard", 0x67F, {0x40, 0x01, 0x20, 0, 0, 0, 0, 0}, 0x67F, 0,
     "ID:0000067Fh,L=8,[40][01][20][00][00][00][00][00]"},
    {"extended", 0x18FF5301 | CAN_EFF_FLAG, {0x11, 0x22, 0x33}, 0x18FF5301, CanFrame::kExtended,
     "ID:18FF5301h,L=3,E,[11][22][33]"},
    {"standard remote", 0x701 | CAN_RTR_FLAG, {0}, 0x701, CanFrame::kRemote,
     "ID:00000701h,L=1,R,[00]"},
    {"extended remote", 0x1FFFFFFF | CAN_EFF_FLAG | CAN_RTR_FLAG, {}, 0x1FFFFFFF,
     CanFrame::kExtended | CanFrame::kRemote, "ID:1FFFFFFFh,L=0,R,E,"},
    {"empty", 0x000, {}, 0x000, 0, "ID:00000000h,L=0,"},
};

TEST_F(VcanTest, CarriesFramesInBothDirections) {
    for (const auto& c : kDirectionCases) {
        SCOPED_TRACE(c.name);
        // Adapter to bus.
        ASSERT_EQ(1, adapter_.WriteFrame(guest::FrameOf(c.identifier, c.flags, c.bytes), 1));
        can_frame raw;
        ASSERT_TRUE(peer_.Receive(raw, 2000));
        EXPECT_EQ(raw.can_id, c.canId);
        EXPECT_EQ(raw.len, c.bytes.size());
        // Data bytes are compared only for data frames; remote frames are checked by identifier
        // and length alone.
        if (!(c.canId & CAN_RTR_FLAG)) {
            EXPECT_EQ(0, std::memcmp(raw.data, c.bytes.data(), c.bytes.size()));
        }
        EXPECT_EQ(adapter_.GetLog().Last(), std::string("TX->") + c.line);

        // Bus to adapter.
        can_frame in;
        // Zeroing first leaves the unused data bytes and padding defined before the peer sends the
        // record.
        std::memset(&in, 0, sizeof in);
        in.can_id = c.canId;
        in.len = static_cast<uint8_t>(c.bytes.size());
        std::memcpy(in.data, c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(peer_.Send(in));
        CanFrame got;
        // The last argument is the log flag. With 1 the received frame is written as an "RX<-"
        // line.
        ASSERT_EQ(1, adapter_.ReadFrame(got, 2000, 1));
        EXPECT_EQ(got.identifier, c.identifier);
        EXPECT_EQ(got.flags, c.flags);
        EXPECT_EQ(got.length, c.bytes.size());
        EXPECT_EQ(adapter_.GetLog().Last(), std::string("RX<-") + c.line);
    }
}

// With log flag 0 the write still adds a TX line, but with a placeholder instead of the frame.
TEST_F(VcanTest, UnloggedWriteLeavesTheReservedLine) {
    CanFrame unlock;
    unlock.identifier = 0x67F;
    unlock.length = 8;
    ASSERT_EQ(1, adapter_.WriteFrame(unlock, 0));
    can_frame raw;
    ASSERT_TRUE(peer_.Receive(raw, 2000));
    EXPECT_EQ(Log(), (std::vector<std::string>{"TX->[RESERVED]"}));
}

// The adapter's socket does not see its own transmissions, so the 100 ms read finds nothing.
TEST_F(VcanTest, NeverReceivesItsOwnFrames) {
    CanFrame out;
    out.identifier = 0x123;
    ASSERT_EQ(1, adapter_.WriteFrame(out, 1));
    CanFrame got;
    EXPECT_EQ(0, adapter_.ReadFrame(got, 100, 1));
}

// Timeout 0 must return at once, and 200 ms must wait at least that long. Each timed-out read
// leaves an "RX<-" line with nothing after it.
TEST_F(VcanTest, TimeoutsEndInABareRxLine) {
    CanFrame got;
    auto start = steady_clock::now();
    EXPECT_EQ(0, adapter_.ReadFrame(got, 0, 1));
    EXPECT_LT(steady_clock::now() - start, milliseconds(100));

    start = steady_clock::now();
    EXPECT_EQ(0, adapter_.ReadFrame(got, 200, 1));
    const auto waited = steady_clock::now() - start;
    EXPECT_GE(waited, milliseconds(200));
    EXPECT_LT(waited, milliseconds(3000));
    EXPECT_EQ(Log(), (std::vector<std::string>{"RX<-", "RX<-"}));
}

// A second thread sends after 100 ms. The 20 s read must end on that frame long before its
// timeout.
TEST_F(VcanTest, AFrameEndsTheBlockingWait) {
    std::thread bus([this] {
        std::this_thread::sleep_for(milliseconds(100));
        peer_.Send(RawFrame(0x181, {1, 2}));
    });
    CanFrame got;
    const auto start = steady_clock::now();
    EXPECT_EQ(1, adapter_.ReadFrame(got, 20000, 1));
    EXPECT_LT(steady_clock::now() - start, milliseconds(10000));
    bus.join();
    EXPECT_EQ(got.identifier, 0x181u);
}

// Raising WaitAbort from another thread ends the read with 0 and the same bare RX line a timeout
// leaves.
TEST_F(VcanTest, WaitAbortEndsTheBlockingWait) {
    std::thread worker([this] {
        std::this_thread::sleep_for(milliseconds(100));
        adapter_.WaitAbort().Raise();
    });
    CanFrame got;
    const auto start = steady_clock::now();
    EXPECT_EQ(0, adapter_.ReadFrame(got, 20000, 1));
    EXPECT_LT(steady_clock::now() - start, milliseconds(10000));
    worker.join();
    EXPECT_EQ(Log(), (std::vector<std::string>{"RX<-"}));
}

// The 50 ms pause lets all 20 frames reach the socket's queue, so ResetReceive has something to
// drop. The zero-timeout read then proves the queue is empty, and a later frame still arrives.
TEST_F(VcanTest, ResetReceiveDropsWhatIsQueued) {
    for (canid_t id = 0x181; id < 0x181 + 20; ++id) ASSERT_TRUE(peer_.Send(RawFrame(id, {9})));
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(1, adapter_.ResetReceive());
    CanFrame got;
    EXPECT_EQ(0, adapter_.ReadFrame(got, 0, 1));
    ASSERT_TRUE(peer_.Send(RawFrame(0x281, {})));
    ASSERT_EQ(1, adapter_.ReadFrame(got, 2000, 1));
    EXPECT_EQ(got.identifier, 0x281u);
}

// The 3000 frames are left unread. ResetReceive discards them, and the loss report rides on the
// next frame.
TEST_F(VcanTest, FramesLostOnAFullQueueAreReported) {
    // Far more than the socket's receive queue holds. The kernel tells of
    // the loss with the first frame queued after it.
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(peer_.Send(RawFrame(0x181, {1})));
    EXPECT_EQ(1, adapter_.ResetReceive());
    ASSERT_TRUE(peer_.Send(RawFrame(0x182, {2})));
    CanFrame got;
    // Log flag 0 keeps the frame out of the log, so the last line is the loss report itself.
    ASSERT_EQ(1, adapter_.ReadFrame(got, 1000, 0));
    EXPECT_EQ(got.identifier, 0x182u);
    const std::string line = adapter_.GetLog().Last();
    EXPECT_TRUE(StartsWith(line, "Error from SocketCAN interface: ")) << line;
    EXPECT_NE(line.find(" frames lost, the receive queue was full"), std::string::npos) << line;
    // Counted once: the next frame brings no new line.
    const size_t lines = adapter_.GetLog().Size();
    ASSERT_TRUE(peer_.Send(RawFrame(0x183, {3})));
    EXPECT_EQ(1, adapter_.ReadFrame(got, 1000, 0));
    EXPECT_EQ(adapter_.GetLog().Size(), lines);
}

// The filter passes what the controller registers of the Systec and PEAK
// adapters pass for the same call.
TEST_F(VcanTest, AcceptanceFilterPassesOnlyTheChosenFrames) {
    // Fields a, b, remote and anyRemote are passed to SetAcceptance in this order. passed lists
    // the kernel can_ids expected back, in sending order.
    struct Case {
        const char* name;
        int extended;
        uint32_t a, b;
        int remote, anyRemote;
        std::vector<can_frame> sent;
        std::vector<canid_t> passed;
    };
    // These are short names for the kernel's flag bits, used to write identifiers as the peer puts
    // them on the bus.
    const canid_t E = CAN_EFF_FLAG, R = CAN_RTR_FLAG;
    // Builds frames with no data, since the identifier alone decides these cases.
    auto sent = [](std::initializer_list<canid_t> ids) {
        std::vector<can_frame> frames;
        for (canid_t id : ids) frames.push_back(RawFrame(id, {}));
        return frames;
    };
    // In the last case the standard frame 300h passes with data 55h E0h but not with 54h E0h. The
    // extended frame one above the chosen identifier is dropped.
    const Case cases[] = {
        // The J1939 call opens the registers completely: standard frames
        // (configuration replies) pass as well.
        {"every extended frame (J1939)", 1, 0, 0x1FFFFFFF, 0, 1,
         sent({0x181, 0x18FF5301 | E, 0x701 | R, 0x0CF00400 | E | R}),
         {0x181, 0x18FF5301 | E, 0x701 | R, 0x0CF00400 | E | R}},
        {"one standard identifier, data only", 0, 0x581, 0x581, 0, 0,
         sent({0x582, 0x581 | R, 0x581 | E, 0x581}), {0x581}},
        {"remote frames of one identifier", 0, 0x701, 0x701, 1, 0, sent({0x701, 0x701 | R}),
         {0x701 | R}},
        // The registers of an extended filter compare a standard frame's
        // identifier, remote bit and first two data bytes (300h, 55h E0h here).
        {"one extended identifier", 1, 0x0C000ABC, 0x0C000ABC, 0, 0,
         {RawFrame(0x300, {0x54, 0xE0}), RawFrame(0x0C000ABD | E, {}), RawFrame(0x300, {0x55, 0xE0}),
          RawFrame(0x0C000ABC | E, {})},
         {0x300, 0x0C000ABC | E}},
    };
    // Each case replaces the previous filter. The closing 100 ms read must come back empty, which
    // shows the frames not listed were dropped and none leak into the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(1, adapter_.SetAcceptance(c.extended, c.a, c.b, c.remote, c.anyRemote));
        for (const can_frame& frame : c.sent) ASSERT_TRUE(peer_.Send(frame));
        for (canid_t id : c.passed) {
            CanFrame got;
            ASSERT_EQ(1, adapter_.ReadFrame(got, 2000, 0));
            // Converts back to the kernel form so the comparison covers the EFF and RTR bits as
            // well as the identifier.
            EXPECT_EQ(ToKernelFrame(got).can_id, id);
        }
        CanFrame got;
        EXPECT_EQ(0, adapter_.ReadFrame(got, 100, 0));
    }
}

TEST_F(VcanTest, ErrorFramesBecomeStatusLines) {
    // The class bits mark bus-off and a controller problem. Data byte 1 carries the controller
    // detail (TX error passive), as linux/can/error.h lays out.
    can_frame error = RawFrame(CAN_ERR_FLAG | CAN_ERR_BUSOFF | CAN_ERR_CRTL,
                               {0, CAN_ERR_CRTL_TX_PASSIVE, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(peer_.Send(error));
    ASSERT_TRUE(peer_.Send(RawFrame(0x281, {5})));
    CanFrame got;
    // The error frame is not handed over as a frame. It becomes one status line before the data
    // frame that ReadFrame returns.
    ASSERT_EQ(1, adapter_.ReadFrame(got, 2000, 1));
    EXPECT_EQ(got.identifier, 0x281u);
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "Error from SocketCAN interface: controller problem (TX error passive); "
                         "bus-off",
                         "RX<-ID:00000281h,L=1,[05]"}));
}

// A virtual interface stores any code, even one no table knows. GetBaudRate echoes it back, and
// 0x1234 appears as 4660 in the log.
TEST_F(VcanTest, AVirtualInterfaceAcceptsEveryBaudCode) {
    for (uint32_t code : {8u, 4u, 0x1234u}) {
        EXPECT_EQ(1, adapter_.SetBaudRate(code));
        EXPECT_EQ(adapter_.GetBaudRate(), code);
    }
    EXPECT_EQ(adapter_.GetLog().Last(),
              "Baud rate code 4660 accepted (vcan0 is virtual and has no bit rate)");
}

// vcan0 goes down 100 ms into a 500 ms read. The read still waits the full time and returns 0, and
// the failure is logged before the RX line.
TEST_F(VcanTest, AnInterfaceGoingDownIsLoggedAndFailsWrites) {
    std::thread admin([] {
        std::this_thread::sleep_for(milliseconds(100));
        guest::Shell("ip link set vcan0 down");
    });
    CanFrame got;
    const auto start = steady_clock::now();
    EXPECT_EQ(0, adapter_.ReadFrame(got, 500, 1));
    EXPECT_GE(steady_clock::now() - start, milliseconds(500));
    admin.join();
    EXPECT_EQ(0, adapter_.WriteFrame(got, 1));
    // vcan0 is brought back up before the log is checked, so later tests find it up even if that
    // expectation fails.
    ASSERT_TRUE(guest::Shell("ip link set vcan0 up"));
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "Error from SocketCAN interface: recvmsg: Network is down. Error = 100",
                         "RX<-", "TX->",
                         "Error from SocketCAN interface: send: Network is down. Error = 100"}));
    // The peer's socket also holds the down error, and it must be consumed before Send can
    // succeed.
    peer_.ClearError();
    ASSERT_TRUE(peer_.Send(RawFrame(0x181, {})));
    EXPECT_EQ(1, adapter_.ReadFrame(got, 2000, 1));
}

// Down and up again while nobody reads: the error the kernel leaves on the
// socket is logged, but costs neither a frame nor a write.
TEST_F(VcanTest, ABounceWhileIdleLosesNothing) {
    // Each bounce leaves an error on both sockets. The peer's is cleared here, while the adapter's
    // is left for its own next read.
    ASSERT_TRUE(guest::Shell("ip link set vcan0 down && ip link set vcan0 up"));
    peer_.ClearError();
    CanFrame out;
    out.identifier = 0x100;
    EXPECT_EQ(1, adapter_.WriteFrame(out, 1));
    can_frame raw;
    EXPECT_TRUE(peer_.Receive(raw, 2000));

    ASSERT_TRUE(guest::Shell("ip link set vcan0 down && ip link set vcan0 up"));
    peer_.ClearError();
    ASSERT_TRUE(peer_.Send(RawFrame(0x181, {})));
    CanFrame got;
    // Even with timeout 0, the read logs the pending error and still returns the queued frame in
    // the same call.
    EXPECT_EQ(1, adapter_.ReadFrame(got, 0, 1));
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "TX->ID:00000100h,L=0,",
                         "Error from SocketCAN interface: recvmsg: Network is down. Error = 100",
                         "RX<-ID:00000181h,L=0,"}));
}

// vcan1 starts down. Open must raise it without a box, log it once, and leave it up.
TEST(VcanOpen, BringsADownInterfaceUp) {
    ASSERT_FALSE(Query("vcan1").up);
    test::RecordingMessageService messages;
    SocketCanAdapter adapter("vcan1");
    adapter.SetMessageService(&messages);
    ASSERT_EQ(1, adapter.Open());
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(Query("vcan1").up);
    EXPECT_EQ(adapter.GetLog().Snapshot(),
              (std::vector<std::string>{"SocketCAN interface vcan1 brought up"}));
    adapter.Close();
}

// An slcan controller per test, and an adapter on it.
class SlcanTest : public ::testing::Test {
protected:
    // device_ is declared first, so the pty and slcanN exist before SetUp names them to the
    // default-built adapter.
    void SetUp() override {
        ASSERT_TRUE(device_.Ok()) << device_.Error();
        adapter_.SetInterfaceName(device_.Name());
        adapter_.SetMessageService(&messages_);
    }
    // Opens, and forgets the driver's opening commands.
    void OpenAdapter() {
        ASSERT_EQ(1, adapter_.Open());
        ASSERT_TRUE(device_.WaitForOutput("O\r", 2000));
        device_.TakeOutput();
    }

    SlcanDevice device_;
    test::RecordingMessageService messages_;
    SocketCanAdapter adapter_;
};

// Before Open the controller reports a bit rate but is down. After Open the driver must send the
// rate command before the open command, in that order.
TEST_F(SlcanTest, OpenBringsTheControllerUpAtTheOpeningRate) {
    const SocketCanLinkInfo before = Query(device_.Name());
    ASSERT_TRUE(before.HasBitRate());
    ASSERT_FALSE(before.up);
    ASSERT_EQ(1, adapter_.Open());
    EXPECT_TRUE(messages_.boxes.empty());
    // S6 is 500 kbit/s in the serial adapter's command set.
    EXPECT_TRUE(device_.WaitForOutput("S6\rO\r", 2000)) << device_.TakeOutput();
    const SocketCanLinkInfo after = Query(device_.Name());
    EXPECT_TRUE(after.up);
    EXPECT_EQ(after.bitrate, 500000u);
    std::string text;
    adapter_.GetDescription(text);
    EXPECT_EQ(text, "SocketCAN interface " + device_.Name() + " (driver " + after.driver +
                        ", 500000 bit/s)");
    EXPECT_FALSE(after.driver.empty());
    EXPECT_EQ(adapter_.GetLog().Last(), "SocketCAN interface " + device_.Name() + " brought up");
}

// Code 16 maps to 250000 bit/s, sent as "S5". The running controller is reprogrammed and then
// opened again.
TEST_F(SlcanTest, SetBaudRateReprogramsARunningController) {
    OpenAdapter();
    ASSERT_EQ(1, adapter_.SetBaudRate(16));
    EXPECT_EQ(adapter_.GetBaudRate(), 16u);
    EXPECT_EQ(adapter_.GetLog().Last(), "Baud rate changed to 250000 bit/s");
    EXPECT_TRUE(device_.WaitForOutput("S5\rO\r", 2000)) << device_.TakeOutput();
    EXPECT_EQ(Query(device_.Name()).bitrate, 250000u);
    EXPECT_TRUE(Query(device_.Name()).up);

    // The down/up cycle leaves no stale error on the socket: the next read
    // waits for and takes the next frame.
    std::thread bus([this] {
        std::this_thread::sleep_for(milliseconds(100));
        device_.Inject("t2812AABB\r");
    });
    CanFrame got;
    EXPECT_EQ(1, adapter_.ReadFrame(got, 5000, 1));
    bus.join();
    EXPECT_EQ(adapter_.GetLog().Last(), "RX<-ID:00000281h,L=2,[AA][BB]");

    // The same rate again is success and leaves the controller alone.
    device_.TakeOutput();
    ASSERT_EQ(1, adapter_.SetBaudRate(16));
    EXPECT_EQ(adapter_.GetLog().Last(),
              "Baud rate 250000 bit/s already set on " + device_.Name());
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(device_.TakeOutput(), "");
}

TEST_F(SlcanTest, ARefusedRateLeavesTheControllerRunningAtItsOldRate) {
    OpenAdapter();
    // Code 8 is 500 kbit/s, and the refused 615 kbit/s attempt must leave both the stored code and
    // the running rate at that value.
    ASSERT_EQ(1, adapter_.SetBaudRate(8));
    // 615 kbit/s is not in this controller's list of rates.
    EXPECT_EQ(0, adapter_.SetBaudRate(4));
    EXPECT_TRUE(StartsWith(adapter_.GetLog().Last(),
                           "Error setting SocketCAN interface " + device_.Name() +
                               " to 615000 bit/s: Invalid argument"))
        << adapter_.GetLog().Last();
    EXPECT_EQ(adapter_.GetBaudRate(), 8u);
    const SocketCanLinkInfo info = Query(device_.Name());
    EXPECT_TRUE(info.up);
    EXPECT_EQ(info.bitrate, 500000u);

    // A code with no rate in the adapter's table fails before anything is sent to the interface.
    EXPECT_EQ(0, adapter_.SetBaudRate(0x1234));
    EXPECT_EQ(adapter_.GetLog().Last(), "Error setting SocketCAN baud rate: unknown baud code 4660");
}

// The wire strings are slcan notation. 't' is a standard frame with three hex digits, 'T' an
// extended frame with eight, and 'r' a remote frame, each followed by a length digit and hex data.
// So "t1232AABB" is 123h, length 2, AA BB.
TEST_F(SlcanTest, FramesTravelThroughTheController) {
    OpenAdapter();
    struct Out {
        uint32_t id;
        uint8_t flags;
        std::vector<uint8_t> bytes;
        const char* wire;
    };
    const Out outs[] = {
        {0x123, 0, {0xAA, 0xBB}, "t1232AABB\r"},
        {0x18FF5480, CanFrame::kExtended, {0x01}, "T18FF5480101\r"},
        {0x701, CanFrame::kRemote, {}, "r7010\r"},
    };
    for (const auto& o : outs) {
        ASSERT_EQ(1, adapter_.WriteFrame(guest::FrameOf(o.id, o.flags, o.bytes), 1));
        EXPECT_TRUE(device_.WaitForOutput(o.wire, 2000)) << o.wire << " vs " << device_.TakeOutput();
    }
    ASSERT_TRUE(device_.Inject("T18FF53011CC\r"));
    CanFrame got;
    ASSERT_EQ(1, adapter_.ReadFrame(got, 2000, 1));
    EXPECT_EQ(adapter_.GetLog().Last(), "RX<-ID:18FF5301h,L=1,E,[CC]");
}

// What an operator without CAP_NET_ADMIN gets: the forked child drops to
// "nobody" and reports its findings on stdout; the test checks its exit code.
TEST_F(SlcanTest, WithoutThePrivilegeTheFailuresNameTheCommands) {
    OpenAdapter();
    ASSERT_EQ(1, adapter_.SetBaudRate(8));
    ASSERT_FALSE(Query("vcan2").up);
    // Flushing before fork keeps buffered test output from being printed twice, once by each
    // process.
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int failures = 0;
        auto check = [&failures](bool ok, const std::string& what) {
            if (!ok) {
                std::printf("child check failed: %s\n", what.c_str());
                ++failures;
            }
        };
        // The group is dropped before the user, since after setuid the process may no longer
        // change its group. Exit code 2 marks a failed drop.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const std::string name = device_.Name();
        SocketCanAdapter user(name);
        test::RecordingMessageService boxes;
        user.SetMessageService(&boxes);
        // Opening an already running controller and keeping its current rate both need no
        // privilege. Only the change to code 32 (125000 bit/s) must fail, and the log names the
        // commands an administrator runs.
        check(user.Open() == 1, "open of a running controller");
        check(user.SetBaudRate(8) == 1, "the rate it already runs at");
        check(user.SetBaudRate(32) == 0, "a new rate");
        const std::string wanted = "Error setting SocketCAN interface " + name +
                                   " to 125000 bit/s: Operation not permitted. An administrator "
                                   "runs: ip link set " + name + " down; ip link set " + name +
                                   " up type can bitrate 125000";
        check(user.GetLog().Last() == wanted, "log: " + user.GetLog().Last());
        user.Close();

        // vcan2 is down, and an unprivileged Open must fail with exactly one box. Its text uses \r
        // as the line break.
        SocketCanAdapter down("vcan2");
        down.SetMessageService(&boxes);
        check(down.Open() == 0, "open of a down interface");
        check(boxes.boxes.size() == 1 &&
                  boxes.boxes[0].text ==
                      "The SocketCAN interface 'vcan2' is down, and Trelvin may not bring it "
                      "up.\rAn administrator runs:\rip link set vcan2 up",
              "box: " + (boxes.boxes.empty() ? std::string("none") : boxes.boxes[0].text));
        // _exit skips stdio flushing and the fixture's destructors, so the report is flushed by
        // hand first.
        std::fflush(stdout);
        ::_exit(failures == 0 ? 0 : 1);
    }
    // The exit code carries the child's verdict. The queries afterwards show its refused attempts
    // left the slcan rate at 500000 and vcan2 down.
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_EQ(Query(device_.Name()).bitrate, 500000u);
    EXPECT_FALSE(Query("vcan2").up);
}

}  // namespace
}  // namespace trelvin
