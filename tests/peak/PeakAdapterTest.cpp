// PeakAdapter against the stand-in libpcan_usb.so on a private virtual bus,
// with a second node (a BusPort in this process) as the peer.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <list>
#include <thread>

#include "can/PeakAdapter.h"
#include "sim/pcan_usb/PcanUsbSim.h"
#include "sim/vbus/BusPort.h"
#include "tests/support/AdapterBusTest.h"

namespace trelvin::test {
namespace {

using vbus::BusPort;
using vbus::kExtendedFlag;
using vbus::kRemoteFlag;

// The adapter on a private bus with a peer at 500 kbit/s.
class PeakTest : public AdapterBusTest<PeakAdapter, PcanSimCounters> {
protected:
    PeakTest() : AdapterBusTest("PcanSimInspect") {}

    PcanSimCounters Counters() const { return Inspect(); }
    // Sends from the peer and waits until the adapter's channel holds the frames.
    void PeerSends(std::initializer_list<vbus::WireFrame> frames) {
        const uint32_t before = Counters().pending;
        for (const auto& f : frames) ASSERT_EQ(peer.Send(f), 1);
        ASSERT_TRUE(WaitUntil([&] { return Counters().pending >= before + frames.size(); }));
    }
};

// Kind 1 and the fixed description are checked right after the fixture is set up, and
// GetDescription overwrites the "old" text instead of appending to it. No message boxes, no log
// lines and no init calls have happened so far.
TEST_F(PeakTest, KindAndDescription) {
    EXPECT_EQ(adapter.GetKind(), 1);
    std::string text = "old";
    adapter.GetDescription(text);
    EXPECT_EQ(text, "PEAK USB CAN Adapter");
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(adapter.GetLog().Size(), 0u) << "Open logs nothing and leaves the channel alone";
    EXPECT_EQ(Counters().initCalls, 0u);
}

// Each code is turned into a timing word that the library's init receives, and the library reports
// the bit rate it set. The log line prints that timing word as four upper-case hex digits after
// "$".
TEST_F(PeakTest, BaudChangesProgramTheTimingValueAndLogIt) {
    struct Case {
        uint32_t code;
        uint16_t timing;
        uint32_t bitRate;
        const char* line;
    };
    // Codes 1 to 256 are single bits that each pick a table entry. 0x4716 matches none of them, so
    // it reaches the library unchanged as the timing word.
    const Case cases[] = {
        {1, 0x0014, 1000000, "Baud rate changed to $0014"},  {2, 0x0016, 800000, "Baud rate changed to $0016"},
        {4, 0x0019, 615000, "Baud rate changed to $0019"},   {8, 0x001C, 500000, "Baud rate changed to $001C"},
        {16, 0x011C, 250000, "Baud rate changed to $011C"},  {32, 0x031C, 125000, "Baud rate changed to $031C"},
        {64, 0x472F, 50000, "Baud rate changed to $472F"},   {128, 0x532F, 20000, "Baud rate changed to $532F"},
        {256, 0x672F, 10000, "Baud rate changed to $672F"},
        // An unlisted code is the timing value itself (BRP 7, 10 quanta: 100 kbit/s).
        {0x4716, 0x4716, 100000, "Baud rate changed to $4716"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // LogSince(mark) returns only the lines added after this size was taken, so each case
        // checks exactly the one line its own SetBaudRate wrote.
        const size_t mark = adapter.GetLog().Size();
        EXPECT_EQ(adapter.SetBaudRate(c.code), 1);
        const auto counters = Counters();
        EXPECT_EQ(counters.lastInitTiming, c.timing);
        EXPECT_EQ(counters.lastInitType, PCAN_INIT_TYPE_EX) << "standard and extended frames";
        EXPECT_EQ(counters.bitRate, c.bitRate);
        // GetBaudRate returns the code as it was passed in, not the timing word or the bit rate.
        EXPECT_EQ(adapter.GetBaudRate(), c.code);
        EXPECT_EQ(LogSince(mark), Lines{c.line});
    }
}

// 0xFFFFFFFF selects no new rate. It runs exactly one more init with the timing of the stored
// code: 32 gives 0x031C. It logs the same line as a normal change and leaves the stored code at
// 32.
TEST_F(PeakTest, MinusOneReinitialisesAtTheStoredRate) {
    ASSERT_EQ(adapter.SetBaudRate(32), 1);
    const uint32_t inits = Counters().initCalls;
    const size_t mark = adapter.GetLog().Size();
    EXPECT_EQ(adapter.SetBaudRate(0xFFFFFFFFu), 1);
    EXPECT_EQ(Counters().initCalls, inits + 1);
    EXPECT_EQ(Counters().lastInitTiming, 0x031C);
    EXPECT_EQ(adapter.GetBaudRate(), 32u);
    EXPECT_EQ(LogSince(mark), Lines{"Baud rate changed to $031C"});
}

TEST_F(PeakTest, FailedBaudChangeLogsBothLinesAndKeepsTheCode) {
    // Code 16 is set first, so the end of the test can show that neither failure moved the stored
    // code or the channel's rate away from it.
    ASSERT_EQ(adapter.SetBaudRate(16), 1);
    {
        // Code 3 is timing 0x0003, faster than any CAN bus: the library refuses it.
        const size_t mark = adapter.GetLog().Size();
        // A refused change returns 0 and writes two lines. The first gives the attempted timing as
        // four hex digits without "$", and the second gives the library status in hex with an "h"
        // suffix. GetLastStatus keeps that status.
        EXPECT_EQ(adapter.SetBaudRate(3), 0);
        EXPECT_EQ(LogSince(mark), (Lines{"Error changing PeakUSBCAN baud rate to 0003",
                                         "Error from USB CAN interface: 8000h"}));
        EXPECT_EQ(adapter.GetLastStatus(), PCAN_ERROR_ILLPARAMVAL);
    }
    {
        // ScopedEnv sets the variable only for this block, so the library's init reports 0x2000
        // even for the valid code 8. The failure therefore comes from the injected status, not
        // from the timing word.
        ScopedEnv env("TRELVIN_PCAN_INIT_STATUS", "0x2000");
        const size_t mark = adapter.GetLog().Size();
        EXPECT_EQ(adapter.SetBaudRate(8), 0);
        EXPECT_EQ(LogSince(mark), (Lines{"Error changing PeakUSBCAN baud rate to 001C",
                                         "Error from USB CAN interface: 2000h"}));
    }
    // Both failures leave the code and the 250000 bit/s of code 16 in place, so a failed init
    // changes neither the adapter's record nor the channel.
    EXPECT_EQ(adapter.GetBaudRate(), 16u);
    EXPECT_EQ(Counters().bitRate, 250000u) << "the channel stays at the old rate";
}

// The cases cover a standard frame, an empty frame, an extended frame, an extended remote frame
// and a standard remote frame with identifier 0. On the wire the extended and remote bits are ORed
// on top of the CAN identifier.
TEST_F(PeakTest, FramesBothWaysWithTheirLogLines) {
    struct Case {
        CanFrame frame;
        uint32_t wireId;
        const char* txLine;
    };
    // In a TX line the identifier has eight hex digits and L is the length. "R," marks a remote
    // frame and "E," an extended one, always in that order, and each data byte follows in
    // brackets. An empty frame's line ends at the comma after L.
    const Case cases[] = {
        {CanFrameOf(0x67F, 0, {0x40, 0x01, 0x20, 0x00, 0, 0, 0, 0}), 0x67F,
         "TX->ID:0000067Fh,L=8,[40][01][20][00][00][00][00][00]"},
        {CanFrameOf(0x7EA, 0, {}), 0x7EA, "TX->ID:000007EAh,L=0,"},
        {CanFrameOf(0x18FF5301, CanFrame::kExtended, {0xAA, 0x55}), 0x18FF5301 | kExtendedFlag,
         "TX->ID:18FF5301h,L=2,E,[AA][55]"},
        {CanFrameOf(0x1FFFFFFF, CanFrame::kExtended | CanFrame::kRemote, {}), 0x1FFFFFFF | kExtendedFlag | kRemoteFlag,
         "TX->ID:1FFFFFFFh,L=0,R,E,"},
        {CanFrameOf(0x000, CanFrame::kRemote, {}), kRemoteFlag, "TX->ID:00000000h,L=0,R,"},
    };
    // Start's return value is ignored here because each iteration takes its own log mark before
    // writing.
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.txLine);
        // Adapter to peer.
        size_t mark = adapter.GetLog().Size();
        ASSERT_EQ(adapter.WriteFrame(c.frame, 1), 1);
        BusPort::Received rx;
        // The wait is fatal on timeout, because every check after it reads rx.
        ASSERT_TRUE(peer.WaitPop(rx, 2000));
        EXPECT_EQ(rx.frame.canId, c.wireId);
        EXPECT_EQ(rx.frame.len, c.frame.length);
        // Only the frame's own length bytes are compared, so for an empty frame nothing is
        // compared.
        EXPECT_EQ(0, std::memcmp(rx.frame.data, c.frame.data, c.frame.length));
        EXPECT_EQ(LogSince(mark), Lines{c.txLine});

        // Peer to adapter: the same frame comes back with the same fields.
        PeerSends({rx.frame});
        mark = adapter.GetLog().Size();
        // All eight data bytes must match the sent frame afterwards, so the leftover 9s in got
        // must not survive the read, even for an empty frame.
        CanFrame got = CanFrameOf(0x123, 0, {9, 9, 9});  // a reused request frame is overwritten
        ASSERT_EQ(adapter.ReadFrame(got, 1000, 1), 1);
        EXPECT_EQ(got.identifier, c.frame.identifier);
        EXPECT_EQ(got.flags, c.frame.flags);
        EXPECT_EQ(got.length, c.frame.length);
        EXPECT_EQ(0, std::memcmp(got.data, c.frame.data, 8));
        // c.txLine + 4 skips the four-character "TX->" prefix, so the expected receive line is the
        // transmit line with "RX<-" in front.
        EXPECT_EQ(LogSince(mark), Lines{"RX<-" + std::string(c.txLine + 4)});
    }
}

// With log flag 0 the write still sends the whole frame, but its log line is only "TX->[RESERVED]"
// without identifier or data. The read writes no line at all.
TEST_F(PeakTest, LogFlagZero) {
    // The value Start returns serves as the log mark for LogSince below.
    const size_t mark = Start();
    const CanFrame unlock = CanFrameOf(0x67F, 0, {0x23, 0x00, 0x50, 0x01, 0x12, 0x34, 0x56, 0x78});
    ASSERT_EQ(adapter.WriteFrame(unlock, 0), 1);
    BusPort::Received rx;
    ASSERT_TRUE(peer.WaitPop(rx, 2000)) << "the frame is sent all the same";
    // Checking the last byte shows the payload reaches the wire intact even though the log line
    // hides it.
    EXPECT_EQ(rx.frame.data[7], 0x78);

    PeerSends({Wire(0x5FF, {0x60, 0x00, 0x50})});
    CanFrame got;
    ASSERT_EQ(adapter.ReadFrame(got, 100, 0), 1);
    EXPECT_EQ(got.identifier, 0x5FFu);
    EXPECT_EQ(LogSince(mark), Lines{"TX->[RESERVED]"}) << "a read with flag 0 logs nothing";
}

TEST_F(PeakTest, ReadTimeouts) {
    struct Case {
        uint32_t timeoutMs;
        uint32_t minimumReads;
    };
    // Timeout 0 reads exactly once; a longer wait keeps polling until it ends.
    for (const Case c : {Case{0, 1}, Case{60, 2}}) {
        SCOPED_TRACE(c.timeoutMs);
        const size_t mark = Start();
        const uint32_t reads = Counters().readCalls;
        const auto start = std::chrono::steady_clock::now();
        CanFrame got;
        // Nothing was sent, so both reads fail and return 0.
        EXPECT_EQ(adapter.ReadFrame(got, c.timeoutMs, 1), 0);
        const auto waited = std::chrono::steady_clock::now() - start;
        // The difference of the library's read counter shows how many times ReadFrame polled
        // during this one call, e.g. at least 2 for the 60 ms wait.
        const uint32_t calls = Counters().readCalls - reads;
        if (c.timeoutMs == 0)
            EXPECT_EQ(calls, 1u);
        else
            EXPECT_GE(calls, c.minimumReads);
        EXPECT_GE(waited, std::chrono::milliseconds(c.timeoutMs));
        // Only one status line appears however many polls ran, so the empty reads before the last
        // one are not logged.
        EXPECT_EQ(LogSince(mark), (Lines{"Error from USB CAN interface: 20h", "RX<-"}))
            << "the status of the last empty read, then the bare receive line";
    }
}

TEST_F(PeakTest, InjectedReadAndWriteStatusesAreReported) {
    // Both variables are set before Start so that the channel picks them up when it comes up.
    ScopedEnv readFault("TRELVIN_PCAN_READ_STATUS", "0x10");
    ScopedEnv writeFault("TRELVIN_PCAN_WRITE_STATUS", "0x0080");
    const size_t mark = Start();  // the channel takes the faults when it comes up
    // A frame is waiting, so the read fails because of the injected status and not because the
    // queue is empty.
    PeerSends({Wire(0x181, {1})});
    CanFrame got;
    EXPECT_EQ(adapter.ReadFrame(got, 0, 1), 0);
    EXPECT_EQ(adapter.WriteFrame(CanFrameOf(0x601, 0, {1}), 1), 0);
    // The order of the two lines differs by direction. A failed read logs its status and then a
    // bare "RX<-", while a failed write logs "TX->" first and its status after.
    EXPECT_EQ(LogSince(mark), (Lines{"Error from USB CAN interface: 10h", "RX<-", "TX->",
                                     "Error from USB CAN interface: 80h"}));
    BusPort::Received rx;
    EXPECT_FALSE(peer.WaitPop(rx, 50)) << "a refused write sends nothing";
}

// The library gives no receive time: the stream word counts the frames since
// BeginStream and the stamps count on from 1, never back to 0, so the first
// data frame of a stream is as fresh as the rest.
TEST_F(PeakTest, StreamWordCountsReceivedFrames) {
    Start();
    // Both frames are queued before BeginStream, yet the stamps start at 1. The count therefore
    // follows successful reads, not frames queued after BeginStream.
    PeerSends({Wire(0x181, {1}), Wire(0x181, {2})});
    CanFrame got;
    // Setting 77 first shows that ReadFrame writes the stamp rather than leaving the old value.
    got.timestamp = 77;
    adapter.BeginStream();
    ASSERT_EQ(adapter.ReadFrame(got, 100, 1), 1);
    EXPECT_EQ(got.timestamp, 1u);
    EXPECT_EQ(adapter.GetStreamWord(), 1u);
    ASSERT_EQ(adapter.ReadFrame(got, 100, 1), 1);
    EXPECT_EQ(got.timestamp, 2u);
    EXPECT_EQ(adapter.ReadFrame(got, 0, 1), 0) << "nothing waiting";
    PeerSends({Wire(0x181, {3})});
    ASSERT_EQ(adapter.ReadFrame(got, 100, 1), 1);
    EXPECT_EQ(got.timestamp, 3u) << "a failed read does not advance the count";
    EXPECT_EQ(adapter.GetStreamWord(), 3u);
    // BeginStream resets only the stream word. The stamp counter keeps rising, so the next frame
    // gets word 1 and stamp 4.
    adapter.BeginStream();
    EXPECT_EQ(adapter.GetStreamWord(), 0u);
    PeerSends({Wire(0x181, {4})});
    ASSERT_EQ(adapter.ReadFrame(got, 100, 1), 1);
    EXPECT_EQ(adapter.GetStreamWord(), 1u);
    EXPECT_EQ(got.timestamp, 4u) << "above every earlier stamp";
}

TEST_F(PeakTest, ResetReceiveDropsWaitingFrames) {
    Start();
    // Two frames are queued so the reset has something to drop. The library counts the reset call
    // itself.
    PeerSends({Wire(0x181, {1}), Wire(0x182, {2})});
    EXPECT_EQ(adapter.ResetReceive(), 1);
    EXPECT_EQ(Counters().resetCalls, 1u);
    CanFrame got;
    // A timeout-0 read right after the reset finds nothing, so both queued frames are gone.
    EXPECT_EQ(adapter.ReadFrame(got, 0, 1), 0);
    PeerSends({Wire(0x183, {3})});
    ASSERT_EQ(adapter.ReadFrame(got, 100, 1), 1);
    EXPECT_EQ(got.identifier, 0x183u) << "frames that arrive afterwards are read";

    ScopedEnv env("TRELVIN_PCAN_RESET_STATUS", "0x1400");
    const size_t before = adapter.GetLog().Size();
    // With the injected status 0x1400 the reset returns 0, and the status is kept for
    // GetLastStatus.
    EXPECT_EQ(adapter.ResetReceive(), 0);
    EXPECT_EQ(adapter.GetLastStatus(), 0x1400u);
    EXPECT_EQ(adapter.GetLog().Size(), before) << "a reset writes no log line";
}

// SetAcceptance takes the extended flag, the identifier range a to b and two remote arguments. As
// the cases show, remote 0 with anyRemote 1 passes data and remote frames, 0 and 0 passes data
// frames only, and 1 and 0 passes remote frames only. The expected mask and code are the values
// the library receives, alongside a reserved argument of 0.
TEST_F(PeakTest, AcceptanceFilter) {
    struct Case {
        int extended;
        uint32_t a, b;
        int remote, anyRemote;
        uint32_t mask, code;
        std::vector<vbus::WireFrame> pass, blocked;
    };
    const Case cases[] = {
        // The J1939 call: every extended frame.
        {1, 0, 0x1FFFFFFF, 0, 1, 0xFFFFFFFF, 0,
         {Wire(0x18FF5301 | kExtendedFlag, {1}), Wire(0x0CF00400 | kExtendedFlag | kRemoteFlag, {})}, {}},
        // One standard identifier, remote frames included.
        {0, 0x181, 0x181, 0, 1, 0x001FFFFF, 0x30200000, {Wire(0x181, {1}), Wire(0x181 | kRemoteFlag, {})},
         {Wire(0x182, {1}), Wire(0x381, {1})}},
        // 0x180-0x18F, data frames only.
        {0, 0x180, 0x18F, 0, 0, 0x01EFFFFF, 0x30000000, {Wire(0x180, {}), Wire(0x18F, {1})},
         {Wire(0x181 | kRemoteFlag, {}), Wire(0x190, {1})}},
        // One extended identifier, remote frames only.
        {1, 0x18FEF100, 0x18FEF100, 1, 0, 0x00000003, 0xC7F78804,
         {Wire(0x18FEF100 | kExtendedFlag | kRemoteFlag, {})},
         {Wire(0x18FEF100 | kExtendedFlag, {1}), Wire(0x18FEF101 | kExtendedFlag | kRemoteFlag, {})}},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        const size_t mark = adapter.GetLog().Size();
        // Each case sets a new filter over the previous one without any reset in between.
        ASSERT_EQ(adapter.SetAcceptance(c.extended, c.a, c.b, c.remote, c.anyRemote), 1);
        const auto counters = Counters();
        EXPECT_EQ(counters.lastFilterMask, c.mask);
        EXPECT_EQ(counters.lastFilterCode, c.code);
        EXPECT_EQ(counters.lastFilterReserved, 0);
        EXPECT_EQ(adapter.GetLog().Size(), mark) << "no log line";

        // Blocked frames are sent first and without waiting, because they never raise the
        // channel's pending count. The final 20 ms read shows that none of them arrived.
        for (const auto& f : c.blocked) ASSERT_EQ(peer.Send(f), 1);
        for (const auto& f : c.pass) {
            PeerSends({f});
            CanFrame got;
            ASSERT_EQ(adapter.ReadFrame(got, 1000, 1), 1);
            // Masking the wire id to 29 bits strips the extended and remote flag bits before the
            // comparison.
            EXPECT_EQ(got.identifier, f.canId & 0x1FFFFFFFu);
        }
        CanFrame got;
        EXPECT_EQ(adapter.ReadFrame(got, 20, 1), 0) << "the blocked frames never arrived";
    }
    // A filter status injected after the loop makes the same call that passed in the first case
    // return 0.
    ScopedEnv env("TRELVIN_PCAN_FILTER_STATUS", "0x8000");
    EXPECT_EQ(adapter.SetAcceptance(1, 0, 0x1FFFFFFF, 0, 1), 0);
}

TEST_F(PeakTest, BitRatesAreSeparate) { ExpectRatesSeparate(); }

TEST_F(PeakTest, BrokenRecordsStayWithinEightBytes) {
    struct Case {
        std::vector<std::pair<const char*, std::string>> env;
        vbus::WireFrame wire;
        uint32_t id;
        uint8_t flags;
        uint8_t length;
        const char* line;
    };
    // The cases show the limits the adapter applies to a received record. A length of 15 becomes
    // 8. Type 0xFE sets only the extended flag. An all-ones standard identifier becomes 0x7FF.
    // With all three injected, the result has 29 identifier bits, both flags, length 8 and eight
    // zero data bytes, even though the wire frame was empty.
    const Case cases[] = {
        {{{"TRELVIN_PCAN_RX_LENGTH", "15"}}, Wire(0x181, {1, 2, 3, 4, 5, 6, 7, 8}), 0x181, 0, 8,
         "RX<-ID:00000181h,L=8,[01][02][03][04][05][06][07][08]"},
        {{{"TRELVIN_PCAN_RX_TYPE", "0xFE"}}, Wire(0x0CF00400 | kExtendedFlag, {1}), 0x0CF00400,
         CanFrame::kExtended, 1, "RX<-ID:0CF00400h,L=1,E,[01]"},
        {{{"TRELVIN_PCAN_RX_ID", "0xFFFFFFFF"}}, Wire(0x181, {1}), 0x7FF, 0, 1, "RX<-ID:000007FFh,L=1,[01]"},
        {{{"TRELVIN_PCAN_RX_ID", "0xFFFFFFFF"}, {"TRELVIN_PCAN_RX_TYPE", "0xFF"}, {"TRELVIN_PCAN_RX_LENGTH", "255"}},
         Wire(0x181, {}), 0x1FFFFFFF, CanFrame::kExtended | CanFrame::kRemote, 8,
         "RX<-ID:1FFFFFFFh,L=8,R,E,[00][00][00][00][00][00][00][00]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // std::list never moves its elements, so each ScopedEnv stays in place as more are added.
        // All the variables are restored together when the list leaves scope at the end of the
        // iteration.
        std::list<ScopedEnv> env;
        for (const auto& [name, value] : c.env) env.emplace_back(name, value.c_str());
        // Start comes after the variables are set, so the channel picks them up when it comes up.
        const size_t mark = Start();
        PeerSends({c.wire});
        CanFrame got;
        ASSERT_EQ(adapter.ReadFrame(got, 100, 1), 1);
        EXPECT_EQ(got.identifier, c.id);
        EXPECT_EQ(got.flags, c.flags);
        EXPECT_EQ(got.length, c.length);
        EXPECT_EQ(LogSince(mark), Lines{c.line});
    }
}

TEST_F(PeakTest, OverlongFrameFromAnotherNode) {
    Start();
    vbus::WireFrame rogue = Wire(0x181, {1, 2, 3, 4, 5, 6, 7, 8});
    // A peer can put length 200 on the wire. The adapter still reports length 8 and logs exactly
    // eight bytes.
    rogue.len = 200;
    const size_t mark = adapter.GetLog().Size();
    // PeerSends waits for the pending count to rise, so the overlong frame is known to have
    // reached the channel before the read.
    PeerSends({rogue});
    CanFrame got;
    ASSERT_EQ(adapter.ReadFrame(got, 100, 1), 1);
    EXPECT_EQ(got.length, 8);
    EXPECT_EQ(LogSince(mark), Lines{"RX<-ID:00000181h,L=8,[01][02][03][04][05][06][07][08]"});
}

TEST_F(PeakTest, AbortEndsALongWait) { ExpectAbortEndsAWait(); }

TEST_F(PeakTest, FramesTheBusCannotCarryAreRefused) { ExpectUnsendableFramesRefused(); }

TEST_F(PeakTest, ReceivedStampsRiseWithEveryFrame) { ExpectStampsRise(); }

// A second Open releases the channel and the library of the first: one
// Close leaves nothing loaded.
TEST(PeakOpenAgain, LeavesNoLibraryReferenceBehind) {
    // Without the fixture, ScopedBus supplies the private bus for this test.
    ScopedBus bus;
    TempDir program;
    // Installing the library into a temporary program folder makes the later dlopen check refer to
    // this copy only.
    InstallAs(BinFolder() + "/" + PeakAdapter::kLibraryName, program.Path(), PeakAdapter::kLibraryName);
    const std::string library = program.File(PeakAdapter::kLibraryName);
    RecordingMessageService boxes;
    PeakAdapter adapter(program.Path());
    adapter.SetMessageService(&boxes);
    ASSERT_EQ(adapter.Open(), 1);
    ASSERT_EQ(adapter.SetBaudRate(8), 1);
    // The second Open follows a working SetBaudRate, so the first Open's library and channel were
    // really in use when it was replaced.
    ASSERT_EQ(adapter.Open(), 1);
    EXPECT_EQ(adapter.SetBaudRate(8), 1);
    adapter.Close();
    // RTLD_NOLOAD returns a handle only if the file is still loaded, and in that case it adds a
    // reference, which is why a non-null handle is closed again.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(handle, nullptr) << "the first Open's reference is still held";
    if (handle) ::dlclose(handle);
}

// Open's failures, each with its message boxes; a failed Open leaves an
// adapter whose operations fail without touching a library.
struct OpenFailure {
    const char* name;
    const char* build;  // library file installed as libpcan_usb.so; "" none, "garbage" a broken file
    // Expected message boxes in order, each as text and icon.
    std::vector<std::pair<std::string, MessageIcon>> boxes;
    // The library's close count after Close: 0 for the case lacking CAN_Init, 1 for the cases
    // lacking CAN_Read or CAN_MsgFilter.
    uint32_t closeCallsAtClose;
};

// With PrintTo, gtest shows only the case name in failure output instead of the struct's raw
// bytes.
void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }

class PeakOpenFailureTest : public ::testing::TestWithParam<OpenFailure> {};

// Every occurrence is replaced, and the search restarts after the inserted text so that text is
// not scanned again, e.g. "{dir}/x" with "/tmp/a" becomes "/tmp/a/x".
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

TEST_P(PeakOpenFailureTest, ShowsItsMessagesAndFailsSafely) {
    const OpenFailure& c = GetParam();
    ScopedBus bus;
    TempDir program;
    const std::string build = c.build;
    // An empty build leaves the folder without the library, "garbage" writes a short text file
    // under the library's name, and any other name copies that built variant in under the
    // library's name.
    if (build == "garbage")
        WriteFile(program.File(PeakAdapter::kLibraryName), "not a library");
    else if (!build.empty())
        InstallAs(BinFolder() + "/" + build, program.Path(), PeakAdapter::kLibraryName);

    RecordingMessageService boxes;
    PeakAdapter adapter(program.Path());
    adapter.SetMessageService(&boxes);
    EXPECT_EQ(adapter.Open(), 0);
    ASSERT_EQ(boxes.boxes.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
        // The loader's messages name the full path, so "{dir}" in the expected text becomes the
        // temporary folder.
        EXPECT_EQ(boxes.boxes[i].text, Replace(c.boxes[i].first, "{dir}", program.Path()));
        EXPECT_EQ(boxes.boxes[i].icon, c.boxes[i].second);
        EXPECT_EQ(boxes.boxes[i].buttons, MessageButtons::Ok);
    }
    // The log holds what the operator was shown, with the loader's words
    // also for a library that is not installed.
    std::string logged = boxes.boxes.empty() ? "" : boxes.boxes[0].text;
    if (build.empty())
        logged += " (libpcan_usb.so: cannot open shared object file: No such file or directory)";
    EXPECT_EQ(adapter.GetLog().Snapshot(), std::vector<std::string>{logged});

    // The frame is default-constructed, and every operation must return 0 without adding a log
    // line.
    CanFrame f;
    EXPECT_EQ(adapter.SetBaudRate(8), 0);
    EXPECT_EQ(adapter.WriteFrame(f, 1), 0);
    EXPECT_EQ(adapter.ReadFrame(f, 0, 1), 0);
    EXPECT_EQ(adapter.ResetReceive(), 0);
    EXPECT_EQ(adapter.SetAcceptance(1, 0, 0x1FFFFFFF, 0, 1), 0);
    EXPECT_EQ(adapter.GetLog().Size(), 1u) << "the operations add nothing";

    if (!build.empty() && build != "garbage") {
        // The library stays loaded until Close, which calls CAN_Close only
        // when Open got as far as resolving it.
        SimLibrary copy(program.File(PeakAdapter::kLibraryName));
        adapter.Close();
        EXPECT_EQ(copy.Inspect<PcanSimCounters>("PcanSimInspect").closeCalls, c.closeCallsAtClose);
    }
    // Close is called again even after the earlier Close, and it is the only Close in the cases
    // without a library.
    adapter.Close();
}

// For NotInstalled this text appears twice, first with the Warning icon and then with Error.
const std::string kMissing = "Error loading dynamic library 'libpcan_usb.so'. Error = 126";
// The loader's reason where the message has its number ("{dir}" is the
// program folder).
std::string MissingFunction(const char* fn) {
    // The function name appears twice, once quoted and once after the loader's "undefined symbol".
    return std::string("Error loading function '") + fn +
           "' from dynamic library 'libpcan_usb.so'. Error = {dir}/libpcan_usb.so: undefined symbol: " + fn;
}

// The last argument names each instance after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeakOpenFailureTest,
    ::testing::Values(
        OpenFailure{"NotInstalled", "", {{kMissing, MessageIcon::Warning}, {kMissing, MessageIcon::Error}}, 0},
        OpenFailure{"NotALibrary", "garbage",
                    {{"Error loading dynamic library 'libpcan_usb.so'. Error = {dir}/libpcan_usb.so: "
                      "file too short",
                      MessageIcon::Warning}},
                    0},
        OpenFailure{"WithoutInit", "libpcan_usb-without-CAN_Init.so",
                    {{MissingFunction("CAN_Init"), MessageIcon::Warning}}, 0},
        OpenFailure{"WithoutRead", "libpcan_usb-without-CAN_Read.so",
                    {{MissingFunction("CAN_Read"), MessageIcon::Warning}}, 1},
        OpenFailure{"WithoutMsgFilter", "libpcan_usb-without-CAN_MsgFilter.so",
                    {{MissingFunction("CAN_MsgFilter"), MessageIcon::Warning}}, 1}),
    [](const ::testing::TestParamInfo<OpenFailure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvin::test

namespace trelvin::test {
namespace {

// Pointing TRELVIN_VBUS at a regular file makes the bus unusable, so SetBaudRate fails. The last
// log line must contain that path and the reason.
TEST_F(PeakTest, ABusFolderThatCannotBeUsedIsNamedWithTheReason) {
    TempDir dir;
    WriteFile(dir.File("not-a-folder"), "x");
    ScopedEnv env("TRELVIN_VBUS", dir.File("not-a-folder").c_str());
    const size_t mark = adapter.GetLog().Size();
    EXPECT_EQ(adapter.SetBaudRate(8), 0);
    const Lines lines = LogSince(mark);
    // Asserting that lines is not empty first keeps lines.back() off an empty vector.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("bus folder " + dir.File("not-a-folder") + " is not a folder"), std::string::npos)
        << lines.back();
}

}  // namespace
}  // namespace trelvin::test
