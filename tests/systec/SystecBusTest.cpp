// The Systec adapter on the virtual bus with a second node as the peer:
// frames both ways, the log lines of reads, writes, timeouts and status
// reports, baud rates, acceptance filters, receive resets and bad input
// from the library.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "can/BaudRate.h"
#include "common/MessageCatalogue.h"
#include "tests/support/AdapterBusTest.h"
#include "tests/systec/SystecTestSupport.h"

namespace trelvin::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using vbus::kExtendedFlag;
using vbus::kRemoteFlag;

using Faults = std::initializer_list<std::pair<const char*, const char*>>;

// The adapter opened from the build folder at 500 kbit/s on a private bus,
// with a peer at 500 kbit/s. Faults given to the constructor are in the
// environment when the adapter opens.
class SystecBus : public AdapterBusTest<SystecAdapter, UcanSimCounters> {
protected:
    // env_ is built after the base, but gtest calls SetUp only after construction, so the fault
    // variables are already set when AdapterBusTest::SetUp runs.
    explicit SystecBus(Faults faults = {}) : AdapterBusTest("UcanSimInspect"), env_(faults) {}

    void SetUp() override {
        AdapterBusTest::SetUp();
        // SetBaudRate writes a log line of its own (see SystecBaud), so the log is cleared
        // afterwards and each expected log holds only what the test itself causes.
        adapter.SetBaudRate(kBaud500k);
        adapter.GetLog().Clear();
    }
    Lines Log() const { return adapter.GetLog().Snapshot(); }
    // Frames the peer sent and the library has queued.
    bool Queued(uint32_t n) {
        // Polls the library's pending count for up to two seconds, since the peer's frames reach
        // the library's queue on another thread.
        return WaitUntil([&] { return Inspect().pending >= n; });
    }

private:
    EnvFaults env_;
};

// One write: the frame handed to the adapter, its log flag, the identifier the peer must see on
// the wire with the bus's extended and remote bits ORed in, and the expected log lines.
struct WriteCase {
    const char* name;
    CanFrame frame;
    int logFlag;
    uint32_t wireId;
    Lines log;
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class SystecWrite : public SystecBus, public ::testing::WithParamInterface<WriteCase> {};

// Checks the return value and the log first, then the peer's copy: the wire identifier, the
// length, and only the first length data bytes.
TEST_P(SystecWrite, ReachesThePeerAndLogsPerFlag) {
    const WriteCase& c = GetParam();
    EXPECT_EQ(adapter.WriteFrame(c.frame, c.logFlag), 1);
    EXPECT_EQ(Log(), c.log);
    vbus::BusPort::Received rx;
    ASSERT_TRUE(peer.WaitPop(rx, 2000));
    EXPECT_EQ(rx.frame.canId, c.wireId);
    EXPECT_EQ(rx.frame.len, c.frame.length);
    EXPECT_EQ(0, std::memcmp(rx.frame.data, c.frame.data, c.frame.length));
}

// Only log flag 1 gives the full TX line; flags 0 and 2 both log the reserved line, so any value
// other than 1 hides the bytes. A remote frame with no data ends its line after the R,E, markers.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystecWrite,
    ::testing::Values(
        WriteCase{"SdoRequest", CanFrameOf(0x67F, 0, {0x40, 0x01, 0x20, 0, 0, 0, 0, 0}), 1, 0x67F,
                  {"TX->ID:0000067Fh,L=8,[40][01][20][00][00][00][00][00]"}},
        WriteCase{"Extended", CanFrameOf(0x18FF5401, CanFrame::kExtended, {1, 2, 3}), 1,
                  0x18FF5401 | kExtendedFlag, {"TX->ID:18FF5401h,L=3,E,[01][02][03]"}},
        WriteCase{"RemoteExtendedEmpty", CanFrameOf(0x1ABCDEF, CanFrame::kRemote | CanFrame::kExtended, {}),
                  1, 0x1ABCDEF | kExtendedFlag | kRemoteFlag, {"TX->ID:01ABCDEFh,L=0,R,E,"}},
        WriteCase{"Unlock", CanFrameOf(0x7E5, 0, {0x55, 0xAA}), 0, 0x7E5, {"TX->[RESERVED]"}},
        WriteCase{"OtherFlagValue", CanFrameOf(0x7E5, 0, {0x55}), 2, 0x7E5, {"TX->[RESERVED]"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReadCase {
    const char* name;
    vbus::WireFrame wire;
    int logFlag;
    CanFrame expected;  // without time stamp
    Lines log;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class SystecRead : public SystecBus, public ::testing::WithParamInterface<ReadCase> {};

// The read's time stamp must fall between two readings of the bus's monotonic clock, taken in
// milliseconds and cut to 32 bits like the stamp.
TEST_P(SystecRead, ReturnsThePeersFrameAndLogsPerFlag) {
    const ReadCase& c = GetParam();
    const uint32_t before = static_cast<uint32_t>(vbus::MonotonicUs() / 1000);
    ASSERT_EQ(peer.Send(c.wire), 1);
    // The target starts with a remote flag and eight nines, so the read must overwrite the flags
    // and clear every stale byte, not only the first length bytes.
    CanFrame frame = CanFrameOf(0x123, CanFrame::kRemote, {9, 9, 9, 9, 9, 9, 9, 9});  // reused request
    ASSERT_EQ(adapter.ReadFrame(frame, 2000, c.logFlag), 1);
    const uint32_t after = static_cast<uint32_t>(vbus::MonotonicUs() / 1000);
    EXPECT_EQ(frame.identifier, c.expected.identifier);
    EXPECT_EQ(frame.flags, c.expected.flags);
    EXPECT_EQ(frame.length, c.expected.length);
    EXPECT_EQ(0, std::memcmp(frame.data, c.expected.data, 8)) << "bytes past the length are cleared";
    EXPECT_GE(frame.timestamp, before);
    EXPECT_LE(frame.timestamp, after);
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(adapter.LastStatus(), 0);
}

// Flag 1 gives an RX line for the received frame; flags 0 and 2 log nothing for a received frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystecRead,
    ::testing::Values(
        ReadCase{"Logged", Wire(0x5FF, {0x4B, 0x01, 0x20, 0x00, 0x34, 0x12}), 1,
                 CanFrameOf(0x5FF, 0, {0x4B, 0x01, 0x20, 0x00, 0x34, 0x12}),
                 {"RX<-ID:000005FFh,L=6,[4B][01][20][00][34][12]"}},
        ReadCase{"ExtendedRemote", Wire(0x0CFF1234 | kExtendedFlag | kRemoteFlag, {}), 1,
                 CanFrameOf(0x0CFF1234, CanFrame::kExtended | CanFrame::kRemote, {}),
                 {"RX<-ID:0CFF1234h,L=0,R,E,"}},
        ReadCase{"NotLogged", Wire(0x181, {1, 2}), 0, CanFrameOf(0x181, 0, {1, 2}), {}},
        ReadCase{"OtherFlagValue", Wire(0x181, {1}), 2, CanFrameOf(0x181, 0, {1}), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// With timeout 0 the library's read must be called exactly once. With 40 the call must wait at
// least 40 ms and less than 540 ms. Both log the status line before the bare RX<- and leave
// UCAN_WARN_NODATA as the last status.
TEST_F(SystecBus, AnEmptyWaitLogsTheLastReadStatusAndRx) {
    for (uint32_t timeout : {0u, 40u}) {
        adapter.GetLog().Clear();
        const uint32_t callsBefore = Inspect().readCalls;
        const auto start = steady_clock::now();
        CanFrame frame;
        EXPECT_EQ(adapter.ReadFrame(frame, timeout, 1), 0);
        const auto waited = steady_clock::now() - start;
        EXPECT_EQ(Log(), (Lines{"Warning from Systec USB CAN interface: 80h", "RX<-"})) << timeout;
        EXPECT_EQ(adapter.LastStatus(), UCAN_WARN_NODATA);
        if (timeout == 0) {
            EXPECT_EQ(Inspect().readCalls - callsBefore, 1u) << "timeout 0 tries exactly once";
        } else {
            EXPECT_GE(waited, milliseconds(timeout));
            EXPECT_LT(waited, milliseconds(timeout + 500));
        }
    }
}

// The peer sends 30 ms into a 5 s read. A return well under 2.5 s shows the read wakes when the
// frame arrives rather than sleeping through its timeout.
TEST_F(SystecBus, AFrameArrivingDuringTheWaitEndsIt) {
    std::thread talker([&] {
        std::this_thread::sleep_for(milliseconds(30));
        peer.Send(Wire(0x1A0, {7}));
    });
    const auto start = steady_clock::now();
    CanFrame frame;
    EXPECT_EQ(adapter.ReadFrame(frame, 5000, 1), 1);
    EXPECT_LT(steady_clock::now() - start, milliseconds(2500));
    talker.join();
    EXPECT_EQ(frame.identifier, 0x1A0u);
    EXPECT_EQ(Log(), Lines{"RX<-ID:000001A0h,L=1,[07]"});
}

TEST_F(SystecBus, RaisingWaitAbortEndsAWaitEarly) { ExpectAbortEndsAWait(); }

// A fault makes one library call answer a status; the operation shows it.
enum class Op { Read, ReadMany, Write, WriteUnheard, Reset, Accept, Baud };

// variable and status name the fault environment variable and the value it forces; result and log
// are what the operation must return and write.
struct StatusCase {
    const char* name;
    const char* variable;
    const char* status;
    Op op;
    int result;
    Lines log;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class SystecStatus : public SystecBus, public ::testing::WithParamInterface<StatusCase> {
protected:
    // GetParam is already usable in the constructor, so the fault is in the environment before
    // SetUp opens the adapter.
    SystecStatus() : SystecBus({{GetParam().variable, GetParam().status}}) {}
};

TEST_P(SystecStatus, IsReportedInTheLog) {
    const StatusCase& c = GetParam();
    // WriteUnheard moves the adapter to 125 kbit/s, where the 500 kbit/s peer cannot hear it, so
    // the no-acknowledge fault applies. The baud line is cleared so that only the write's lines
    // remain.
    if (c.op == Op::WriteUnheard) {
        ASSERT_EQ(adapter.SetBaudRate(kBaud125k), 1);  // away from the peer
        adapter.GetLog().Clear();
    }
    CanFrame frame = CanFrameOf(0x60A, 0, {0x40});
    CanFrame frames[2];
    // count starts at 2, the size of frames.
    uint32_t count = 2;
    int result = -1;
    switch (c.op) {
        case Op::Read: result = adapter.ReadFrame(frame, 0, 1); break;
        case Op::ReadMany: result = adapter.ReadFrames(frames, count, 0); break;
        case Op::Write:
        case Op::WriteUnheard: result = adapter.WriteFrame(frame, 1); break;
        case Op::Reset: result = adapter.ResetReceive(); break;
        case Op::Accept: result = adapter.SetAcceptance(0, 0x181, 0x181, 0, 0); break;
        case Op::Baud: result = adapter.SetBaudRate(kBaud250k); break;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Log(), c.log);
    // The baud fault is in place from construction, so SetUp's own change to 500 kbit/s failed
    // too, which is why the kept code reads 0 here.
    if (c.op == Op::Baud) {
        EXPECT_EQ(adapter.GetBaudRate(), 0u) << "a failed change keeps the old code";
    }
}

// A failed read logs its status before the bare RX<-, and a failed write logs it after the bare
// TX->. ReadFrames logs nothing on failure. The no-acknowledge status only fails a write that no
// node hears: with status 0 the unheard write succeeds, and with the peer listening 0x8B is not
// reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystecStatus,
    ::testing::Values(
        StatusCase{"ReadError", "TRELVIN_USBCAN_READ_STATUS", "5", Op::Read, 0,
                   {"Error from USB CAN interface: 05h", "RX<-"}},
        StatusCase{"ReadWarning", "TRELVIN_USBCAN_READ_STATUS", "0x81", Op::Read, 0,
                   {"Warning from Systec USB CAN interface: 81h", "RX<-"}},
        StatusCase{"ReadManyError", "TRELVIN_USBCAN_READ_STATUS", "5", Op::ReadMany, 0, {}},
        StatusCase{"WriteError", "TRELVIN_USBCAN_WRITE_STATUS", "5", Op::Write, 0,
                   {"TX->", "Error from USB CAN interface: 05h"}},
        StatusCase{"WriteWarning", "TRELVIN_USBCAN_WRITE_STATUS", "0x8B", Op::Write, 0,
                   {"TX->", "Warning from Systec USB CAN interface: 8Bh"}},
        StatusCase{"NobodyAcknowledges", "TRELVIN_USBCAN_NOACK_STATUS", "0x8B", Op::WriteUnheard, 0,
                   {"TX->", "Warning from Systec USB CAN interface: 8Bh"}},
        StatusCase{"NobodyAcknowledgesQueuedAnyway", "TRELVIN_USBCAN_NOACK_STATUS", "0",
                   Op::WriteUnheard, 1, {"TX->ID:0000060Ah,L=1,[40]"}},
        StatusCase{"NoAckStatusWithAListener", "TRELVIN_USBCAN_NOACK_STATUS", "0x8B", Op::Write, 1,
                   {"TX->ID:0000060Ah,L=1,[40]"}},
        StatusCase{"ResetError", "TRELVIN_USBCAN_RESET_STATUS", "0x0A", Op::Reset, 0,
                   {"Error from USB CAN interface: 0Ah"}},
        StatusCase{"FilterWarning", "TRELVIN_USBCAN_ACCEPT_STATUS", "0x85", Op::Accept, 0,
                   {"Warning from Systec USB CAN interface: 85h"}},
        StatusCase{"BaudError", "TRELVIN_USBCAN_BAUD_STATUS", "7", Op::Baud, 0,
                   {"Error setting Systec USB CAN baud rate to 011Ch. Error = 7"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A baud code, the two timing bytes the library must receive for it, and the bit rate the
// simulated bus then runs at.
struct BaudCase {
    uint32_t code;
    uint8_t btr0, btr1;
    uint32_t bitsPerSecond;
};

void PrintTo(const BaudCase& c, std::ostream* os) { *os << "code " << c.code; }

class SystecBaud : public SystecBus, public ::testing::WithParamInterface<BaudCase> {};

TEST_P(SystecBaud, ProgramsTheTimingAndJoinsThatRate) {
    const BaudCase& c = GetParam();
    EXPECT_EQ(adapter.SetBaudRate(c.code), 1);
    // The log shows the timing bytes as one four-digit hex value with btr0 high, so code 8 gives
    // $001C and code 64 gives $472F.
    EXPECT_EQ(Log(), Lines{FormatText("Baud rate changed to $%04X", c.btr0 << 8 | c.btr1)});
    EXPECT_EQ(adapter.GetBaudRate(), c.code);
    const UcanSimCounters counters = Inspect();
    EXPECT_EQ(counters.lastBtr0, c.btr0);
    EXPECT_EQ(counters.lastBtr1, c.btr1);
    EXPECT_EQ(counters.bitRate, c.bitsPerSecond);
    // Compared only when BaudCodeBitsPerSecond returns non-zero for the code.
    if (uint32_t bps = BaudCodeBitsPerSecond(c.code)) {
        EXPECT_EQ(c.bitsPerSecond, bps) << "the rate the rest of the program uses";
    }

    // A fresh node at the expected rate must hear the write; since nodes at other rates are not
    // heard, this shows the adapter really joined that rate.
    vbus::BusPort listener(c.bitsPerSecond, bus.Path());
    EXPECT_EQ(adapter.WriteFrame(CanFrameOf(0x100, 0, {1}), 0), 1);
    vbus::BusPort::Received rx;
    EXPECT_TRUE(listener.WaitPop(rx, 2000)) << "a node at " << c.bitsPerSecond << " bit/s hears it";
}

// Codes 1 to 256 are single bits that each select a table row. The last two rows show that a code
// outside the table is used directly as btr0 and btr1, so 0x011C matches code 16.
INSTANTIATE_TEST_SUITE_P(Table, SystecBaud,
                         ::testing::Values(BaudCase{1, 0x00, 0x14, 1000000}, BaudCase{2, 0x00, 0x16, 800000},
                                           BaudCase{4, 0x00, 0x19, 615000}, BaudCase{8, 0x00, 0x1C, 500000},
                                           BaudCase{16, 0x01, 0x1C, 250000}, BaudCase{32, 0x03, 0x1C, 125000},
                                           BaudCase{64, 0x47, 0x2F, 50000}, BaudCase{128, 0x53, 0x2F, 20000},
                                           BaudCase{256, 0x67, 0x2F, 10000},
                                           // an unlisted code is its own timing pair
                                           BaudCase{0x011C, 0x01, 0x1C, 250000},
                                           BaudCase{0x092F, 0x09, 0x2F, 40000}));

// The refused value is logged in four hex digits with the library's status, and both GetBaudRate
// and the library's bit rate stay at 125 kbit/s.
TEST_F(SystecBus, AnUnusableTimingIsRefusedAndTheRateStays) {
    ASSERT_EQ(adapter.SetBaudRate(kBaud125k), 1);
    adapter.GetLog().Clear();
    EXPECT_EQ(adapter.SetBaudRate(0x0003), 0);
    EXPECT_EQ(Log(), Lines{"Error setting Systec USB CAN baud rate to 0003h. Error = 7"});
    EXPECT_EQ(adapter.GetBaudRate(), static_cast<uint32_t>(kBaud125k));
    EXPECT_EQ(Inspect().bitRate, 125000u);
}

TEST_F(SystecBus, NodesAtOtherRatesAreNotHeard) { ExpectRatesSeparate(); }

// The frame queued at 125 kbit/s must be gone after the switch to 500 kbit/s: a read with timeout
// 0 straight afterwards returns 0.
TEST_F(SystecBus, FramesWaitingAtTheOldRateGoWithTheChange) {
    vbus::BusPort slow(125000, bus.Path());
    ASSERT_EQ(adapter.SetBaudRate(kBaud125k), 1);
    ASSERT_EQ(slow.Send(Wire(0x126, {2})), 1);
    ASSERT_TRUE(Queued(1));
    ASSERT_EQ(adapter.SetBaudRate(kBaud500k), 1);
    CanFrame frame;
    EXPECT_EQ(adapter.ReadFrame(frame, 0, 0), 0);
}

// The filter request, the mask and code the library must receive for it, the wire identifiers
// sent, and the ones that must come through.
struct FilterCase {
    const char* name;
    int extended;
    uint32_t idA, idB;
    int remote, anyRemote;
    uint32_t mask, code;
    std::vector<uint32_t> sent;      // wire identifiers
    std::vector<uint32_t> accepted;  // the subset that must come through, in order
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class SystecFilter : public SystecBus, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(SystecFilter, PassesOnlyMatchingFrames) {
    const FilterCase& c = GetParam();
    EXPECT_EQ(adapter.SetAcceptance(c.extended, c.idA, c.idB, c.remote, c.anyRemote), 1);
    EXPECT_TRUE(Log().empty());
    const UcanSimCounters counters = Inspect();
    EXPECT_EQ(counters.lastAcceptMask, c.mask);
    EXPECT_EQ(counters.lastAcceptCode, c.code);

    for (uint32_t id : c.sent) ASSERT_EQ(peer.Send(Wire(id, {0xAB, 0xCD})), 1);
    std::vector<uint32_t> got;
    CanFrame frame;
    // Reads with a 100 ms timeout until one returns 0, rebuilding each wire identifier with its
    // flag bits so it compares directly with accepted.
    while (adapter.ReadFrame(frame, 100, 0))
        got.push_back(frame.identifier | (frame.IsExtended() ? kExtendedFlag : 0) |
                      (frame.IsRemote() ? kRemoteFlag : 0));
    EXPECT_EQ(got, c.accepted);
}

// Short names keep the table rows readable.
constexpr uint32_t E = kExtendedFlag;
constexpr uint32_t R = kRemoteFlag;

// OneStandardDataFrame drops the remote 0x181 and the neighbours 0x182 and 0x381 but passes both
// data frames with 0x181. StandardRangeAnyRemote passes a remote 0x18F and drops 0x190 and 0x17F
// just outside the range. The all-ones mask of the first case lets even the standard 0x181
// through.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystecFilter,
    ::testing::Values(
        FilterCase{"J1939EveryExtendedFrame", 1, 0, 0x1FFFFFFF, 0, 1, 0xFFFFFFFF, 0,
                   {E | 0x18FF5401, E | R | 0x0CF00400, E, 0x181},
                   {E | 0x18FF5401, E | R | 0x0CF00400, E, 0x181}},
        FilterCase{"OneStandardDataFrame", 0, 0x181, 0x181, 0, 0, 0x000FFFFF, 0x30200000,
                   {0x181, 0x182, R | 0x181, 0x381, 0x181}, {0x181, 0x181}},
        FilterCase{"StandardRangeAnyRemote", 0, 0x180, 0x18F, 0, 1, 0x01FFFFFF, 0x30000000,
                   {0x180, R | 0x18F, 0x190, 0x17F, 0x18A}, {0x180, R | 0x18F, 0x18A}},
        FilterCase{"OneExtendedRemoteFrame", 1, 0x1234567, 0x1234567, 1, 0, 0x3, 0x091A2B3C,
                   {E | 0x1234567, E | R | 0x1234567, E | R | 0x1234566}, {E | R | 0x1234567}}),
    [](const auto& info) { return std::string(info.param.name); });

// All three frames sent before the reset are gone afterwards, and the library saw the reset flags
// and channel 0. A frame sent after the reset is still received, so the reset clears only what had
// already arrived.
TEST_F(SystecBus, ResetReceiveDropsEverythingThatHadArrived) {
    for (uint8_t i = 0; i < 3; ++i) ASSERT_EQ(peer.Send(Wire(0x200 + i, {i})), 1);
    EXPECT_EQ(adapter.ResetReceive(), 1);
    EXPECT_TRUE(Log().empty());
    const UcanSimCounters counters = Inspect();
    EXPECT_EQ(counters.lastResetFlags, 0x0000F8FFu);
    EXPECT_EQ(counters.lastResetChannel, 0);
    CanFrame frame;
    EXPECT_EQ(adapter.ReadFrame(frame, 0, 0), 0);

    ASSERT_EQ(peer.Send(Wire(0x2FF, {})), 1);
    ASSERT_EQ(adapter.ReadFrame(frame, 2000, 0), 1);
    EXPECT_EQ(frame.identifier, 0x2FFu);
}

// A count of 0 returns 0 without calling the library. A count of 4 with two frames waiting takes
// both in one library call and sets count to 2. With nothing waiting, count becomes 0.
TEST_F(SystecBus, ReadFramesTakesWhatIsWaitingInOneCall) {
    CanFrame frames[4];
    uint32_t count = 0;
    ASSERT_EQ(peer.Send(Wire(0x301, {1})), 1);
    ASSERT_EQ(peer.Send(Wire(0x302 | kExtendedFlag, {2, 3})), 1);
    ASSERT_TRUE(Queued(2));

    const uint32_t readsBefore = Inspect().readExCalls;
    EXPECT_EQ(adapter.ReadFrames(frames, count, 0), 0) << "count 0";
    EXPECT_EQ(Inspect().readExCalls, readsBefore) << "count 0 calls nothing";

    count = 4;
    EXPECT_EQ(adapter.ReadFrames(frames, count, 0), 1);
    EXPECT_EQ(Inspect().readExCalls - readsBefore, 1u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(frames[0].identifier, 0x301u);
    EXPECT_TRUE(frames[1].IsExtended());
    // ReadFrames logs each received frame with no log flag to decide, yet never writes a status
    // line.
    EXPECT_EQ(Log(), (Lines{"RX<-ID:00000301h,L=1,[01]", "RX<-ID:00000302h,L=2,E,[02][03]"}));

    adapter.GetLog().Clear();
    count = 4;
    EXPECT_EQ(adapter.ReadFrames(frames, count, 0), 0) << "nothing waiting";
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(Log().empty()) << "no status line from ReadFrames";
}

// Records the library corrupts on their way to the adapter.
struct GarbageCase {
    // The fault variable and value that corrupt a received record, and the identifier, flags,
    // length and log line the adapter must still produce.
    const char* name;
    const char* variable;
    const char* value;
    uint32_t identifier;
    uint8_t flags, length;
    std::string line;
};

void PrintTo(const GarbageCase& c, std::ostream* os) { *os << c.name; }

class SystecGarbage : public SystecBus, public ::testing::WithParamInterface<GarbageCase> {
protected:
    SystecGarbage() : SystecBus({{GetParam().variable, GetParam().value}}) {}
};

TEST_P(SystecGarbage, StaysWithinTheEightDataBytes) {
    const GarbageCase& c = GetParam();
    ASSERT_EQ(peer.Send(Wire(0x181, {1, 2, 3, 4, 5, 6, 7, 8})), 1);

    // The first pass reads the frame sent above with flag 1. The second sends another frame and
    // reads it with flag 0, so exactly one RX line is expected while both frames must be cut the
    // same way.
    for (int logFlag : {1, 0}) {
        CanFrame frame;
        if (logFlag == 0) {
            ASSERT_EQ(peer.Send(Wire(0x181, {1, 2, 3, 4, 5, 6, 7, 8})), 1);
        }
        ASSERT_EQ(adapter.ReadFrame(frame, 2000, logFlag), 1);
        EXPECT_EQ(frame.identifier, c.identifier);
        EXPECT_EQ(frame.flags, c.flags);
        EXPECT_EQ(frame.length, c.length);
    }
    EXPECT_EQ(Log(), Lines{c.line});
}

// A length above eight becomes 8. Format bits other than remote and extended are ignored, while
// 0xFF sets both. An identifier of all ones becomes 0x7FF.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystecGarbage,
    ::testing::Values(
        GarbageCase{"LengthAboveEight", "TRELVIN_USBCAN_RX_DLC", "15", 0x181, 0, 8,
                    "RX<-ID:00000181h,L=8,[01][02][03][04][05][06][07][08]"},
        GarbageCase{"LengthFF", "TRELVIN_USBCAN_RX_DLC", "255", 0x181, 0, 8,
                    "RX<-ID:00000181h,L=8,[01][02][03][04][05][06][07][08]"},
        GarbageCase{"UnknownFormatBits", "TRELVIN_USBCAN_RX_FORMAT", "0x3F", 0x181, 0, 8,
                    "RX<-ID:00000181h,L=8,[01][02][03][04][05][06][07][08]"},
        GarbageCase{"EveryFormatBit", "TRELVIN_USBCAN_RX_FORMAT", "0xFF", 0x181,
                    CanFrame::kRemote | CanFrame::kExtended, 8,
                    "RX<-ID:00000181h,L=8,R,E,[01][02][03][04][05][06][07][08]"},
        // Cut to the 11 bits of a standard frame, as every adapter does.
        GarbageCase{"GarbageIdentifier", "TRELVIN_USBCAN_RX_ID", "0xFFFFFFFF", 0x7FF, 0, 8,
                    "RX<-ID:000007FFh,L=8,[01][02][03][04][05][06][07][08]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SystecBus, FramesTheBusCannotCarryAreRefused) { ExpectUnsendableFramesRefused(); }

TEST_F(SystecBus, ReceivedStampsRiseWithEveryFrame) { ExpectStampsRise(); }

// Binding and then closing the descriptor leaves a socket file in the bus folder that nobody
// reads. The write must delete it and still reach the peer, and a second write shows that delivery
// goes on normally.
TEST_F(SystecBus, AStaleSocketIsRemovedByTheNextWrite) {
    // A node that crashed leaves its socket file behind with nobody reading.
    const std::string stale = bus.Path() + "/500000-99999-1.sock";
    {
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Copying at most size - 1 bytes leaves the zeroed last byte of addr as the terminator.
        std::strncpy(addr.sun_path, stale.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    ASSERT_TRUE(std::filesystem::exists(stale));
    EXPECT_EQ(adapter.WriteFrame(CanFrameOf(0x700, 0, {0x05}), 1), 1);
    EXPECT_FALSE(std::filesystem::exists(stale));
    vbus::BusPort::Received rx;
    EXPECT_TRUE(peer.WaitPop(rx, 2000));
    EXPECT_EQ(adapter.WriteFrame(CanFrameOf(0x700, 0, {0x05}), 1), 1);
    EXPECT_TRUE(peer.WaitPop(rx, 2000));
}

}  // namespace
}  // namespace trelvin::test
