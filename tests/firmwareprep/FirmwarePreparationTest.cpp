// Which firmware files go through the checksum tool, how the tool is found
// and started, and that only a finished output is ever handed on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "tests/support/TestSupport.h"
#include "ui/FirmwarePreparation.h"

namespace trelvin {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Status = FirmwarePreparationResult::Status;

// An S-record file inside the ".MHX" template's range (FF0000h-FFFFFFh),
// and one inside the ".P.S" template's (0-3FFFh).
const std::string kMhxRecords = "S206FF00001234B4\nS804FF0000FC\n";
const std::string kPsRecords = "S10500001234B4\nS9030000FC\n";

// The script gets execute permission, which is what the lookups below require before they take a
// file as a program.
void WriteTool(const std::string& path, const std::string& script) {
    WriteFile(path, "#!/bin/sh\n" + script);
    ::chmod(path.c_str(), 0755);
}

// Only the last extension of the file name counts. Folders named like extensions, ".MHX.bak",
// ".PS", ".S", a bare ".mhx" name and a name with no dot all count as plain images.
TEST(FirmwareFileRulesTest, KindFromTheExtensionAloneWithoutRegardToCase) {
    const std::pair<const char*, FirmwareFileKind> cases[] = {
        {"/fw/APP.MHX", FirmwareFileKind::kMhx},     {"/fw/app.mhx", FirmwareFileKind::kMhx},
        {"app.Mhx", FirmwareFileKind::kMhx},          {"/fw/APP.P.S", FirmwareFileKind::kPs},
        {"/fw/app.p.s", FirmwareFileKind::kPs},       {"/fw/APP.BIN", FirmwareFileKind::kImage},
        {"/MHX.d/app.bin", FirmwareFileKind::kImage}, {"/x.MHX/app.bin", FirmwareFileKind::kImage},
        {"/a.P.S/fw", FirmwareFileKind::kImage},      {"/fw/APP.MHX.bak", FirmwareFileKind::kImage},
        {"/fw/APP.PS", FirmwareFileKind::kImage},     {"/fw/APP.S", FirmwareFileKind::kImage},
        {"/fw/.mhx", FirmwareFileKind::kImage},       {"APPMHX", FirmwareFileKind::kImage},
    };
    for (const auto& [path, kind] : cases) EXPECT_EQ(FirmwareKindOf(path), kind) << path;
}

// The last extension is replaced by "_chk.bin", so "APP.P.S" keeps its ".P". Leading blanks are
// trimmed. An image has no expected output.
TEST(FirmwareFileRulesTest, ExpectedOutputIsTheToolsName) {
    const std::pair<const char*, const char*> cases[] = {
        {"/fw/APP.MHX", "/fw/APP_chk.bin"},
        {"/fw/APP.P.S", "/fw/APP.P_chk.bin"},
        {"/MHX.d/app.mhx", "/MHX.d/app_chk.bin"},
        {"/a.b/fw.p.s", "/a.b/fw.p_chk.bin"},
        {"  app.mhx", "app_chk.bin"},
        {"/fw/APP.BIN", ""},
    };
    for (const auto& [path, output] : cases) EXPECT_EQ(ExpectedToolOutput(path), output) << path;
}

// The file name stays one argument, whatever quotes, semicolons or blanks it holds. Blanks and
// tabs split the template. Only %s is replaced, so "%d" and a lone "%" pass through unchanged.
TEST(FirmwareFileRulesTest, ArgumentsSplitOnBlanksWithThePathAsOneArgument) {
    const std::string path = "/my files/a;touch PWNED;$(rm x) 'q\".MHX";
    EXPECT_EQ(ExpandToolArguments("%s -bff0000 -effffff -cfffbfe -x", path),
              (std::vector<std::string>{path, "-bff0000", "-effffff", "-cfffbfe", "-x"}));
    EXPECT_EQ(ExpandToolArguments("  -v\t--in=%s   -x ", "a b"),
              (std::vector<std::string>{"-v", "--in=a b", "-x"}));
    EXPECT_EQ(ExpandToolArguments("", "a"), std::vector<std::string>{});
    EXPECT_EQ(ExpandToolArguments("%d %", "a"), (std::vector<std::string>{"%d", "%"}));
}

// The program folder is searched first, then the path, and a path entry that does not exist is
// skipped. "plain" beside the program is not executable, so the copy on the path wins. A name with
// a folder is used as given, even with an empty path. An empty name finds nothing.
TEST(FirmwareFileRulesTest, ToolIsLookedUpBesideTheProgramThenOnThePath) {
    TempDir dir;
    const std::string program = dir.File("prog"), onPath = dir.File("bin");
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(onPath);
    WriteTool(program + "/tool", "exit 0\n");
    WriteTool(onPath + "/tool", "exit 0\n");
    WriteTool(onPath + "/other", "exit 0\n");
    WriteFile(program + "/plain", "not executable");
    WriteTool(onPath + "/plain", "exit 0\n");
    const std::string path = "/nonexistent:" + onPath;
    EXPECT_EQ(FindToolProgram("tool", program, path), program + "/tool");
    EXPECT_EQ(FindToolProgram("other", program, path), onPath + "/other");
    EXPECT_EQ(FindToolProgram("plain", program, path), onPath + "/plain");
    EXPECT_EQ(FindToolProgram("missing", program, path), "");
    EXPECT_EQ(FindToolProgram(onPath + "/other", program, ""), onPath + "/other");
    EXPECT_EQ(FindToolProgram(onPath + "/missing", program, path), "");
    EXPECT_EQ(FindToolProgram("", program, path), "");
}

TEST(FirmwareFileRulesTest, SettingsAndTheirDefaults) {
    // Only this one section and key override a setting. Every other read returns its default, so
    // the remaining fields below show the built-in defaults. Writes report failure.
    class Profile final : public Settings {
    public:
        int ReadInt(const std::string&, const std::string&, int d) const override { return d; }
        std::string ReadString(const std::string& s, const std::string& k,
                               const std::string& d) const override {
            if (s == "Fimrware" && k == "ShellUtilityEXE") return "mytool";
            return d;
        }
        bool WriteInt(const std::string&, const std::string&, int) override { return false; }
        bool WriteString(const std::string&, const std::string&, const std::string&) override {
            return false;
        }
    } profile;
    const FirmwareToolSettings t = FirmwareToolSettings::Read(profile);
    EXPECT_EQ(t.mhxProgram, "mytool");
    EXPECT_EQ(t.mhxArguments, "%s -bff0000 -effffff -cfffbfe -x");
    EXPECT_EQ(t.psProgram, "romtally_56F83xx");
    EXPECT_EQ(t.psArguments, "%s -b0000 -e3fff -c3fff -x");
}

// Each test gets its own folder. The search path points at a folder that is never created, so a
// tool is found only beside TRELVIN_PROGRAM_FOLDER or by an explicit path.
class FirmwarePreparationTest : public ::testing::Test {
protected:
    TempDir dir;
    FirmwarePreparation Preparation(FirmwareToolSettings settings = {}) {
        FirmwarePreparation p(std::move(settings), TRELVIN_PROGRAM_FOLDER);
        p.SetSearchPath(dir.File("nothing-here"));
        return p;
    }
};

// APP.BIN is never created: an image is handed on as it is, with no tool run and no command text.
TEST_F(FirmwarePreparationTest, AnImageIsSentAsItStands) {
    const auto r = Preparation().Prepare(dir.File("APP.BIN"));
    EXPECT_TRUE(r.Ready());
    EXPECT_EQ(r.kind, FirmwareFileKind::kImage);
    EXPECT_EQ(r.fileToSend, dir.File("APP.BIN"));
    EXPECT_EQ(r.commandText, "");
}

// No tool is put in the test folder, so this runs the romtally found beside the program folder,
// named in the command text by its bare name.
TEST_F(FirmwarePreparationTest, BothSRecordKindsRunTheRealChecksumTool) {
    WriteFile(dir.File("APP.MHX"), kMhxRecords);
    const auto mhx = Preparation().Prepare(dir.File("APP.MHX"));
    ASSERT_TRUE(mhx.Ready()) << mhx.commandText << " exit " << mhx.exitStatus;
    EXPECT_EQ(mhx.fileToSend, dir.File("APP_chk.bin"));
    EXPECT_EQ(mhx.outputPath, dir.File("APP_chk.bin"));
    EXPECT_EQ(mhx.commandText, "romtally " + dir.File("APP.MHX") + " -bff0000 -effffff -cfffbfe -x");
    // The data record, the checksum record and the termination, as raw bytes.
    const std::string image = ReadFile(mhx.fileToSend);
    // Each record becomes its type byte, its count byte and the counted bytes. S2 with count 06
    // gives 8 bytes, S8 with count 04 gives 6, and the tool's checksum record between them takes
    // 9.
    ASSERT_EQ(image.size(), 8u + 9u + 6u);
    EXPECT_EQ(image.substr(0, 8), std::string("\x02\x06\xFF\x00\x00\x12\x34\xB4", 8));
    // The termination starts at offset 17, after the 8 data bytes and the 9 checksum bytes.
    EXPECT_EQ(image.substr(17), std::string("\x08\x04\xFF\x00\x00\xFC", 6));

    // ".P.S" goes through romtally_56F83xx, the link the build installs.
    WriteFile(dir.File("app.p.s"), kPsRecords);
    const auto ps = Preparation().Prepare(dir.File("app.p.s"));
    ASSERT_TRUE(ps.Ready()) << ps.commandText << " exit " << ps.exitStatus;
    EXPECT_EQ(ps.fileToSend, dir.File("app.p_chk.bin"));
    EXPECT_EQ(ps.commandText.rfind("romtally_56F83xx ", 0), 0u);
    // The S1 record "S10500001234B4" becomes 01 05 00 00 12 34 B4, 7 bytes.
    EXPECT_EQ(ReadFile(ps.fileToSend).substr(0, 7), std::string("\x01\x05\x00\x00\x12\x34\xB4", 7));
}

// Each name holds a shell command that would create PWNED if the name ever went through a shell.
// The file must be prepared normally, and no PWNED may appear in the test folder or the current
// folder.
TEST_F(FirmwarePreparationTest, NamesThatLookLikeCommandsAreNeverRun) {
    const std::string folder = dir.File("work");
    std::filesystem::create_directories(folder);
    for (const char* name : {"a;touch PWNED;.MHX", "$(touch PWNED).MHX", "`touch PWNED`.MHX",
                             "a b 'c\" PWNED.MHX"}) {
        const std::string path = folder + "/" + name;
        WriteFile(path, kMhxRecords);
        const auto r = Preparation().Prepare(path);
        EXPECT_TRUE(r.Ready()) << name;
        EXPECT_EQ(r.fileToSend, ExpectedToolOutput(path)) << name;
        EXPECT_TRUE(std::filesystem::exists(r.fileToSend)) << name;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().filename(), "PWNED");
    EXPECT_FALSE(std::filesystem::exists("PWNED"));
}

// A tool that cannot be found leaves no output path, but the command text is still built, so the
// failure can be reported with it.
TEST_F(FirmwarePreparationTest, AMissingToolFailsToStartWithoutOutput) {
    WriteFile(dir.File("APP.MHX"), kMhxRecords);
    FirmwareToolSettings settings;
    settings.mhxProgram = "no-such-tool";
    const auto r = Preparation(settings).Prepare(dir.File("APP.MHX"));
    EXPECT_EQ(r.status, Status::kStartFailed);
    EXPECT_EQ(r.error, ENOENT);
    EXPECT_EQ(r.outputPath, "");
    EXPECT_EQ(r.commandText, "no-such-tool " + dir.File("APP.MHX") + " -bff0000 -effffff -cfffbfe -x");
}

// The script's ${1%.MHX} strips the suffix from its first argument, so each script writes
// APP_chk.bin, the expected output.
TEST_F(FirmwarePreparationTest, AFailedRunLeavesNoOutputBehind) {
    WriteFile(dir.File("APP.MHX"), kMhxRecords);
    struct Case {
        const char* script;
        Status status;
    };
    const Case cases[] = {
        // Writes half an image, then fails.
        {"printf 'half' > \"${1%.MHX}_chk.bin\"; exit 3\n", Status::kToolFailed},
        // Ends by a signal.
        {"printf 'half' > \"${1%.MHX}_chk.bin\"; kill -TERM $$\n", Status::kToolFailed},
        // Succeeds without writing anything: the stale output must not count.
        {"exit 0\n", Status::kToolFailed},
    };
    // A stale output is written before each case, and it must be gone afterwards. outputPath still
    // names it, so the caller knows which file was meant.
    for (const Case& c : cases) {
        WriteFile(dir.File("APP_chk.bin"), "stale image");
        WriteTool(dir.File("tool"), c.script);
        FirmwareToolSettings settings;
        settings.mhxProgram = dir.File("tool");
        const auto r = Preparation(settings).Prepare(dir.File("APP.MHX"));
        EXPECT_EQ(r.status, c.status) << c.script;
        EXPECT_EQ(r.outputPath, dir.File("APP_chk.bin"));
        EXPECT_EQ(r.error, ENOENT);
        EXPECT_FALSE(std::filesystem::exists(dir.File("APP_chk.bin"))) << c.script;
    }
}

// The tool ignores SIGTERM, so stopping it needs more than a polite signal. The 10 s bound shows
// that the run was not left to hang.
TEST_F(FirmwarePreparationTest, ATimedOutOrStoppedRunIsEndedAndItsOutputDeleted) {
    WriteFile(dir.File("APP.MHX"), kMhxRecords);
    // Writes part of its output, then hangs (ignoring SIGTERM).
    WriteTool(dir.File("tool"),
              "trap '' TERM\nprintf 'part' > \"${1%.MHX}_chk.bin\"\nwhile :; do sleep 1; done\n");
    FirmwareToolSettings settings;
    settings.mhxProgram = dir.File("tool");
    FirmwarePreparation p = Preparation(settings);
    p.SetTimeLimit(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    const auto r = p.Prepare(dir.File("APP.MHX"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(r.status, Status::kTimedOut);
    EXPECT_FALSE(std::filesystem::exists(dir.File("APP_chk.bin")));

    p.SetTimeLimit(std::chrono::seconds(60));
    int polls = 0;
    // The 60 s limit cannot be reached here. The stop check returns true on its 21st poll, so the
    // run ends as stopped, not timed out, and its partial output is deleted.
    p.SetStopCheck([&] { return ++polls > 20; });
    const auto stopped = p.Prepare(dir.File("APP.MHX"));
    EXPECT_EQ(stopped.status, Status::kStopped);
    EXPECT_FALSE(std::filesystem::exists(dir.File("APP_chk.bin")));
}

// The tool writes _CHK.BIN in capitals. fileToSend names the file that really exists, not the
// lower-case expected name.
TEST_F(FirmwarePreparationTest, TheOutputIsFoundWithoutRegardToCase) {
    WriteFile(dir.File("APP.MHX"), kMhxRecords);
    WriteTool(dir.File("tool"), "printf 'image' > \"${1%.MHX}_CHK.BIN\"\n");
    FirmwareToolSettings settings;
    settings.mhxProgram = dir.File("tool");
    const auto r = Preparation(settings).Prepare(dir.File("APP.MHX"));
    ASSERT_TRUE(r.Ready());
    EXPECT_EQ(r.fileToSend, dir.File("APP_CHK.BIN"));
    EXPECT_EQ(ReadFile(r.fileToSend), "image");
}

}  // namespace
}  // namespace trelvin
