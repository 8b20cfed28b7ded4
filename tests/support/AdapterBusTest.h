#pragma once

// A fixture for an adapter tested against its stand-in vendor library: a
// private bus, the library held loaded (for its inspection entry point), the
// adapter opened from the build folder with its message boxes recorded, and
// a peer node at 500 kbit/s.

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <thread>
#include <string>
#include <vector>

#include "can/CanFrame.h"
#include "sim/vbus/BusPort.h"
#include "tests/support/SimLibrary.h"
#include "tests/support/TestSupport.h"

namespace trelvin::test {

using Lines = std::vector<std::string>;

// A frame to send: identifier, flags (CanFrame::kRemote, kExtended), data.
inline CanFrame CanFrameOf(uint32_t id, uint8_t flags, std::initializer_list<uint8_t> bytes) {
    CanFrame f;
    f.identifier = id;
    f.flags = flags;
    f.length = static_cast<uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), f.data);
    return f;
}

// `Adapter` names its library in kLibraryName; `Counters` is what the
// library's inspection entry point `inspectName` fills.
template <typename Adapter, typename Counters>
class AdapterBusTest : public ::testing::Test {
protected:
    explicit AdapterBusTest(const char* inspectName) : inspectName_(inspectName) {}

    void SetUp() override {
        adapter.SetMessageService(&boxes);
        ASSERT_EQ(adapter.Open(), 1);
        ASSERT_TRUE(peer.Ok()) << peer.Error();
    }
    void TearDown() override { adapter.Close(); }

    // Sets the rate (500 kbit/s unless told) and returns the log position after it.
    size_t Start(uint32_t code = 8) {
        EXPECT_EQ(adapter.SetBaudRate(code), 1);
        return adapter.GetLog().Size();
    }
    Lines LogSince(size_t mark) const { return adapter.GetLog().SnapshotFrom(mark); }
    Counters Inspect() const { return library.template Inspect<Counters>(inspectName_); }

    // A node at 125 kbit/s and the peer at 500 kbit/s: the adapter sees and
    // reaches only the nodes of its own rate, also after a change of rate.
    void ExpectRatesSeparate() {
        vbus::BusPort slowPeer(125000);
        Start(32);
        CanFrame got;
        EXPECT_EQ(peer.Send(vbus::WireFrame{0x181, 1, {}, {5}}), 0) << "nobody at 500 kbit/s acknowledges";
        ASSERT_EQ(slowPeer.Send(vbus::WireFrame{0x182, 1, {}, {6}}), 1);
        ASSERT_EQ(adapter.ReadFrame(got, 1000, 1), 1);
        EXPECT_EQ(got.identifier, 0x182u);
        EXPECT_EQ(adapter.ReadFrame(got, 30, 1), 0) << "the 500 kbit/s frame never arrives";

        ASSERT_EQ(adapter.SetBaudRate(8), 1);
        EXPECT_EQ(slowPeer.Send(vbus::WireFrame{0x183, 1, {}, {7}}), 0) << "the old peers lost the adapter";
        ASSERT_EQ(peer.Send(vbus::WireFrame{0x184, 1, {}, {8}}), 1);
        ASSERT_EQ(adapter.ReadFrame(got, 1000, 1), 1);
        EXPECT_EQ(got.identifier, 0x184u);
        ASSERT_EQ(adapter.WriteFrame(CanFrameOf(0x185, 0, {9}), 1), 1);
        vbus::BusPort::Received rx;
        ASSERT_TRUE(peer.WaitPop(rx, 2000));
        EXPECT_FALSE(slowPeer.WaitPop(rx, 30));
    }

    // WaitAbort() raised by another thread ends a long read early; while it
    // stays raised a read still takes a frame that is already waiting.
    void ExpectAbortEndsAWait() {
        Start();
        std::thread stopper([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            adapter.WaitAbort().Raise();
        });
        const auto start = std::chrono::steady_clock::now();
        CanFrame got;
        EXPECT_EQ(adapter.ReadFrame(got, 10000, 1), 0);
        stopper.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

        ASSERT_EQ(peer.Send(vbus::WireFrame{0x181, 1, {}, {1}}), 1);
        EXPECT_TRUE(WaitUntil([&] { return adapter.ReadFrame(got, 0, 1) == 1; }));
        EXPECT_EQ(got.identifier, 0x181u);
        adapter.WaitAbort().Reset();
    }

    // One rule in every adapter: each frame handed over carries a stamp above
    // the one before it, from 1 on, so a check for a stale sample never takes
    // a fresh frame for an old one: frames of one burst (one millisecond),
    // the first frame after BeginStream, frames after a rate change.
    void ExpectStampsRise() {
        Start();
        const struct {
            const char* what;
            int frames;
            bool beginStream;
            uint32_t rateCode;  // 0: unchanged
        } steps[] = {
            {"a burst", 4, false, 0},
            {"after BeginStream", 3, true, 0},
            {"after BeginStream again", 1, true, 0},
            {"after a rate change", 2, false, 8},
        };
        uint32_t last = 0;
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            if (step.rateCode) {
                ASSERT_EQ(adapter.SetBaudRate(step.rateCode), 1);
            }
            if (step.beginStream) adapter.BeginStream();
            for (int i = 0; i < step.frames; ++i)
                ASSERT_EQ(peer.Send(Wire(0x181 + static_cast<uint32_t>(i), {static_cast<uint8_t>(i)})), 1);
            for (int i = 0; i < step.frames; ++i) {
                CanFrame got;
                ASSERT_EQ(adapter.ReadFrame(got, 1000, 1), 1);
                EXPECT_EQ(got.identifier, 0x181u + static_cast<uint32_t>(i));
                EXPECT_GT(got.timestamp, last) << "frame " << i;
                last = got.timestamp;
            }
        }
    }

    // One rule in every adapter: a frame the bus cannot carry (more than 8
    // data bytes, an identifier wider than its format) never reaches the
    // library, and the log says why; the largest frames that fit still go.
    // `Counters` counts the library's writes in `writeCalls`.
    void ExpectUnsendableFramesRefused() {
        Start();
        CanFrame tooLong = CanFrameOf(0x181, 0, {1, 2, 3, 4, 5, 6, 7, 8});
        tooLong.length = 9;
        const struct {
            CanFrame frame;
            const char* reason;
        } cases[] = {
            {tooLong, "Frame not sent: data length 9 is more than 8"},
            {CanFrameOf(0x800, 0, {1}), "Frame not sent: identifier 00000800h does not fit a standard frame"},
            {CanFrameOf(0x20000000, CanFrame::kExtended, {1}),
             "Frame not sent: identifier 20000000h does not fit an extended frame"},
        };
        const uint32_t writes = Inspect().writeCalls;
        for (const auto& c : cases) {
            for (int logFlag : {1, 0}) {
                SCOPED_TRACE(c.reason);
                const size_t mark = adapter.GetLog().Size();
                EXPECT_EQ(adapter.WriteFrame(c.frame, logFlag), 0);
                EXPECT_EQ(LogSince(mark), (Lines{"TX->", c.reason}));
            }
        }
        EXPECT_EQ(Inspect().writeCalls, writes);
        vbus::BusPort::Received rx;
        EXPECT_FALSE(peer.WaitPop(rx, 50));

        ASSERT_EQ(adapter.WriteFrame(CanFrameOf(0x7FF, 0, {1, 2, 3, 4, 5, 6, 7, 8}), 1), 1);
        ASSERT_TRUE(peer.WaitPop(rx, 2000));
        EXPECT_EQ(rx.frame.canId, 0x7FFu);
        EXPECT_EQ(rx.frame.len, 8);
        ASSERT_EQ(adapter.WriteFrame(CanFrameOf(0x1FFFFFFF, CanFrame::kExtended, {1}), 1), 1);
        ASSERT_TRUE(peer.WaitPop(rx, 2000));
        EXPECT_EQ(rx.frame.canId, 0x1FFFFFFFu | vbus::kExtendedFlag);
    }

    ScopedBus bus;
    SimLibrary library{BinFolder() + "/" + Adapter::kLibraryName};
    RecordingMessageService boxes;
    Adapter adapter;
    vbus::BusPort peer{500000};

private:
    const char* inspectName_;
};

}  // namespace trelvin::test
