// The mapped input when someone cuts the file short while the tool reads it:
// the pages past the new end would raise SIGBUS and kill the tool with a torn
// output; they read as zeros instead and the cut is reported.

#include "romtally/MappedFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "romtally/LineReader.h"

namespace trelvin::romtally {
namespace {

TEST(MappedFile, AFileCutShortUnderTheMappingReadsAsZerosAndIsReported) {
    char name[] = "/tmp/romtally-mapped-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string line = "S10500001234B4\n";
    std::string text;
    while (text.size() < (1u << 20)) text += line;
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    std::FILE* file = ::fdopen(fd, "rb");
    ASSERT_NE(file, nullptr);
    {
        MappedFile mapped(file);
        ASSERT_TRUE(mapped.Mapped());
        ASSERT_EQ(mapped.Size(), text.size());
        EXPECT_FALSE(mapped.Cut());
        ASSERT_EQ(::ftruncate(fd, 10 * static_cast<off_t>(line.size())), 0);

        LineReader reader(mapped.Data(), mapped.Size());
        Line got;
        long lines = 0;
        while (reader.Next(got)) ++lines;  // would die with SIGBUS past the cut
        EXPECT_TRUE(mapped.Cut());
        EXPECT_GE(lines, 10);
        EXPECT_LT(lines, static_cast<long>(text.size() / line.size()));
        EXPECT_EQ(mapped.Data()[text.size() - 1], '\0');
        EXPECT_EQ(std::string(mapped.Data(), line.size()), line);
    }
    std::fclose(file);
    ::unlink(name);
}

}  // namespace
}  // namespace trelvin::romtally
