// The text report's file: where it goes, its bytes, and a write that fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "report/TextReport.h"
#include "tests/support/TestSupport.h"

namespace trelvin::report {
namespace {

// The leading "\r\n" comes before any message, so the content is never empty.
TEST(TextReportTest, ThreeMessagesGiveFourLinesTheFirstEmptyEachEndedWithCrLf) {
    EXPECT_EQ(TextReportContent({"Model: Y63", "Serial: 0012ABCD", "Sensor data stream ended"}),
              "\r\nModel: Y63\r\nSerial: 0012ABCD\r\nSensor data stream ended\r\n");
    // With no messages, only that empty first line is left.
    EXPECT_EQ(TextReportContent({}), "\r\n");
    // Lines are written as they are, empty ones included.
    EXPECT_EQ(TextReportContent({"", "a\tb"}), "\r\n\r\na\tb\r\n");
}

TEST(TextReportTest, TheReportGoesIntoTheTemporaryFolder) {
    const std::string name = "VKT CANBus Functional Verification Results.txt";
    struct Case {
        const char* tmpdir;  // nullptr: unset
        std::string path;
    };
    // With or without a trailing slash, TMPDIR gives exactly one slash before the name. An empty
    // or unset TMPDIR falls back to /tmp.
    const Case cases[] = {
        {"/var/tmp/op", "/var/tmp/op/" + name},
        {"/var/tmp/op/", "/var/tmp/op/" + name},
        {"", "/tmp/" + name},
        {nullptr, "/tmp/" + name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpdir ? c.tmpdir : "(unset)");
        // The environment is set through a scoped object inside the loop, so each case reads its
        // own TMPDIR.
        test::ScopedEnv env("TMPDIR", c.tmpdir);
        EXPECT_EQ(TextReportPath(), c.path);
    }
}

TEST(TextReportTest, WritingReplacesAnEarlierReport) {
    test::TempDir dir;
    const std::string path = dir.File("report.txt");
    // The old content is longer than the new report, so the exact read below shows that the file
    // was cut to the new length and not overwritten in place.
    test::WriteFile(path, "an older, longer report\r\nwith more lines\r\n");
    const TextReportResult result = WriteTextReport({"one"}, path);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.errorNumber, 0);
    EXPECT_EQ(test::ReadFile(path), "\r\none\r\n");
    // Only report.txt is left, with no temporary or second file beside it.
    EXPECT_EQ(test::FileNames(dir.Path()), (std::set<std::string>{"report.txt"}));
}

TEST(TextReportTest, AFailedWriteGivesTheErrorAndLeavesNothing) {
    test::TempDir dir;
    test::WriteFile(dir.File("plain"), "x");
    // A missing folder gives ENOENT. A regular file used as a folder gives ENOTDIR.
    const std::pair<std::string, int> cases[] = {
        {dir.File("missing/report.txt"), ENOENT},
        {dir.File("plain/report.txt"), ENOTDIR},
    };
    for (const auto& [path, error] : cases) {
        SCOPED_TRACE(path);
        const TextReportResult result = WriteTextReport({"one"}, path);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.errorNumber, error);
        // The message must name the folder part, which is the path up to its last slash.
        EXPECT_NE(result.error.find(path.substr(0, path.rfind('/'))), std::string::npos) << result.error;
        // The folder holds only "plain" afterwards, so a failed write leaves no partial report.
        EXPECT_EQ(test::FileNames(dir.Path()), (std::set<std::string>{"plain"}));
    }
}

}  // namespace
}  // namespace trelvin::report
