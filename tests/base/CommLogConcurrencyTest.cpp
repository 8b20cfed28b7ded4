#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "can/CanAdapter.h"

namespace trelvin {
namespace {

constexpr int kLines = 4000;

// Line i of the run: a full eight-byte frame, so that a torn or reordered line
// can never look like another one.
CanFrame FrameNumber(int i) {
    CanFrame f;
    f.identifier = 0x18000000u + static_cast<uint32_t>(i);
    f.flags = CanFrame::kExtended;
    f.length = 8;
    for (int b = 0; b < 8; ++b) f.data[b] = static_cast<uint8_t>(i >> (b % 4 * 8));
    return f;
}

// One thread appends frame lines as a worker does, while the UI thread takes
// whole copies and incremental copies of the log. Every copy must be a prefix
// of the final log made of whole lines, and copies never shrink.
TEST(CommLogConcurrency, SnapshotsArePrefixesOfWholeLines) {
    std::vector<std::string> expected;
    for (int i = 0; i < kLines; ++i) {
        const CanFrame f = FrameNumber(i);
        expected.push_back(CanAdapter::FormatFrameLine(&f, i % 2));
    }

    CanAdapter adapter;
    std::atomic<bool> done{false};
    std::atomic<size_t> seenByReader{0};

    std::thread writer([&] {
        for (int i = 0; i < kLines; ++i) {
            const CanFrame f = FrameNumber(i);
            adapter.LogFrame(&f, i % 2);
            // Half way, make sure the reader has copied a partial log before going on.
            if (i == kLines / 2)
                while (seenByReader.load() < static_cast<size_t>(kLines / 2))
                    std::this_thread::yield();
        }
        done = true;
    });

    std::vector<std::string> incremental;  // refreshed as a list view would be
    size_t lastSize = 0;
    size_t partialCopies = 0;
    bool finished = false;
    bool intact = true;
    while (!finished && intact) {
        finished = done.load();  // one more round after the writer ended
        const std::vector<std::string> copy = adapter.GetLog().Snapshot();
        intact = copy.size() >= lastSize && copy.size() <= expected.size();
        for (size_t i = 0; intact && i < copy.size(); ++i) intact = copy[i] == expected[i];
        if (copy.size() > 0 && copy.size() < expected.size()) ++partialCopies;
        lastSize = copy.size();
        seenByReader = intact ? copy.size() : expected.size();  // never leave the writer waiting

        for (std::string& line : adapter.GetLog().SnapshotFrom(incremental.size()))
            incremental.push_back(std::move(line));
    }
    writer.join();

    ASSERT_TRUE(intact) << "a copy was not a prefix of whole lines (size " << lastSize << ")";
    EXPECT_GT(partialCopies, 0u);
    EXPECT_EQ(adapter.GetLog().Snapshot(), expected);
    EXPECT_EQ(incremental, expected);
    EXPECT_EQ(adapter.GetLog().Last(), expected.back());
}

}  // namespace
}  // namespace trelvin
