// trelvin-cli flash takes what the firmware dialog takes: ".MHX" and ".P.S"
// S-record files go through the checksum tool of the build first, and only
// its finished output reaches the sensor.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "tests/cli/SimulatedSensor.h"

namespace trelvin::test {
namespace {

// Records inside the ".MHX" template's range (FF0000h-FFFFFFh) and the
// ".P.S" template's (0-3FFFh); the tool's raw output is 23 and 21 bytes.
const std::string kMhxRecords = "S206FF00001234B4\nS804FF0000FC\n";
const std::string kPsRecords = "S10500001234B4\nS9030000FC\n";

TEST(CliFlashTest, SRecordFilesRunTheChecksumToolAndItsOutputIsSent) {
    SimulatedSensor sensor({"--variant", "q51"});
    WriteFile(sensor.File("APP.MHX"), kMhxRecords);
    const auto mhx = sensor.Cli({"flash", sensor.File("APP.MHX"), "--log", "--json"});
    ASSERT_EQ(mhx.exitCode, 0) << mhx.err << mhx.out;
    // The initiate frame states the tool output's size, 23 bytes.
    EXPECT_TRUE(Contains(mhx.out, "\"TX->ID:0000067Fh,L=8,[21][50][1F][01][17][00][00][00]\""))
        << mhx.out;
    EXPECT_TRUE(Contains(mhx.out, "\"image\":\"" + sensor.File("APP_chk.bin") + "\",\"bytes\":23,"))
        << mhx.out;
    // romtally's own messages went to standard error, never into the JSON.
    EXPECT_TRUE(Contains(mhx.err, "Checksum is")) << mhx.err;
    EXPECT_EQ(Lines(mhx.out).size(), 1u) << mhx.out;

    WriteFile(sensor.File("app.p.s"), kPsRecords);
    const auto ps = sensor.Cli({"flash", sensor.File("app.p.s"), "--log"});
    ASSERT_EQ(ps.exitCode, 0) << ps.err << ps.out;
    EXPECT_TRUE(Contains(ps.out, "TX->ID:0000067Fh,L=8,[21][50][1F][01][15][00][00][00]\n"))
        << ps.out;
    EXPECT_TRUE(std::filesystem::exists(sensor.File("app.p_chk.bin")));
}

TEST(CliFlashTest, AFailingToolSendsNothing) {
    SimulatedSensor sensor({"--variant", "q51"});
    // A tool that leaves half an image and fails, named in the profile.
    const std::string tool = sensor.File("half-tool");
    WriteFile(tool, "#!/bin/sh\nprintf 'half' > \"${1%.MHX}_chk.bin\"\nexit 1\n");
    ::chmod(tool.c_str(), 0755);
    sensor.SetProfile(std::string(kSystecProfile) + "[Fimrware]\nShellUtilityEXE=" + tool + "\n");
    WriteFile(sensor.File("APP.MHX"), kMhxRecords);
    const auto failed = sensor.Cli({"flash", sensor.File("APP.MHX"), "--log"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(Contains(failed.err, "the checksum tool failed (exit code 1)")) << failed.err;
    EXPECT_TRUE(Contains(failed.err, "Error opening file '" + sensor.File("APP_chk.bin") +
                                         "', error = 2."))
        << failed.err;
    EXPECT_FALSE(Contains(failed.out, "[21][50][1F][01]")) << failed.out;
    EXPECT_FALSE(std::filesystem::exists(sensor.File("APP_chk.bin")));

    sensor.SetProfile(std::string(kSystecProfile) + "[Fimrware]\nShellUtilityEXE=no-such-tool\n");
    const auto missing = sensor.Cli({"flash", sensor.File("APP.MHX")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(Contains(missing.err, "unable to start the checksum tool: no-such-tool ")) << missing.err;
}

TEST(CliFlashTest, FileNamesAreNeverRunAsCommands) {
    SimulatedSensor sensor({"--variant", "q51"});
    for (const char* name : {"a;touch PWNED;.MHX", "$(touch PWNED).MHX"}) {
        const std::string path = sensor.File(name);
        WriteFile(path, kMhxRecords);
        const auto r = sensor.Cli({"flash", path});
        EXPECT_EQ(r.exitCode, 0) << name << r.err;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sensor.File("")))
        EXPECT_NE(entry.path().filename(), "PWNED");
    EXPECT_FALSE(std::filesystem::exists("PWNED"));
}

}  // namespace
}  // namespace trelvin::test
