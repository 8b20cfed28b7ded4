#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "can/CanAdapter.h"

namespace trelvin {
namespace {

// Enough lines to fill several of the log's storage blocks.
constexpr int kLines = static_cast<int>(2 * commlog_detail::kBlockLines) + 1000;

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
    std::vector<std::string> fromRuns;     // read through runs, without the log's lock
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
        // A run is read while the writer goes on appending into the same block.
        const CommLogLines run = adapter.GetLog().Lines(fromRuns.size());
        for (const std::string& line : run) fromRuns.push_back(line);
    }
    writer.join();

    ASSERT_TRUE(intact) << "a copy was not a prefix of whole lines (size " << lastSize << ")";
    EXPECT_GT(partialCopies, 0u);
    EXPECT_EQ(adapter.GetLog().Snapshot(), expected);
    EXPECT_EQ(incremental, expected);
    EXPECT_EQ(fromRuns, expected);
    EXPECT_EQ(adapter.GetLog().Last(), expected.back());
}

// The UI thread and the worker both append (search on one, a stream on the
// other) while a third thread reads runs: no line is lost or torn, and each
// writer's lines keep their order.
TEST(CommLogConcurrency, TwoWritersAndAReader) {
    constexpr int kPerWriter = static_cast<int>(commlog_detail::kBlockLines) + 500;
    CommLog log;
    std::atomic<int> writersDone{0};
    auto writer = [&](char tag) {
        for (int i = 0; i < kPerWriter; ++i) log.Append(std::string(1, tag) + std::to_string(i));
        ++writersDone;
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    std::size_t read = 0;
    bool whole = true;
    while (writersDone.load() < 2 || read < log.Size()) {
        const CommLogLines run = log.Lines(read);
        for (const std::string& line : run)
            whole = whole && line.size() >= 2 && (line[0] == 'a' || line[0] == 'b');
        read += run.size();
    }
    a.join();
    b.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(read, static_cast<std::size_t>(2 * kPerWriter));
    int nextA = 0, nextB = 0;
    for (const std::string& line : log.Snapshot()) {
        int& next = line[0] == 'a' ? nextA : nextB;
        ASSERT_EQ(line.substr(1), std::to_string(next)) << line;
        ++next;
    }
    EXPECT_EQ(nextA, kPerWriter);
    EXPECT_EQ(nextB, kPerWriter);
}

}  // namespace
}  // namespace trelvin
