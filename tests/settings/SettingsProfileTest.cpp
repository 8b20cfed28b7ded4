/*
 * Runs SettingsProfile against real files in a fresh temporary folder for each test. The checks
 * cover reading a profile written on Windows, turning text into integers, and writes that change
 * only their own lines while keeping line ends and a byte order mark. They also cover replacing
 * the file through a staged temporary file and a hook before the rename, two objects writing at
 * once, refused names and values, symbolic links and permissions, and where the default path comes
 * from. Reads are checked both through the profile and on the raw bytes, so a write that reformats
 * untouched lines fails.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/SettingsProfile.h"
#include "tests/support/TestSupport.h"

namespace trelvin {
namespace {

using test::ReadFile;
using test::TempDir;
using test::ScopedEnv;
using test::WriteFile;

// A profile as a Windows installation leaves it: CRLF line ends, names in
// mixed case, blanks around keys and values, comments, a path with
// backslashes, a template with "%s", the same key in two sections, and no
// line end after the last line.
const std::string kWindowsFile =
    "; Trelvin settings\r\n"
    "[CANSetup]\r\n"
    "Interface=0\r\n"
    "  baudrate = 16  \r\n"
    "NODEID=7F\r\n"
    "; UpdateTimerPeriod=250\r\n"
    "\r\n"
    "[firmware]\r\n"
    "LastFile=C:\\Sensors\\fw 2\\731417.MHX\r\n"
    "ShellUtilityArgs=%s -bff0000 -effffff -cfffbfe -x\r\n"
    "Quoted=\"a b\"\r\n"
    "Empty=\r\n"
    "\r\n"
    "[GRAPHSETUP]\r\n"
    "lastfile=graph.csv\r\n"
    "YMax=12.5";

// Each test gets its own TempDir, so Path() names a file that does not exist until a test writes
// it.
class SettingsProfileTest : public ::testing::Test {
protected:
    std::string Path() const { return dir_.File("Trelvin.ini"); }
    // Names of the files in the folder, to find temporary files left behind.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
            names.push_back(e.path().filename().string());
        return names;
    }

    TempDir dir_;
};

// The lookups in the table use other letter cases than the file, so section and key names must
// match without regard to case while values keep theirs.
TEST_F(SettingsProfileTest, ReadsAFileAsWindowsWritesIt) {
    WriteFile(Path(), kWindowsFile);
    SettingsProfile profile(Path());

    struct StringCase {
        const char* section;
        const char* key;
        const char* value;
    };
    const StringCase strings[] = {
        {"CANSetup", "Interface", "0"},
        {"cansetup", "BaudRate", "16"},  // blanks around key and value are not part of them
        {"CANSETUP", "NodeID", "7F"},
        {"Firmware", "LastFile", "C:\\Sensors\\fw 2\\731417.MHX"},
        {"Firmware", "ShellUtilityArgs", "%s -bff0000 -effffff -cfffbfe -x"},
        {"Firmware", "Quoted", "\"a b\""},  // quotes stay
        {"Firmware", "Empty", ""},          // present but empty: not the default
        {"GraphSetup", "LastFile", "graph.csv"},
        {"GraphSetup", "YMax", "12.5"},                // last line without a line end
        {"CANSetup", "UpdateTimerPeriod", "default"},  // only in a comment
        {"CANSetup", "; UpdateTimerPeriod", "default"},
        {"Firmware", "YMax", "default"},  // a key of another section
        {"Y63Protocol", "DataCycleTimeout", "default"},
    };
    for (const StringCase& c : strings)
        EXPECT_EQ(profile.ReadString(c.section, c.key, "default"), c.value)
            << c.section << "/" << c.key;

    // "7F" gives 7 because digits are read only up to the first non-digit, and "Empty=" gives the
    // default 2500 because an empty value has no digit to read.
    EXPECT_EQ(profile.ReadInt("CANSetup", "Interface", 1), 0);
    EXPECT_EQ(profile.ReadInt("CANSetup", "BaudRate", 8), 16);
    EXPECT_EQ(profile.ReadInt("CANSetup", "NodeID", 0), 7);  // leading decimal digits only
    EXPECT_EQ(profile.ReadInt("CANSetup", "UpdateTimerPeriod", 100), 100);
    EXPECT_EQ(profile.ReadInt("Firmware", "Empty", 2500), 2500);
}

// "0x10" gives 0 because reading stops at the 'x', "- 5" falls back because the sign must touch a
// digit, and "2147483648" is one past INT_MAX, so it gives the default instead of wrapping round.
TEST_F(SettingsProfileTest, IntegersFromTheirLeadingDecimalDigits) {
    const std::pair<const char*, int> cases[] = {
        {"25", 25},
        {"  25ms ", 25},
        {"-7", -7},
        {"+3", 3},
        {"0x10", 0},
        {"007", 7},
        {"1 000", 1},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        // unreadable: the default
        {"", 42},
        {"abc", 42},
        {"-", 42},
        {"- 5", 42},
        {"x25", 42},
        {"2147483648", 42},
        {"99999999999999999999", 42},
    };
    // A single profile object reads the file after it has been rewritten for every case, so each
    // read must go back to the disk and not reuse what an earlier read saw.
    SettingsProfile profile(Path());
    for (const auto& [text, expected] : cases) {
        WriteFile(Path(), std::string("[S]\nValue=") + text + "\n");
        EXPECT_EQ(profile.ReadInt("S", "Value", 42), expected) << '"' << text << '"';
    }
}

// No file exists here, so every read must return its default and leave the folder empty.
TEST_F(SettingsProfileTest, MissingFileGivesDefaultsAndReadsCreateNothing) {
    SettingsProfile profile(Path());
    EXPECT_EQ(profile.ReadInt("CANSetup", "Interface", 1), 1);
    EXPECT_EQ(profile.ReadString("GraphSetup", "YMax", "0.0"), "0.0");
    EXPECT_TRUE(FolderEntries().empty());
}

// Both the file and the two missing parent folders are created, and with no existing line to copy
// the new lines end in "\n".
TEST_F(SettingsProfileTest, FirstWriteCreatesTheFile) {
    SettingsProfile profile(dir_.File("sub/folder/Trelvin.ini"));
    ASSERT_TRUE(profile.WriteInt("CANSetup", "Protocol", 3));
    ASSERT_TRUE(profile.WriteString("CANSetup", "Name", "x"));
    EXPECT_EQ(ReadFile(profile.Path()), "[CANSetup]\nProtocol=3\nName=x\n");
    EXPECT_EQ(profile.ReadInt("cansetup", "protocol", 0), 3);
}

// Each case expects the original bytes with one span swapped, so every other line, comment and
// CRLF must come through untouched. For example, "  baudrate = 16  " becomes "  baudrate=8", which
// keeps the leading blanks and the key's own spelling. A key added to a section goes after its
// last key and before the comment line that follows.
TEST_F(SettingsProfileTest, WritesChangeOnlyTheirOwnLines) {
    struct WriteCase {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
        std::string from, to;  // the bytes replaced in kWindowsFile
    };
    const WriteCase cases[] = {
        {"existing key, other case, blanks around it", "CANSETUP", "BaudRate", "8",
         "  baudrate = 16  \r\n", "  baudrate=8\r\n"},
        {"empty value", "Firmware", "EMPTY", "C:\\new path\\%s.bin", "Empty=\r\n",
         "Empty=C:\\new path\\%s.bin\r\n"},
        {"last line without a line end", "GraphSetup", "YMax", "", "YMax=12.5", "YMax="},
        {"new key after the section's last key", "CANSetup", "UpdateTimerPeriod", "100",
         "NODEID=7F\r\n", "NODEID=7F\r\nUpdateTimerPeriod=100\r\n"},
        {"new key in the last section", "GraphSetup", "AutoScaleY", "1", "YMax=12.5",
         "YMax=12.5\r\nAutoScaleY=1\r\n"},
        {"new section at the end", "Y63Protocol", "DataCycleTimeout", "500", "YMax=12.5",
         "YMax=12.5\r\n\r\n[Y63Protocol]\r\nDataCycleTimeout=500\r\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is rewritten before every case so the changes do not build up from one case to
        // the next.
        WriteFile(Path(), kWindowsFile);
        SettingsProfile profile(Path());
        ASSERT_TRUE(profile.WriteString(c.section, c.key, c.value));
        std::string expected = kWindowsFile;
        // Each "from" span occurs only once in kWindowsFile, so the first match is the one the
        // write should change.
        const size_t at = expected.find(c.from);
        ASSERT_NE(at, std::string::npos);
        expected.replace(at, c.from.size(), c.to);
        EXPECT_EQ(ReadFile(Path()), expected);
        EXPECT_EQ(profile.ReadString(c.section, c.key, "default"), c.value);
    }
}

// The file's own "\n" line ends are copied. A new section is set off by a blank line, as in the
// CRLF case.
TEST_F(SettingsProfileTest, UnixLineEndsStayUnix) {
    WriteFile(Path(), "[A]\nx=1\n\n[B]\ny=2\n");
    SettingsProfile profile(Path());
    ASSERT_TRUE(profile.WriteInt("a", "Z", -5));
    ASSERT_TRUE(profile.WriteInt("C", "w", 7));
    // The blank line that already follows x=1 stays after the new Z line.
    EXPECT_EQ(ReadFile(Path()), "[A]\nx=1\nZ=-5\n\n[B]\ny=2\n\n[C]\nw=7\n");
    EXPECT_EQ(profile.ReadInt("A", "z", 0), -5);
}

// The mark is skipped when reading, so "[CANSetup]" is still found, and it is written back in
// front of the file.
TEST_F(SettingsProfileTest, AByteOrderMarkIsPassedOverAndKept) {
    const std::string bom = "\xEF\xBB\xBF";
    WriteFile(Path(), bom + "[CANSetup]\r\nInterface=2\r\n");
    SettingsProfile profile(Path());
    EXPECT_EQ(profile.ReadInt("CANSetup", "Interface", 1), 2);
    ASSERT_TRUE(profile.WriteInt("CANSetup", "Interface", 0));
    EXPECT_EQ(ReadFile(Path()), bom + "[CANSetup]\r\nInterface=0\r\n");

    // A file holding only the mark has no line end to copy, so the new lines use "\n".
    WriteFile(Path(), bom);  // nothing but the mark
    ASSERT_TRUE(profile.WriteInt("CANSetup", "Interface", 0));
    EXPECT_EQ(ReadFile(Path()), bom + "[CANSetup]\nInterface=0\n");
}

// The second "k" and the repeated section [a] are not touched. The write to "K" changes the first
// match, "k=1", and keeps its spelling "k".
TEST_F(SettingsProfileTest, TheFirstOfTwoEqualKeysCounts) {
    WriteFile(Path(), "[A]\nk=1\nK=2\n[a]\nk=3\nq=4\n");
    SettingsProfile profile(Path());
    EXPECT_EQ(profile.ReadInt("A", "k", 0), 1);
    EXPECT_EQ(profile.ReadInt("A", "q", 0), 4);  // a section repeated is searched as well
    ASSERT_TRUE(profile.WriteInt("A", "K", 9));
    ASSERT_TRUE(profile.WriteInt("A", "new", 5));  // new keys go to the first section of the name
    EXPECT_EQ(ReadFile(Path()), "[A]\nk=9\nK=2\nnew=5\n[a]\nk=3\nq=4\n");
}

// A hook that returns false stops the write after the new contents are staged in full but before
// the rename. The temporary file sits in the profile's own folder, because a rename is only atomic
// within a single file system.
TEST_F(SettingsProfileTest, FailureBeforeTheRenameLeavesTheOldFileWhole) {
    WriteFile(Path(), kWindowsFile);
    SettingsProfile profile(Path());
    std::string staged;
    profile.SetBeforeRenameHook([&](const std::string& tempPath) {
        EXPECT_EQ(std::filesystem::path(tempPath).parent_path(),
                  std::filesystem::path(dir_.Path()));
        staged = ReadFile(tempPath);
        return false;
    });
    EXPECT_FALSE(profile.WriteInt("CANSetup", "Interface", 2));

    // The new contents were complete on the disk, but the profile was not replaced.
    EXPECT_NE(staged.find("Interface=2\r\n"), std::string::npos);
    EXPECT_EQ(ReadFile(Path()), kWindowsFile);
    // The staged file is gone after the failure, so nothing is left beside the profile.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Trelvin.ini"});
    EXPECT_EQ(profile.ReadInt("CANSetup", "Interface", 1), 0);

    // A null hook clears the hook, and writes go through again.
    profile.SetBeforeRenameHook(nullptr);
    EXPECT_TRUE(profile.WriteInt("CANSetup", "Interface", 2));
    EXPECT_EQ(profile.ReadInt("CANSetup", "Interface", 1), 2);
}

// The window and a dialog may each hold a profile object on the same file;
// writes of different keys from two threads must not lose each other.
TEST_F(SettingsProfileTest, TwoObjectsWritingAtOnceLoseNoKey) {
    // Each thread builds its own SettingsProfile on the same path, so keeping both sets of 25 keys
    // depends on coordination through the file, not on state shared inside one object.
    constexpr int kKeys = 25;
    auto writeKeys = [&](const char* prefix) {
        SettingsProfile profile(Path());
        for (int i = 0; i < kKeys; ++i)
            EXPECT_TRUE(profile.WriteInt("CANSetup", prefix + std::to_string(i), i));
    };
    std::thread other(writeKeys, "A");
    writeKeys("B");
    other.join();
    SettingsProfile profile(Path());
    for (int i = 0; i < kKeys; ++i) {
        EXPECT_EQ(profile.ReadInt("CANSetup", "A" + std::to_string(i), -1), i);
        EXPECT_EQ(profile.ReadInt("CANSetup", "B" + std::to_string(i), -1), i);
    }
}

// One path is a folder and the other passes through a plain file. Writes must fail, and reads give
// defaults, without changing either entry.
TEST_F(SettingsProfileTest, UnwritableLocationsFailWithoutHarm) {
    WriteFile(dir_.File("plain-file"), "x");
    std::filesystem::create_directory(dir_.File("a-folder"));
    // A folder in place of the file, and a path through a plain file.
    for (const std::string& path : {dir_.File("a-folder"), dir_.File("plain-file/Trelvin.ini")}) {
        SCOPED_TRACE(path);
        SettingsProfile profile(path);
        EXPECT_FALSE(profile.WriteInt("CANSetup", "Interface", 2));
        EXPECT_FALSE(profile.WriteString("Firmware", "LastFile", "x"));
        EXPECT_EQ(profile.ReadInt("CANSetup", "Interface", 1), 1);
    }
    EXPECT_EQ(ReadFile(dir_.File("plain-file")), "x");
    EXPECT_TRUE(std::filesystem::is_empty(dir_.File("a-folder")));
}

// Each entry would either add lines of its own or be read back under another name or value. Cases
// include a line break or NUL in a value, a ']' in a section name, blanks at an edge, '=' in a
// key, or a key starting with ';' or '['. The file must stay byte for byte the same after all of
// them.
TEST_F(SettingsProfileTest, NamesAndValuesThatWouldBreakTheFileAreRefused) {
    WriteFile(Path(), kWindowsFile);
    SettingsProfile profile(Path());
    struct Bad {
        const char* section;
        const char* key;
        std::string value;
    };
    const Bad cases[] = {
        // A file name with a line feed would plant a section of its own.
        {"Firmware", "LastFile", "/tmp/a\n[CANSetup]\nInterface=7"},
        {"Firmware", "LastFile", "a\rb"},
        {"Firmware", "LastFile", std::string("a\0b", 3)},
        {"Fire]ware", "LastFile", "x"},
        {"", "LastFile", "x"},
        {" Firmware", "LastFile", "x"},
        {"Firmware", "Last=File", "x"},
        {"Firmware", "", "x"},
        {"Firmware", "LastFile ", "x"},
        {"Firmware", ";LastFile", "x"},
        {"Firmware", "[LastFile", "x"},
    };
    for (const Bad& c : cases)
        EXPECT_FALSE(profile.WriteString(c.section, c.key, c.value)) << c.key;
    EXPECT_EQ(ReadFile(Path()), kWindowsFile);
}

// The write must go through the link to real.ini, leave the link in place, and keep the 0640 mode
// on the target.
TEST_F(SettingsProfileTest, KeepsPermissionsAndFollowsASymbolicLink) {
    const std::string real = dir_.File("real.ini");
    WriteFile(real, "[A]\nx=1\n");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(::symlink(real.c_str(), Path().c_str()), 0);

    SettingsProfile profile(Path());
    ASSERT_TRUE(profile.WriteInt("A", "x", 2));
    EXPECT_TRUE(std::filesystem::is_symlink(Path()));
    EXPECT_EQ(ReadFile(real), "[A]\nx=2\n");
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}


// A non-empty TRELVIN_INI wins. An empty or unset one falls back to XDG_CONFIG_HOME when that is
// absolute, and otherwise to $HOME/.config.
TEST(SettingsProfilePath, ChosenFromTheEnvironment) {
    struct PathCase {
        const char* ini;
        const char* xdg;
        const char* expected;
    };
    const PathCase cases[] = {
        {"/data/my.ini", "/cfg", "/data/my.ini"},
        {"", "/cfg", "/cfg/Trelvin.ini"},
        {nullptr, "/cfg", "/cfg/Trelvin.ini"},
        {nullptr, "relative", "/home/op/.config/Trelvin.ini"},  // not absolute: ignored
        {nullptr, nullptr, "/home/op/.config/Trelvin.ini"},
    };
    // HOME is fixed so that the last fallback path is the same on every machine.
    ScopedEnv home("HOME", "/home/op");
    for (const PathCase& c : cases) {
        ScopedEnv ini("TRELVIN_INI", c.ini);
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(SettingsProfile::DefaultPath(), c.expected);
        // A default-constructed profile must choose the same path as DefaultPath().
        EXPECT_EQ(SettingsProfile().Path(), c.expected);
    }
}

}  // namespace
}  // namespace trelvin
