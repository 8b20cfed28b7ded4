/*
 * Tests SocketCanAdapter by giving it one end of a Unix datagram socketpair, so the test can play
 * the bus on the other end with kernel can_frame records. SetUp hands fds[0] to the adapter, and
 * TearDown closes the peer and then the adapter. Each test checks three things: what WriteFrame or
 * ReadFrame returns, what reaches the peer, and the exact log lines the call leaves, covering
 * error frames, timeouts, WaitAbort and ResetReceive. The last tests use adapters that are never
 * opened, or whose Open fails, and check that they stay silent or explain the failure in one
 * message box.
 */
#include <gtest/gtest.h>
#include <linux/can/error.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "can/SocketCanAdapter.h"
#include "can/SocketCanCodec.h"
#include "common/Clock.h"
#include "tests/support/AdapterBusTest.h"
#include "tests/support/TestSupport.h"

namespace trelvin {
namespace {

using namespace std::chrono;
using test::CanFrameOf;

// The adapter on one end of a datagram socketpair; the test plays the bus on
// the other end with the kernel's 16-byte records.
class SocketCanPairTest : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        // SOCK_DGRAM keeps record boundaries, so each send arrives whole and a short record keeps
        // its own size, which RecordsOfAnotherSizeAreSkipped relies on.
        ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, fds));
        // From here on the adapter owns fds[0]; TearDown releases it through Close.
        adapter_.AdoptSocket(fds[0]);
        peer_ = fds[1];
    }
    void TearDown() override {
        // A test that closed the peer itself sets peer_ to -1, so it is not closed twice.
        if (peer_ >= 0) ::close(peer_);
        adapter_.Close();
    }

    void PeerSend(const can_frame& raw) {
        // An ASSERT in a void helper returns from the helper only; the calling test goes on.
        ASSERT_EQ(static_cast<ssize_t>(sizeof raw), ::send(peer_, &raw, sizeof raw, 0));
    }
    void PeerSend(const CanFrame& frame) { PeerSend(ToKernelFrame(frame)); }
    void PeerSendError(canid_t classes) {
        can_frame raw;
        // Zeroed data bytes give the adapter no details to add, so for example CAN_ERR_BUSOFF is
        // logged as just "bus-off".
        std::memset(&raw, 0, sizeof raw);
        raw.can_id = CAN_ERR_FLAG | classes;
        raw.len = CAN_ERR_DLC;
        PeerSend(raw);
    }
    // One record the adapter sent, or false when none is waiting.
    bool PeerReceive(can_frame& raw) {
        // MSG_DONTWAIT returns at once when nothing waits, and a record of any other size also
        // counts as false.
        return ::recv(peer_, &raw, sizeof raw, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof raw);
    }
    std::vector<std::string> Log() const { return adapter_.GetLog().Snapshot(); }

    // The socket comes from AdoptSocket in SetUp, not from opening this interface name.
    SocketCanAdapter adapter_{"vcan-test"};
    int peer_ = -1;
};

// The second WriteFrame argument is the log flag: with 1 the line holds identifier, length and
// bytes; with 0 it is "TX->[RESERVED]".
TEST_F(SocketCanPairTest, WritesFramesAndLogsThemByTheLogFlag) {
    const CanFrame sdo = CanFrameOf(0x67F, 0, {0x40, 0x01, 0x20, 0, 0, 0, 0, 0});
    const CanFrame j1939 = CanFrameOf(0x18FF5480, CanFrame::kExtended, {0x01, 0x02});
    ASSERT_EQ(1, adapter_.WriteFrame(sdo, 1));
    ASSERT_EQ(1, adapter_.WriteFrame(j1939, 0));

    can_frame raw;
    ASSERT_TRUE(PeerReceive(raw));
    // A standard identifier goes to the kernel word unchanged, with no flag bits.
    EXPECT_EQ(raw.can_id, 0x67Fu);
    EXPECT_EQ(raw.len, 8);
    EXPECT_EQ(raw.data[0], 0x40);
    ASSERT_TRUE(PeerReceive(raw));
    // kExtended turns into CAN_EFF_FLAG on the kernel identifier word.
    EXPECT_EQ(raw.can_id, 0x18FF5480u | CAN_EFF_FLAG);
    EXPECT_EQ(raw.len, 2);

    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "TX->ID:0000067Fh,L=8,[40][01][20][00][00][00][00][00]",
                         "TX->[RESERVED]"}));
}

// The rule of every adapter: a frame the bus cannot carry is refused, not
// cut to fit (a cut identifier would address another node).
TEST_F(SocketCanPairTest, FramesTheBusCannotCarryAreRefused) {
    CanFrame tooLong = CanFrameOf(0x181, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    // CanFrameOf gave length 8 from eight bytes; 9 is set by hand to pass the 8-byte limit.
    tooLong.length = 9;
    ASSERT_EQ(0, adapter_.WriteFrame(tooLong, 1));
    // 881h needs 12 bits, but a standard identifier holds 11 (at most 7FFh).
    ASSERT_EQ(0, adapter_.WriteFrame(CanFrameOf(0x881, 0, {1}), 0));
    // E0000001h has bits above the 29 an extended identifier holds (at most 1FFFFFFFh).
    ASSERT_EQ(0, adapter_.WriteFrame(CanFrameOf(0xE0000001, CanFrame::kExtended, {1}), 1));
    can_frame raw;
    // Nothing reached the peer, because each refusal happens before any send.
    EXPECT_FALSE(PeerReceive(raw));
    // Each refusal logs a bare "TX->" and its reason, even for the call with log flag 0.
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "TX->", "Frame not sent: data length 9 is more than 8",
                         "TX->", "Frame not sent: identifier 00000881h does not fit a standard frame",
                         "TX->", "Frame not sent: identifier E0000001h does not fit an extended frame"}));
}

TEST_F(SocketCanPairTest, FailedWriteLogsBareTxAndTheError) {
    ::close(peer_);
    peer_ = -1;
    EXPECT_EQ(0, adapter_.WriteFrame(CanFrameOf(0x100, 0, {1}), 1));
    const auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "TX->");
    // rfind(prefix, 0) == 0 means log[1] starts with the prefix.
    EXPECT_EQ(log[1].rfind("Error from SocketCAN interface: send: ", 0), 0u) << log[1];
}

TEST_F(SocketCanPairTest, ReadsAFrameWithItsFieldsAndArrivalTime) {
    // A remote extended frame with no data bytes, so the length read back must be 0.
    const CanFrame sent = CanFrameOf(0x1ABCDEF0, CanFrame::kExtended | CanFrame::kRemote, {});
    PeerSend(CanFrameOf(0x5FF, 0, {0xDE, 0xAD}));
    PeerSend(sent);
    // The second frame waits in the socket; its stamp is its arrival, not
    // the moment ReadFrame takes it.
    std::this_thread::sleep_for(milliseconds(60));

    CanFrame got;
    // Wait 0 is enough here because the frame is already queued; log flag 1 gives the only log
    // line.
    ASSERT_EQ(1, adapter_.ReadFrame(got, 0, 1));
    EXPECT_EQ(got.identifier, 0x5FFu);
    EXPECT_EQ(got.length, 2);
    ASSERT_EQ(1, adapter_.ReadFrame(got, 100, 0));
    // Both values are uint32_t, so now - timestamp stays right even when the millisecond counter
    // wraps.
    const uint32_t now = SteadyClock().TickMs();
    EXPECT_EQ(got.identifier, sent.identifier);
    EXPECT_EQ(got.flags, sent.flags);
    EXPECT_EQ(got.length, 0);
    EXPECT_GE(now - got.timestamp, 50u);
    EXPECT_LT(now - got.timestamp, 5000u);
    // Log flag 0: a successful read adds nothing.
    EXPECT_EQ(Log(), (std::vector<std::string>{"RX<-ID:000005FFh,L=2,[DE][AD]"}));
}

TEST_F(SocketCanPairTest, TimeoutZeroOnAnEmptyBusReturnsAtOnce) {
    CanFrame got;
    const auto start = steady_clock::now();
    // With nothing queued and wait 0, the read returns 0 and, with log flag 1, logs a bare "RX<-".
    EXPECT_EQ(0, adapter_.ReadFrame(got, 0, 1));
    EXPECT_LT(steady_clock::now() - start, milliseconds(50));
    EXPECT_EQ(Log(), (std::vector<std::string>{"RX<-"}));
}

TEST_F(SocketCanPairTest, WaitsTheTimeoutThenLogsBareRx) {
    CanFrame got;
    const auto start = steady_clock::now();
    // The full 80 ms is waited before 0 is returned.
    EXPECT_EQ(0, adapter_.ReadFrame(got, 80, 1));
    const auto waited = steady_clock::now() - start;
    EXPECT_GE(waited, milliseconds(80));
    EXPECT_LT(waited, milliseconds(2000));
    EXPECT_EQ(Log(), (std::vector<std::string>{"RX<-"}));
}

TEST_F(SocketCanPairTest, AFrameArrivingDuringTheWaitEndsIt) {
    // The frame arrives 30 ms into a 10 s wait; a return well under 5 s shows that the arrival
    // ended the wait.
    std::thread bus([this] {
        std::this_thread::sleep_for(milliseconds(30));
        PeerSend(CanFrameOf(0x181, 0, {7}));
    });
    CanFrame got;
    const auto start = steady_clock::now();
    EXPECT_EQ(1, adapter_.ReadFrame(got, 10000, 1));
    EXPECT_LT(steady_clock::now() - start, milliseconds(5000));
    // Joining before the test ends keeps the thread from using peer_ after TearDown closes it.
    bus.join();
    EXPECT_EQ(got.identifier, 0x181u);
}

TEST_F(SocketCanPairTest, WaitAbortEndsTheWaitEarly) {
    std::thread worker([this] {
        std::this_thread::sleep_for(milliseconds(30));
        // Raise comes from another thread while ReadFrame is blocked.
        adapter_.WaitAbort().Raise();
    });
    CanFrame got;
    const auto start = steady_clock::now();
    EXPECT_EQ(0, adapter_.ReadFrame(got, 20000, 1));
    EXPECT_LT(steady_clock::now() - start, milliseconds(5000));
    worker.join();
    // An aborted wait logs the same bare "RX<-" as a timeout.
    EXPECT_EQ(Log(), (std::vector<std::string>{"RX<-"}));

    // While raised, reads give up at once, even with a frame waiting.
    PeerSend(CanFrameOf(0x181, 0, {7}));
    // The abort stays raised until Reset, so the queued frame is left in place; after Reset, a
    // wait-0 read takes it.
    EXPECT_EQ(0, adapter_.ReadFrame(got, 20000, 1));
    adapter_.WaitAbort().Reset();
    EXPECT_EQ(1, adapter_.ReadFrame(got, 0, 1));
}

TEST_F(SocketCanPairTest, ErrorFramesAreLoggedAndTheReadGoesOn) {
    PeerSendError(CAN_ERR_BUSOFF);
    PeerSend(CanFrameOf(0x281, 0, {1, 2}));
    CanFrame got;
    // Even without a wait, the frame behind the error frame is taken.
    ASSERT_EQ(1, adapter_.ReadFrame(got, 0, 1));
    EXPECT_EQ(got.identifier, 0x281u);
    // The error frame is read first, so its line comes before the RX line, and it is logged
    // whatever the log flag is.
    EXPECT_EQ(Log(), (std::vector<std::string>{"Error from SocketCAN interface: bus-off",
                                               "RX<-ID:00000281h,L=2,[01][02]"}));
}

TEST_F(SocketCanPairTest, AFloodOfErrorFramesCannotStretchTheWait) {
    // Fewer than 100 lines from 200 queued error frames means the read stopped before logging them
    // all, and it still ends with the bare "RX<-" of an empty read.
    for (int i = 0; i < 200; ++i) PeerSendError(CAN_ERR_BUSERROR);
    CanFrame got;
    EXPECT_EQ(0, adapter_.ReadFrame(got, 0, 1));
    const auto log = Log();
    EXPECT_LT(log.size(), 100u);
    EXPECT_EQ(log.back(), "RX<-");
}

TEST_F(SocketCanPairTest, RecordsOfAnotherSizeAreSkipped) {
    const char junk[5] = {1, 2, 3, 4, 5};
    // A 5-byte record instead of the 16-byte can_frame.
    ASSERT_EQ(5, ::send(peer_, junk, sizeof junk, 0));
    PeerSend(CanFrameOf(0x281, 0, {}));
    CanFrame got;
    // Log flag 0, so only the skipped record leaves a line.
    ASSERT_EQ(1, adapter_.ReadFrame(got, 100, 0));
    EXPECT_EQ(got.identifier, 0x281u);
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"Error from SocketCAN interface: record of 5 bytes ignored"}));
}

TEST_F(SocketCanPairTest, ResetReceiveDropsWaitingFramesButLogsErrors) {
    // Frames 181h to 185h, then one error frame, are queued before the reset.
    for (uint32_t id = 0x181; id < 0x186; ++id) PeerSend(CanFrameOf(id, 0, {1}));
    PeerSendError(CAN_ERR_ACK);
    // The five data frames are dropped, but the ACK error frame among them still gets its log
    // line.
    EXPECT_EQ(1, adapter_.ResetReceive());
    CanFrame got;
    // The queue is empty after the reset, hence the bare "RX<-".
    EXPECT_EQ(0, adapter_.ReadFrame(got, 0, 1));
    PeerSend(CanFrameOf(0x190, 0, {}));
    // Frames sent after the reset are read normally.
    ASSERT_EQ(1, adapter_.ReadFrame(got, 100, 1));
    EXPECT_EQ(got.identifier, 0x190u);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Error from SocketCAN interface: no ACK on transmission",
                                               "RX<-", "RX<-ID:00000190h,L=0,"}));
}

// Before Open nothing reaches a bus, and nothing is logged (the rule of
// every adapter, see tests/base/AdapterRulesTest.cpp).
TEST(SocketCanAdapter, EverythingFailsQuietlyBeforeOpen) {
    SocketCanAdapter adapter;
    EXPECT_EQ(adapter.GetKind(), 3);
    // The default constructor names "can0".
    EXPECT_EQ(adapter.InterfaceName(), "can0");
    CanFrame frame;
    EXPECT_EQ(0, adapter.ReadFrame(frame, 10, 1));
    EXPECT_EQ(0, adapter.WriteFrame(frame, 1));
    EXPECT_EQ(0, adapter.ResetReceive());
    EXPECT_EQ(0, adapter.SetAcceptance(1, 0, 0x1FFFFFFF, 0, 1));
    // None of the failed calls before Open left a log line.
    EXPECT_EQ(adapter.GetLog().Size(), 0u);
}

// Open's failures as the operator sees them. Only the host's own interfaces
// are used: these cases hold with or without kernel CAN support.
TEST(SocketCanAdapter, OpenExplainsAMissingOrWrongInterface) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"trelvin-none7",
         "The SocketCAN interface 'trelvin-none7' does not exist.\rConnect the CAN adapter, or "
         "name its interface in the settings (section \"CANSetup\", key \"SocketCanInterface\")."},
        {"lo",
         "The network interface 'lo' is not a CAN interface.\rConnect the CAN adapter, or name "
         "its interface in the settings (section \"CANSetup\", key \"SocketCanInterface\")."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Records each message box so its text, caption and icon can be compared.
        test::RecordingMessageService messages;
        SocketCanAdapter adapter;
        adapter.SetInterfaceName(c.name);
        adapter.SetMessageService(&messages);
        // A failed Open returns 0 and shows exactly one box.
        EXPECT_EQ(0, adapter.Open());
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_EQ(messages.boxes[0].text, c.text);
        EXPECT_EQ(messages.boxes[0].caption, "Trelvin");
        EXPECT_EQ(messages.boxes[0].icon, MessageIcon::Error);
        CanFrame frame;
        EXPECT_EQ(0, adapter.WriteFrame(frame, 1));  // still closed
    }
}

TEST(SocketCanAdapter, DescriptionAndBaudRateOfAMissingInterface) {
    SocketCanAdapter adapter("trelvin-none7");
    std::string text = "unchanged";
    // GetDescription overwrites the string even when the interface is missing.
    adapter.GetDescription(text);
    EXPECT_EQ(text, "SocketCAN interface trelvin-none7 (not found)");
    // Never opened: the rate fails quietly, as every operation before Open.
    EXPECT_EQ(0, adapter.SetBaudRate(8));
    EXPECT_EQ(adapter.GetBaudRate(), 0u);
    EXPECT_EQ(adapter.GetLog().Size(), 0u);
}

}  // namespace
}  // namespace trelvin
