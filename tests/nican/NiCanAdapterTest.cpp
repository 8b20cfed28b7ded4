// NiCanAdapter against the stand-in libnican.so on a private virtual bus,
// with a second node (a BusPort in this process) as the peer.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <list>
#include <thread>

#include "can/NiCanAdapter.h"
#include "sim/nican/NiCanSim.h"
#include "sim/vbus/BusPort.h"
#include "tests/support/AdapterBusTest.h"

namespace trelvin::test {
namespace {

using vbus::BusPort;
using vbus::kExtendedFlag;
using vbus::kRemoteFlag;
using Clock = std::chrono::steady_clock;

std::string InstalledLibrary() { return BinFolder() + "/" + NiCanAdapter::kLibraryName; }

// The exact line the adapter logs for the first simulated board; with TRELVIN_NICAN_BOARDS set to
// 2 a second line follows, kBoard2, which differs only in the card number and serial.
const char kBoard1[] = "NICAN Card1: Form:0, Serial:15769601, Series:2, Ports:2, Transceiver:0, Version:2.7.3";
const char kBoard2[] = "NICAN Card2: Form:0, Serial:15769602, Series:2, Ports:2, Transceiver:0, Version:2.7.3";
// Logged after the adapter's own status line whenever the library reports BFF62001h; shared by the
// read-timeout and unacknowledged-write tests.
const char kTimeoutText[] = "NI-CAN error BFF62001h: the timeout expired before the requested state was reached.";

class NiCanTest : public AdapterBusTest<NiCanAdapter, NcSimCounters> {
protected:
    NiCanTest() : AdapterBusTest("NcSimInspect") {}

    // Each call takes a fresh snapshot, so tests keep a `before` copy and compare it with a later
    // call.
    NcSimCounters Counters() const { return Inspect(); }
    // Sends from the peer; each frame is acknowledged by the adapter's object.
    void PeerSends(std::initializer_list<vbus::WireFrame> frames) {
        // ASSERT_EQ in a void helper only leaves this helper: a failed send ends the loop, but the
        // calling test goes on.
        for (const auto& f : frames) ASSERT_EQ(peer.Send(f), 1);
    }
};

// The fixture has already opened the adapter here: only the board list is logged, and no CAN
// object is configured or opened until a baud rate is set.
TEST_F(NiCanTest, OpenListsTheBoardAndOpensNothing) {
    EXPECT_EQ(adapter.GetKind(), 2);
    std::string text;
    adapter.GetDescription(text);
    EXPECT_EQ(text, "National Instruments CAN Card");
    EXPECT_EQ(adapter.GetLog().Snapshot(), Lines{kBoard1});
    EXPECT_EQ(Counters().configCalls, 0u);
    EXPECT_EQ(Counters().objectsOpen, 0u);
    EXPECT_TRUE(boxes.boxes.empty());
    // SetAcceptance reports success without reaching the library, because the configuration
    // counter stays at zero.
    EXPECT_EQ(adapter.SetAcceptance(1, 0, 0x1FFFFFFF, 0, 1), 1) << "every frame is accepted anyway";
    EXPECT_EQ(Counters().configCalls, 0u) << "the filter call touches nothing";
}

TEST_F(NiCanTest, BaudChangesConfigureAndReopenCan0) {
    struct Case {
        uint32_t code;
        uint32_t baudValue;
        uint32_t bitRate;
        const char* line;
    };
    // The log prints the value as a signed 32-bit number: 0x80001600 is 2147483648 + 5632, which
    // read as signed is -2147483648 + 5632 = -2147478016. A code missing from the table, such as
    // 100000, is passed through unchanged.
    const Case cases[] = {
        {1, 1000000, 1000000, "NICAN baud rate set to 1000000"},
        {2, 0x80001600, 800000, "NICAN baud rate set to -2147478016"},
        {4, 0x80001900, 615000, "NICAN baud rate set to -2147477248"},
        {8, 500000, 500000, "NICAN baud rate set to 500000"},
        {16, 250000, 250000, "NICAN baud rate set to 250000"},
        {32, 125000, 125000, "NICAN baud rate set to 125000"},
        {64, 0x80002F47, 50000, "NICAN baud rate set to -2147471545"},
        {128, 0x80002F53, 20000, "NICAN baud rate set to -2147471533"},
        {256, 0x80002F67, 10000, "NICAN baud rate set to -2147471513"},
        {100000, 100000, 100000, "NICAN baud rate set to 100000"},  // unlisted: the code itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The log size before the call, so that LogSince(mark) yields only the lines this call
        // wrote.
        const size_t mark = adapter.GetLog().Size();
        ASSERT_EQ(adapter.SetBaudRate(c.code), 1);
        EXPECT_EQ(LogSince(mark), Lines{c.line});
        EXPECT_EQ(adapter.GetBaudRate(), c.code);
        const auto counters = Counters();
        // Every configuration sends the same eight ids in this order; only the first value changes
        // with the code.
        EXPECT_EQ(counters.lastConfigAttributeCount, 8u);
        const uint32_t ids[8] = {0x80000007, 0x80000006, 0x80000013, 0x80000014,
                                 0x80010001, 0x80010002, 0x80010003, 0x80010004};
        const uint32_t values[8] = {c.baudValue, 1, 15, 0, 0, 0, 0, 0};
        EXPECT_EQ(0, std::memcmp(counters.lastConfigIds, ids, sizeof ids));
        EXPECT_EQ(0, std::memcmp(counters.lastConfigValues, values, sizeof values));
        // Each rate change closes the previous object before opening CAN0, so the count stays at
        // one across the loop instead of growing.
        EXPECT_EQ(counters.objectsOpen, 1u) << "the old object was closed, only CAN0 is open";
        EXPECT_EQ(counters.bitRate, c.bitRate);
    }
}

// 0xFFFFFFFF reuses the current code: one more close and one more configuration with code 2's
// value, and GetBaudRate keeps 2 rather than taking on 0xFFFFFFFF.
TEST_F(NiCanTest, MinusOneReopensWithThePreviousValue) {
    Start(2);
    const auto before = Counters();
    const size_t mark = adapter.GetLog().Size();
    EXPECT_EQ(adapter.SetBaudRate(0xFFFFFFFFu), 1);
    const auto after = Counters();
    EXPECT_EQ(after.closeCalls, before.closeCalls + 1);
    EXPECT_EQ(after.configCalls, before.configCalls + 1);
    EXPECT_EQ(after.lastConfigValues[0], 0x80001600u);
    EXPECT_EQ(adapter.GetBaudRate(), 2u);
    EXPECT_EQ(LogSince(mark), Lines{"NICAN baud rate set to -2147478016"});
}

// A failed SetBaudRate returns 0, keeps the code from Start (16) and leaves no object open; a
// failed configuration logs the library's text, a failed open logs nothing.
TEST_F(NiCanTest, FailedConfigurationLeavesTheInterfaceClosed) {
    Start(16);
    struct Case {
        const char* env;
        const char* value;
        uint32_t code;
        Lines lines;
    };
    const Case cases[] = {
        // Code 3 is the baud value 3, which no board runs.
        {nullptr, nullptr, 3, {"NI-CAN error BFF62005h: an attribute value is out of range."}},
        {"TRELVIN_NICAN_CONFIG_STATUS", "0xBFF6200A", 8,
         {"NI-CAN error BFF6200Ah: the interface could not join the CAN bus."}},
        // A failed open writes nothing at all.
        {"TRELVIN_NICAN_OPEN_STATUS", "0xBFF6200A", 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The list holds zero or one ScopedEnv, so an injected status lasts only for its case and
        // is undone at the end of the iteration.
        std::list<ScopedEnv> env;
        if (c.env) env.emplace_back(c.env, c.value);
        const size_t mark = adapter.GetLog().Size();
        EXPECT_EQ(adapter.SetBaudRate(c.code), 0);
        EXPECT_EQ(LogSince(mark), c.lines);
        EXPECT_EQ(adapter.GetBaudRate(), 16u);
        EXPECT_EQ(Counters().objectsOpen, 0u);
    }
    // Reads and writes fail until a rate is set again.
    const size_t mark = adapter.GetLog().Size();
    CanFrame got;
    // With no object open, the read is rejected with BFF62002h and logs two lines: the adapter's
    // status line, then the library's text.
    EXPECT_EQ(adapter.ReadFrame(got, 0, 1), 0);
    EXPECT_EQ(LogSince(mark), (Lines{"No NICAN frame in read buffer. Error = BFF62002h, State = 00000000h",
                                     "NI-CAN error BFF62002h: the handle does not belong to an open object."}));
    // Setting a rate again reopens CAN0, and a write is acknowledged once more.
    EXPECT_EQ(adapter.SetBaudRate(8), 1);
    EXPECT_EQ(adapter.WriteFrame(CanFrameOf(0x601, 0, {1}), 1), 1);
}

// Received frames are logged whatever the flag; a write with flag 0 (the
// unlock frames) shows only "TX->[RESERVED]", never its contents.
TEST_F(NiCanTest, FramesBothWaysAndTheLogFlag) {
    // wireId is the id as the peer receives it, with the bus's extended and remote flags ORed in;
    // rxFlags is what ReadFrame reports for the same frame after the peer echoes it back.
    struct Case {
        CanFrame frame;
        uint32_t wireId;
        const char* txLine;
        uint8_t rxFlags;  // a received frame never carries the remote flag
        const char* rxLine;
    };
    const Case cases[] = {
        {CanFrameOf(0x67F, 0, {0x40, 0x01, 0x20, 0x00, 0, 0, 0, 0}), 0x67F,
         "TX->ID:0000067Fh,L=8,[40][01][20][00][00][00][00][00]", 0,
         "RX<-ID:0000067Fh,L=8,[40][01][20][00][00][00][00][00]"},
        {CanFrameOf(0x7EA, 0, {}), 0x7EA, "TX->ID:000007EAh,L=0,", 0, "RX<-ID:000007EAh,L=0,"},
        {CanFrameOf(0x18FF5301, CanFrame::kExtended, {0xAA, 0x55}), 0x18FF5301 | kExtendedFlag,
         "TX->ID:18FF5301h,L=2,E,[AA][55]", CanFrame::kExtended, "RX<-ID:18FF5301h,L=2,E,[AA][55]"},
        {CanFrameOf(0x701, CanFrame::kRemote, {}), 0x701 | kRemoteFlag, "TX->ID:00000701h,L=0,R,", 0,
         "RX<-ID:00000701h,L=0,"},
        {CanFrameOf(0x1FFFFFFF, CanFrame::kExtended | CanFrame::kRemote, {}), 0x1FFFFFFF | kExtendedFlag | kRemoteFlag,
         "TX->ID:1FFFFFFFh,L=0,R,E,", CanFrame::kExtended, "RX<-ID:1FFFFFFFh,L=0,E,"},
    };
    Start();
    // Flag 1, then flag 0, over the same frames: with 0, writes log only "TX->[RESERVED]", while
    // reads still log in full.
    for (int logFlag : {1, 0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.txLine) + " flag " + std::to_string(logFlag));
            size_t mark = adapter.GetLog().Size();
            ASSERT_EQ(adapter.WriteFrame(c.frame, logFlag), 1);
            BusPort::Received rx;
            ASSERT_TRUE(peer.WaitPop(rx, 2000));
            EXPECT_EQ(rx.frame.canId, c.wireId);
            EXPECT_EQ(rx.frame.len, c.frame.length);
            EXPECT_EQ(0, std::memcmp(rx.frame.data, c.frame.data, c.frame.length));
            EXPECT_EQ(LogSince(mark), Lines{logFlag ? c.txLine : "TX->[RESERVED]"});

            // The peer echoes the frame it received, flags included; the expected rxFlags show
            // that the remote flag is dropped on the way in, e.g. the last case reads back as
            // extended only.
            PeerSends({rx.frame});
            mark = adapter.GetLog().Size();
            // got is filled with a wrong id, flags, data and a timestamp of 4711, so the checks
            // prove that ReadFrame overwrites every field.
            CanFrame got = CanFrameOf(0x123, CanFrame::kRemote, {9, 9, 9});
            got.timestamp = 4711;
            ASSERT_EQ(adapter.ReadFrame(got, 1000, logFlag), 1);
            EXPECT_EQ(got.identifier, c.frame.identifier);
            EXPECT_EQ(got.flags, c.rxFlags);
            EXPECT_EQ(got.length, c.frame.length);
            // All eight bytes are compared, so the bytes past the length must match the sent
            // frame's and not the 9s put in above.
            EXPECT_EQ(0, std::memcmp(got.data, c.frame.data, 8));
            EXPECT_NE(got.timestamp, 4711u) << "the adapter stamps the frame itself";
            EXPECT_GT(got.timestamp, 0u);
            EXPECT_EQ(LogSince(mark), Lines{c.rxLine});
        }
    }
}

TEST_F(NiCanTest, ReadTimeouts) {
    // Both a zero and a 60 ms timeout return 0 after at least that long; each round calls Start
    // again to get a fresh log mark.
    for (uint32_t timeoutMs : {0u, 60u}) {
        SCOPED_TRACE(timeoutMs);
        const size_t mark = Start();
        const auto start = Clock::now();
        CanFrame got;
        EXPECT_EQ(adapter.ReadFrame(got, timeoutMs, 1), 0);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(timeoutMs));
        // State 2: nothing to read, and every frame written so far went out.
        EXPECT_EQ(LogSince(mark), (Lines{"No NICAN frame in read buffer. Error = BFF62001h, State = 00000002h",
                                         kTimeoutText}));
    }
    // A frame that comes during the wait ends it.
    Start();
    // The sender waits 30 ms before sending, so the 5000 ms read must return as soon as the frame
    // arrives; the thread is joined after the read.
    std::thread sender([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        peer.Send(vbus::WireFrame{0x181, 1, {}, {7}});
    });
    CanFrame got;
    EXPECT_EQ(adapter.ReadFrame(got, 5000, 1), 1);
    sender.join();
    EXPECT_EQ(got.data[0], 7);
}

TEST_F(NiCanTest, WriteThatNobodyAcknowledges) {
    BusPort::Received rx;
    // Code 32 is 125000 in the table above.
    const size_t mark = Start(32);  // the peer is at 500 kbit/s: nobody at 125 kbit/s
    const auto start = Clock::now();
    EXPECT_EQ(adapter.WriteFrame(CanFrameOf(0x601, 0, {0x40}), 1), 0);
    // The write gives up only after kWriteWaitMs; its TX line is logged before the status line and
    // the timeout text.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(NiCanAdapter::kWriteWaitMs));
    EXPECT_EQ(LogSince(mark), (Lines{"TX->ID:00000601h,L=1,[40]",
                                     "Undelivered NICAN frame. Error = BFF62001h, State = 00000000h",
                                     kTimeoutText}));
}

TEST_F(NiCanTest, InjectedReadAndWriteStatuses) {
    // Both statuses are set before Start; in the expected log the read status yields a "warning"
    // line and the write status an "error" line.
    ScopedEnv readFault("TRELVIN_NICAN_READ_STATUS", "0x3FF62009");
    ScopedEnv writeFault("TRELVIN_NICAN_WRITE_STATUS", "0xBFF6200A");
    const size_t mark = Start();  // the object takes the faults when it opens
    PeerSends({vbus::WireFrame{0x181, 1, {}, {1}}});
    CanFrame got;
    EXPECT_EQ(adapter.ReadFrame(got, 1000, 1), 0);
    EXPECT_EQ(adapter.WriteFrame(CanFrameOf(0x601, 0, {2}), 1), 0);
    EXPECT_EQ(LogSince(mark), (Lines{"Unable to read NICAN frame. Error = 3FF62009h",
                                     "NI-CAN warning 3FF62009h: no new frame was available to read.",
                                     "TX->ID:00000601h,L=1,[02]", "Unable to write NICAN frame. Error = BFF6200Ah",
                                     "NI-CAN error BFF6200Ah: the interface could not join the CAN bus."}));
    BusPort::Received rx;
    // The refused write still logged its TX line, but the peer receives nothing within 50 ms.
    EXPECT_FALSE(peer.WaitPop(rx, 50)) << "a refused write sends nothing";
}

// ResetReceive issues action 0x80000003, then configures again (one more configuration call and
// the baud line); the two queued frames are discarded, and a frame sent afterwards is read.
TEST_F(NiCanTest, ResetReceiveResetsAndReopens) {
    Start();
    PeerSends({vbus::WireFrame{0x181, 1, {}, {1}}, vbus::WireFrame{0x182, 1, {}, {2}}});
    const auto before = Counters();
    size_t mark = adapter.GetLog().Size();
    EXPECT_EQ(adapter.ResetReceive(), 1);
    EXPECT_EQ(Counters().lastActionOperation, 0x80000003u);
    EXPECT_EQ(Counters().configCalls, before.configCalls + 1);
    EXPECT_EQ(LogSince(mark), Lines{"NICAN baud rate set to 500000"});
    CanFrame got;
    EXPECT_EQ(adapter.ReadFrame(got, 0, 1), 0) << "the waiting frames are gone";
    PeerSends({vbus::WireFrame{0x183, 1, {}, {3}}});
    ASSERT_EQ(adapter.ReadFrame(got, 1000, 1), 1);
    EXPECT_EQ(got.identifier, 0x183u);

    // With the action status injected, ResetReceive returns 0 and logs only the library's text,
    // with no baud line after it.
    ScopedEnv fault("TRELVIN_NICAN_ACTION_STATUS", "0xBFF62008");
    mark = adapter.GetLog().Size();
    EXPECT_EQ(adapter.ResetReceive(), 0);
    EXPECT_EQ(LogSince(mark), Lines{"NI-CAN error BFF62008h: the object is stopped."});
}

// This test and the three one-line tests at the end run shared checks from AdapterBusTest against
// this adapter.
TEST_F(NiCanTest, BitRatesAreSeparate) { ExpectRatesSeparate(); }

// Injected or overlong records are clamped: a length of 200 or 99 reads as 8, an id of 0xFFFFFFFF
// becomes 0x1FFFFFFF with the extended flag, and 0x0000FFFF becomes the standard id 0x7FF.
TEST_F(NiCanTest, BrokenRecordsStayWithinEightBytes) {
    struct Case {
        const char* env;
        const char* value;
        vbus::WireFrame wire;
        uint32_t id;
        uint8_t flags;
        const char* line;
    };
    const Case cases[] = {
        {"TRELVIN_NICAN_RX_LENGTH", "200", vbus::WireFrame{0x181, 8, {}, {1, 2, 3, 4, 5, 6, 7, 8}}, 0x181, 0,
         "RX<-ID:00000181h,L=8,[01][02][03][04][05][06][07][08]"},
        {"TRELVIN_NICAN_RX_ID", "0xFFFFFFFF", vbus::WireFrame{0x181, 1, {}, {1}}, 0x1FFFFFFF, CanFrame::kExtended,
         "RX<-ID:1FFFFFFFh,L=1,E,[01]"},
        {"TRELVIN_NICAN_RX_ID", "0x0000FFFF", vbus::WireFrame{0x181, 1, {}, {1}}, 0x7FF, 0,
         "RX<-ID:000007FFh,L=1,[01]"},
        {nullptr, nullptr, vbus::WireFrame{0x181, 99, {}, {1, 2, 3, 4, 5, 6, 7, 8}}, 0x181, 0,
         "RX<-ID:00000181h,L=8,[01][02][03][04][05][06][07][08]"},  // an overlong frame from another node
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::list<ScopedEnv> env;
        if (c.env) env.emplace_back(c.env, c.value);
        // Start runs inside each case, after its ScopedEnv, so the injected value is in place when
        // the object opens and the mark covers only this case.
        const size_t mark = Start();
        PeerSends({c.wire});
        CanFrame got;
        ASSERT_EQ(adapter.ReadFrame(got, 1000, 1), 1);
        EXPECT_EQ(got.identifier, c.id);
        EXPECT_EQ(got.flags, c.flags);
        EXPECT_LE(got.length, 8);
        EXPECT_EQ(LogSince(mark), Lines{c.line});
    }
}

TEST_F(NiCanTest, AbortEndsALongWait) { ExpectAbortEndsAWait(); }

TEST_F(NiCanTest, FramesTheBusCannotCarryAreRefused) { ExpectUnsendableFramesRefused(); }

TEST_F(NiCanTest, ReceivedStampsRiseWithEveryFrame) { ExpectStampsRise(); }

// A second Open closes the objects and releases the library of the first:
// one Close leaves nothing loaded and no object open.
TEST(NiCanOpenAgain, LeavesNoLibraryReferenceBehind) {
    ScopedBus bus;
    TempDir program;
    // A copy in a private program folder makes the RTLD_NOLOAD check below see only the references
    // held by this adapter.
    InstallAs(BinFolder() + "/" + NiCanAdapter::kLibraryName, program.Path(), NiCanAdapter::kLibraryName);
    const std::string library = program.File(NiCanAdapter::kLibraryName);
    NiCanAdapter adapter(program.Path());
    ASSERT_EQ(adapter.Open(), 1);
    ASSERT_EQ(adapter.SetBaudRate(8), 1);
    // The second Open comes while CAN0 from the first is still open.
    ASSERT_EQ(adapter.Open(), 1);
    EXPECT_EQ(adapter.SetBaudRate(8), 1) << "CAN0 can be opened again";
    adapter.Close();
    // RTLD_NOLOAD returns a handle only while the library is still loaded, and adds a reference if
    // it does, hence the dlclose.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(handle, nullptr) << "the first Open's reference is still held";
    if (handle) ::dlclose(handle);
}

TEST_F(NiCanTest, CloseClosesTheObjects) {
    Start();
    adapter.Close();
    EXPECT_EQ(Counters().objectsOpen, 0u);
    CanFrame f;
    EXPECT_EQ(adapter.WriteFrame(f, 1), 0) << "a closed adapter touches no library";
}

// With two boards, both are listed, but the library is opened once and only CAN0 is configured.
TEST(NiCanBoards, TwoBoardsAreListedAndOnlyCan0IsOpened) {
    ScopedBus bus;
    ScopedEnv boards("TRELVIN_NICAN_BOARDS", "2");
    SimLibrary library(InstalledLibrary());
    NiCanAdapter adapter;
    ASSERT_EQ(adapter.Open(), 1);
    EXPECT_EQ(adapter.GetLog().Snapshot(), (Lines{kBoard1, kBoard2}));
    ASSERT_EQ(adapter.SetBaudRate(8), 1);
    // SimLibrary loaded the same file path, so dlopen gives it the same loaded instance and its
    // counters are the adapter's.
    const auto counters = library.Inspect<NcSimCounters>("NcSimInspect");
    EXPECT_EQ(counters.openCalls, 1u);
    EXPECT_EQ(counters.objectsOpen, 1u);
    EXPECT_EQ(counters.bitRate, 500000u) << "the one open object is CAN0";
    adapter.Close();
}

// Open's failures: no message box, only the result and the loader's reason
// in the log; a failed Open leaves an adapter whose operations fail without
// touching a library.
struct OpenFailure {
    const char* name;
    // An empty build installs nothing, so loading fails with file not found.
    const char* build;  // library file installed as libnican.so; "" none
    const char* line;   // the log line; "{dir}" is the program folder
};

// Makes gtest print only the case name for a parameter in failure messages.
void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }

class NiCanOpenFailureTest : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(NiCanOpenFailureTest, FailsQuietly) {
    ScopedBus bus;
    TempDir program;
    const std::string build = GetParam().build;
    if (!build.empty()) InstallAs(BinFolder() + "/" + build, program.Path(), NiCanAdapter::kLibraryName);
    RecordingMessageService boxes;
    NiCanAdapter adapter(program.Path());
    adapter.SetMessageService(&boxes);
    EXPECT_EQ(adapter.Open(), 0);
    EXPECT_TRUE(boxes.boxes.empty());
    std::string line = GetParam().line;
    // The loader's message names the full library path, so the five-character "{dir}" is replaced
    // with this run's temp folder.
    if (const auto dir = line.find("{dir}"); dir != std::string::npos) line.replace(dir, 5, program.Path());
    // No board list without every entry point.
    const std::vector<std::string> log{line};
    EXPECT_EQ(adapter.GetLog().Snapshot(), log);
    CanFrame f;
    EXPECT_EQ(adapter.SetBaudRate(8), 0);
    EXPECT_EQ(adapter.WriteFrame(f, 1), 0);
    EXPECT_EQ(adapter.ReadFrame(f, 0, 1), 0);
    EXPECT_EQ(adapter.ResetReceive(), 0);
    // The four calls above add nothing to the log, so each returns before any library call.
    EXPECT_EQ(adapter.GetLog().Snapshot(), log);
    adapter.Close();
}

INSTANTIATE_TEST_SUITE_P(Cases, NiCanOpenFailureTest,
                         ::testing::Values(
                             OpenFailure{"NotInstalled", "",
                                         "Error loading dynamic library 'libnican.so'. Error = 126 (libnican.so: "
                                         "cannot open shared object file: No such file or directory)"},
                             OpenFailure{"WithoutConfig", "libnican-without-ncConfig.so",
                                         "Error loading function 'ncConfig' from dynamic library 'libnican.so'. "
                                         "Error = {dir}/libnican.so: undefined symbol: ncConfig"},
                             OpenFailure{"WithoutSetAttribute", "libnican-without-ncSetAttribute.so",
                                         "Error loading function 'ncSetAttribute' from dynamic library "
                                         "'libnican.so'. Error = {dir}/libnican.so: undefined symbol: ncSetAttribute"},
                             OpenFailure{"WithoutHardwareInfo", "libnican-without-ncGetHardwareInfo.so",
                                         "Error loading function 'ncGetHardwareInfo' from dynamic library "
                                         "'libnican.so'. Error = {dir}/libnican.so: undefined symbol: "
                                         "ncGetHardwareInfo"}),
                         [](const ::testing::TestParamInfo<OpenFailure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvin::test

namespace trelvin::test {
namespace {

// The bus folder is set after the fixture has already opened the adapter, so it is only read when
// SetBaudRate opens CAN0; "/tmp/" plus 90 characters gives 95, and the last log line must name
// both the reason and the full path.
TEST_F(NiCanTest, ABusPathTooLongIsNamedWithTheReason) {
    const std::string bus = "/tmp/" + std::string(90, 'b');
    ScopedEnv env("TRELVIN_VBUS", bus.c_str());
    const size_t mark = adapter.GetLog().Size();
    EXPECT_EQ(adapter.SetBaudRate(8), 0);
    const Lines lines = LogSince(mark);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("bus folder path too long"), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find(bus), std::string::npos) << lines.back();
}

}  // namespace
}  // namespace trelvin::test
