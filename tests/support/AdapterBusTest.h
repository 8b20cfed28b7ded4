#pragma once

// A fixture for an adapter tested against its stand-in vendor library: a
// private bus, the library held loaded (for its inspection entry point), the
// adapter opened from the build folder with its message boxes recorded, and
// a peer node at 500 kbit/s.

#include <gtest/gtest.h>

#include <initializer_list>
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

    ScopedBus bus;
    SimLibrary library{BinFolder() + "/" + Adapter::kLibraryName};
    RecordingMessageService boxes;
    Adapter adapter;
    vbus::BusPort peer{500000};

private:
    const char* inspectName_;
};

}  // namespace trelvin::test
