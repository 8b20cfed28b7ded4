/*
 * Tests of what the base CanAdapter does on its own, with no driver behind it, run through a
 * subclass that can reach its protected fields. The fixed answers of the frame operations come
 * first. Then SetBaudRate, BeginStream and Close are each checked against the field they change.
 * Last, the baud-rate code held by the adapter is turned into the text that GetBaudRateText writes
 * out.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "can/CanAdapter.h"

namespace trelvin {
namespace {

// The base adapter with its protected state reachable.
class BareAdapter : public CanAdapter {
public:
    // Writes the protected word directly, so that a later BeginStream can be seen to zero it.
    void SetStreamWord(uint32_t word) { streamWord_ = word; }
    // Plants a handle as if a driver library had been loaded, so that Close has something to
    // release and reset to null.
    void HoldLibrary(void* handle) { library_ = handle; }
    void* Library() const { return library_; }
};

TEST(CanAdapterBase, AnswersOfTheBaseOperations) {
    BareAdapter adapter;
    // With no device kind the base reports -1, while Open still answers 1.
    EXPECT_EQ(adapter.GetKind(), -1);
    EXPECT_EQ(adapter.Open(), 1);

    CanFrame frame;
    frame.identifier = 0x123;
    frame.length = 2;
    frame.data[0] = 0x55;
    CanFrame frames[4];
    uint32_t count = 4;
    // Each frame operation answers 0, whatever its arguments.
    EXPECT_EQ(adapter.ReadFrame(frame, 0, 1), 0);
    EXPECT_EQ(adapter.ReadFrames(frames, count, 0), 0);
    EXPECT_EQ(adapter.WriteFrame(frame, 1), 0);
    EXPECT_EQ(adapter.ResetReceive(), 0);
    EXPECT_EQ(adapter.SetAcceptance(1, 0, 0x1FFFFFFF, 0, 1), 0);
    // The base neither touches the frame nor writes log lines.
    EXPECT_EQ(frame.identifier, 0x123u);
    EXPECT_EQ(frame.data[0], 0x55);
    EXPECT_EQ(adapter.GetLog().Size(), 0u);

    // A sentinel value: if the base wrote any description, even an empty one, the comparison below
    // would fail.
    std::string description = "unchanged";
    adapter.GetDescription(description);
    EXPECT_EQ(description, "unchanged");
}

TEST(CanAdapterBase, SetBaudRateStoresAnyCode) {
    BareAdapter adapter;
    EXPECT_EQ(adapter.GetBaudRate(), 0u);
    // Codes 3 and 512 have no text (see the unknown-code test), yet they are stored and answered
    // with 1, so SetBaudRate does no checking.
    for (uint32_t code : {16u, 1u, 3u, 512u}) {
        EXPECT_EQ(adapter.SetBaudRate(code), 1);
        EXPECT_EQ(adapter.GetBaudRate(), code);
    }
}

TEST(CanAdapterBase, BeginStreamClearsTheStreamWord) {
    BareAdapter adapter;
    adapter.SetStreamWord(0x12345678);
    adapter.BeginStream();
    EXPECT_EQ(adapter.GetStreamWord(), 0u);
}

TEST(CanAdapterBase, CloseReleasesAndForgetsTheLibrary) {
    BareAdapter adapter;
    adapter.Close();  // nothing held: nothing happens
    EXPECT_EQ(adapter.Library(), nullptr);

    // dlopen with a null name returns a handle to the running program itself, so Close gets a real
    // handle to release without any library file being loaded.
    void* handle = ::dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(handle, nullptr);
    adapter.HoldLibrary(handle);
    adapter.Close();
    EXPECT_EQ(adapter.Library(), nullptr);
    // Close resets the field, so the second call finds null and has nothing to release.
    adapter.Close();  // a second Close must not release it again
    EXPECT_EQ(adapter.Library(), nullptr);
}

TEST(CanAdapterBase, BaudRateTextOfEveryCode) {
    // Each known code is a single bit from 1 to 256, and each maps to one rate, for example 16 to
    // "250 kbit/sec".
    const std::pair<uint32_t, const char*> texts[] = {
        {1, "1 Mbit/sec"},   {2, "800 kbit/sec"},  {4, "615 kbit/sec"},
        {8, "500 kbit/sec"}, {16, "250 kbit/sec"}, {32, "125 kbit/sec"},
        {64, "50 kbit/sec"}, {128, "20 kbit/sec"}, {256, "10 kbit/sec"},
    };
    BareAdapter adapter;
    for (const auto& [code, text] : texts) {
        adapter.SetBaudRate(code);
        // The sentinel shows that the text replaces what the string held rather than being
        // appended to it.
        std::string shown = "previous";
        adapter.GetBaudRateText(shown);
        EXPECT_EQ(shown, text) << code;
    }
}

TEST(CanAdapterBase, BaudRateTextOfAnUnknownCodeLeavesTheTextAlone) {
    BareAdapter adapter;
    // The codes are 0, 3 (two bits set), 512 (one bit past the table) and all ones; for each of
    // them the caller's string is left as it was.
    for (uint32_t code : {0u, 3u, 512u, 0xFFFFFFFFu}) {
        adapter.SetBaudRate(code);
        std::string shown = "250 kbit/sec";
        adapter.GetBaudRateText(shown);
        EXPECT_EQ(shown, "250 kbit/sec") << code;
    }
}

}  // namespace
}  // namespace trelvin
