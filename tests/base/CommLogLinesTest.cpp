#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "can/CommLog.h"

namespace trelvin {
namespace {

constexpr std::size_t kBlock = commlog_detail::kBlockLines;

std::string LineNo(std::size_t i) { return "line " + std::to_string(i); }

void Fill(CommLog& log, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) log.Append(LineNo(i));
}

std::vector<std::string> Expected(std::size_t first, std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t i = first; i < first + count; ++i) out.push_back(LineNo(i));
    return out;
}

// Runs taken at every kind of position: inside one storage block, across
// block boundaries, up to and past the end of the log.
TEST(CommLogLines, RunsHoldExactlyTheLinesAsked) {
    const std::size_t total = 3 * kBlock + 5;
    CommLog log;
    Fill(log, 0, total);

    struct Case {
        std::size_t first, count;  // asked
        std::size_t wantCount;     // answered
    };
    const std::size_t all = static_cast<std::size_t>(-1);
    const Case cases[] = {
        {0, all, total},
        {0, 0, 0},
        {0, 1, 1},
        {kBlock - 1, 2, 2},               // the last line of a block and the first of the next
        {kBlock, kBlock, kBlock},         // exactly one whole block
        {kBlock - 1, kBlock + 2, kBlock + 2},  // straddles two boundaries
        {5, all, total - 5},
        {total - 1, all, 1},
        {total - 1, 10, 1},               // more asked than there is
        {total, all, 0},                  // at the end
        {total + 7, all, 0},              // past the end
        {3 * kBlock, all, 5},             // starts a block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("first " + std::to_string(c.first) + " count " + std::to_string(c.count));
        const CommLogLines run = log.Lines(c.first, c.count);
        ASSERT_EQ(run.size(), c.wantCount);
        EXPECT_EQ(run.empty(), c.wantCount == 0);
        if (c.wantCount > 0) {
            EXPECT_EQ(run.First(), c.first);
            EXPECT_EQ(run.ToVector(), Expected(c.first, c.wantCount));
        }
        std::size_t iterated = 0;
        for (const std::string& line : run) EXPECT_EQ(line, LineNo(c.first + iterated++));
        EXPECT_EQ(iterated, c.wantCount);
    }
}

// A run is fixed when it is taken: later appends do not show in it, and it
// keeps its lines when the log is cleared or destroyed.
TEST(CommLogLines, RunIsFixedAndOutlivesClearAndLog) {
    CommLogLines run;
    {
        CommLog log;
        Fill(log, 0, kBlock + 1);
        run = log.Lines(kBlock - 2);
        Fill(log, kBlock + 1, kBlock + 100);
        EXPECT_EQ(run.size(), 3u);
        log.Clear();
        EXPECT_EQ(log.Size(), 0u);
        EXPECT_EQ(log.Last(), "");
        EXPECT_TRUE(log.Lines().empty());
        // After a clear the log starts again at index 0, in fresh storage.
        log.Append("after");
        EXPECT_EQ(log.Snapshot(), std::vector<std::string>{"after"});
        EXPECT_EQ(run.ToVector(), Expected(kBlock - 2, 3));
    }
    EXPECT_EQ(run.ToVector(), Expected(kBlock - 2, 3));
}

TEST(CommLogLines, CopiesAndLastLine) {
    CommLog log;
    EXPECT_TRUE(log.Snapshot().empty());
    EXPECT_TRUE(log.SnapshotFrom(0).empty());
    EXPECT_EQ(log.Last(), "");
    Fill(log, 0, kBlock + 3);
    EXPECT_EQ(log.Size(), kBlock + 3);
    EXPECT_EQ(log.Snapshot(), Expected(0, kBlock + 3));
    EXPECT_EQ(log.SnapshotFrom(kBlock), Expected(kBlock, 3));
    EXPECT_TRUE(log.SnapshotFrom(kBlock + 3).empty());
    EXPECT_EQ(log.Last(), LineNo(kBlock + 2));
}

}  // namespace
}  // namespace trelvin
