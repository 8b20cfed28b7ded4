#include "romtally/LineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelvin::romtally {
namespace {

struct ReadLine {
    std::string text;
    bool tooLong;
    bool operator==(const ReadLine&) const = default;
};

std::vector<ReadLine> ReadAll(LineReader& reader) {
    std::vector<ReadLine> lines;
    Line line;
    while (reader.Next(line)) lines.push_back({std::string(line.View()), line.tooLong});
    return lines;
}

// Every case is read with a buffer smaller than the input as well, so that
// lines cross the borders of what one read brings in.
TEST(LineReader, SplitsLinesWhateverTheChunkSize) {
    const std::string longLine(700, '7');
    struct Case {
        std::string input;
        std::vector<ReadLine> lines;
    };
    const std::vector<Case> cases = {
        {"S1\nS2\n", {{"S1", false}, {"S2", false}}},
        // CR LF is one line end; a lone CR stays in the line.
        {"S1\r\n\r\nA\rB\n", {{"S1", false}, {"", false}, {"A\rB", false}}},
        // A last line without its line end is never handed out.
        {"S1\nS9030000FC", {{"S1", false}}},
        {"no line end", {}},
        {"", {}},
        // Too long: marked, its head kept, the next line read normally.
        {longLine + "\nS9\n", {{longLine.substr(0, LineReader::kLineLimit), true}, {"S9", false}}},
        {std::string(599, 'x') + "\r\n", {{std::string(599, 'x'), false}}},
        {std::string(600, 'x') + "\n", {{std::string(599, 'x'), true}}},
        // Far longer than any buffer.
        {std::string(5000, 'y') + "\nS\n", {{std::string(599, 'y'), true}, {"S", false}}},
        {std::string(5000, 'y'), {}},
    };
    for (const Case& c : cases) {
        for (size_t chunk : {size_t{1} << 20, size_t{7}, size_t{700}}) {
            MemorySource source(c.input);
            LineReader reader(source, chunk);
            EXPECT_EQ(ReadAll(reader), c.lines) << "chunk " << chunk << " input " << c.input.substr(0, 40);
        }
        std::string whole = c.input;
        LineReader inMemory(whole.data(), whole.size());
        EXPECT_EQ(ReadAll(inMemory), c.lines) << "in memory, input " << c.input.substr(0, 40);
        inMemory.Rewind();
        EXPECT_EQ(ReadAll(inMemory), c.lines) << "in memory after a rewind";
    }
}

TEST(LineReader, CountsLinesAndStartsOverOnRewind) {
    MemorySource source("a\nb\nc\n");
    LineReader reader(source, 16);
    EXPECT_FALSE(reader.Replays());
    Line line;
    ASSERT_TRUE(reader.Next(line));
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(reader.LineNumber(), 2);
    EXPECT_EQ(line.View(), "b");
    reader.Rewind();
    EXPECT_EQ(reader.LineNumber(), 0);
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line.View(), "a");
    EXPECT_EQ(reader.LineNumber(), 1);
}

}  // namespace
}  // namespace trelvin::romtally

namespace trelvin::romtally {
namespace {

// In memory, a rewind goes back over the very bytes: a change made in a line
// is there in the next round.
TEST(LineReader, InMemoryRewindKeepsChangesMadeInLines) {
    std::string bytes = "S1\nS2\n";
    LineReader reader(bytes.data(), bytes.size());
    EXPECT_TRUE(reader.Replays());
    Line line;
    ASSERT_TRUE(reader.Next(line));
    line.text[1] = '9';
    reader.Rewind();
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line.View(), "S9");
}

}  // namespace
}  // namespace trelvin::romtally
