// The rules every adapter keeps alike: nothing happens and nothing is logged
// before Open, a frame the bus cannot carry is refused (never cut to fit),
// and a frame a library hands over is kept within the frame's ranges.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "can/AdapterFactory.h"
#include "can/CanAdapter.h"

namespace trelvin {
namespace {

// Every operation of an adapter that was never opened fails without a log
// line, whichever library would serve it.
TEST(AdapterRules, BeforeOpenEveryOperationFailsQuietly) {
    AdapterOptions options;
    options.libraryFolder = "/nonexistent";
    options.socketCanInterface = "trelvin-none7";
    for (int kind : {kAdapterSystec, kAdapterPeak, kAdapterNiCan, kAdapterSocketCan}) {
        SCOPED_TRACE(AdapterKindName(kind));
        std::unique_ptr<CanAdapter> adapter = CreateAdapter(kind, options);
        ASSERT_NE(adapter, nullptr);
        CanFrame frame;
        frame.identifier = 0x181;
        frame.length = 1;
        CanFrame frames[4];
        uint32_t count = 4;
        EXPECT_EQ(adapter->SetBaudRate(8), 0);
        EXPECT_EQ(adapter->WriteFrame(frame, 1), 0);
        EXPECT_EQ(adapter->WriteFrame(frame, 0), 0);
        EXPECT_EQ(adapter->ReadFrame(frame, 0, 1), 0);
        EXPECT_EQ(adapter->ReadFrames(frames, count, 0), 0);
        EXPECT_EQ(adapter->ResetReceive(), 0);
        EXPECT_EQ(adapter->GetBaudRate(), 0u);
        EXPECT_EQ(adapter->GetLog().Size(), 0u);
        adapter->Close();
    }
}

// The base's checks, reachable.
class CheckingAdapter : public CanAdapter {
public:
    using CanAdapter::KeepInRange;
    using CanAdapter::RefuseUnsendable;
};

CanFrame Frame(uint32_t id, uint8_t flags, uint8_t length) {
    CanFrame f;
    f.identifier = id;
    f.flags = flags;
    f.length = length;
    return f;
}

TEST(AdapterRules, FramesTheBusCannotCarryAreRefused) {
    struct Case {
        CanFrame frame;
        const char* reason;  // nullptr: sendable
    };
    const uint8_t E = CanFrame::kExtended, R = CanFrame::kRemote;
    const Case cases[] = {
        {Frame(0x7FF, 0, 8), nullptr},
        {Frame(0x1FFFFFFF, E | R, 0), nullptr},
        {Frame(0x181, 0, 9), "Frame not sent: data length 9 is more than 8"},
        {Frame(0x181, R, 255), "Frame not sent: data length 255 is more than 8"},
        {Frame(0x800, 0, 1), "Frame not sent: identifier 00000800h does not fit a standard frame"},
        {Frame(0x18FF5301, 0, 1), "Frame not sent: identifier 18FF5301h does not fit a standard frame"},
        {Frame(0x20000000, E, 1), "Frame not sent: identifier 20000000h does not fit an extended frame"},
    };
    for (const Case& c : cases) {
        CheckingAdapter adapter;
        SCOPED_TRACE(c.reason ? c.reason : "sendable");
        EXPECT_EQ(adapter.RefuseUnsendable(c.frame), c.reason != nullptr);
        if (c.reason) {
            EXPECT_EQ(adapter.GetLog().Snapshot(), (std::vector<std::string>{"TX->", c.reason}));
        } else {
            EXPECT_EQ(adapter.GetLog().Size(), 0u);
        }
    }
}

TEST(AdapterRules, ReceivedFramesAreKeptInRange) {
    struct Case {
        CanFrame in;
        uint32_t identifier;
        uint8_t length;
    };
    const Case cases[] = {
        {Frame(0xFFFFFFFF, 0, 8), 0x7FF, 8},
        {Frame(0xFFFFFFFF, CanFrame::kExtended, 3), 0x1FFFFFFF, 3},
        {Frame(0x181, 0, 15), 0x181, 8},
        {Frame(0x18FF5301, CanFrame::kExtended, 0), 0x18FF5301, 0},
    };
    for (const Case& c : cases) {
        CanFrame f = c.in;
        CheckingAdapter::KeepInRange(f);
        EXPECT_EQ(f.identifier, c.identifier);
        EXPECT_EQ(f.length, c.length);
        EXPECT_EQ(f.flags, c.in.flags);
    }
}

}  // namespace
}  // namespace trelvin
