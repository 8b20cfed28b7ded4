// The profile shared by several processes and exposed to careless users:
// concurrent writers in separate processes, a read-only profile, links,
// leftovers of a crash and names that are no regular files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/SettingsProfile.h"
#include "tests/support/TestSupport.h"

namespace trelvin {
namespace {

using test::ReadFile;
// Several tests compare this against a set holding only the expected names, so any temporary file
// left beside the profile makes the check fail.
const auto& Names = test::FileNames;
using test::TempDir;
using test::WriteFile;


// Error messages are checked for a path or a phrase inside them, not for their exact wording.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The desktop program and trelvin-cli write the same profile: their writes
// must not lose each other's keys.
TEST(SettingsProfileProcesses, WritersInSeparateProcessesLoseNoKey) {
    TempDir dir;
    const std::string path = dir.File("Trelvin.ini");
    WriteFile(path, "[CANSetup]\nInterface=0\n");
    constexpr int kProcesses = 4;
    constexpr int kKeys = 30;
    // The pipe works as a start gate. A child's read returns end-of-file only when every write end
    // is closed: each child closes its own copy, and the parent closes its copy after forking all
    // four. The writers therefore start close together and compete for the file.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // Each child uses its own SettingsProfile in its own process, so only locking that works
        // between processes can keep keys from being lost.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            char c;
            // A child exits with 2 if the gate read returns anything but end-of-file, with 1 if a
            // write fails, and with 0 otherwise.
            if (::read(go[0], &c, 1) != 0) ::_exit(2);  // all start when the pipe closes
            SettingsProfile profile(path);
            for (int i = 0; i < kKeys; ++i)
                if (!profile.WriteInt("CANSetup", "P" + std::to_string(p) + "K" + std::to_string(i), i)) ::_exit(1);
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (const pid_t pid : children) {
        int status = 0;
        // Only exit status 0 passes, so a child that fails its gate read or a write shows up here.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // All 4 × 30 = 120 keys must read back as their index; a missing key gives the default -1 and
    // adds one to missing.
    SettingsProfile profile(path);
    int missing = 0;
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 0; i < kKeys; ++i)
            missing += profile.ReadInt("CANSetup", "P" + std::to_string(p) + "K" + std::to_string(i), -1) != i;
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(profile.ReadInt("CANSetup", "Interface", -1), 0);
    // No temporary file from any child may be left in the folder.
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"Trelvin.ini"});
}

TEST(SettingsProfileHostile, AReadOnlyProfileIsLeftAsItIsAndSaysSo) {
    TempDir dir;
    const std::string path = dir.File("Trelvin.ini");
    WriteFile(path, "[CANSetup]\nInterface=1\n");
    // The folder stays writable, so a write could still swap in a new file by renaming. The checks
    // below show the file keeps both its contents and its 0444 mode.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    SettingsProfile profile(path);
    EXPECT_FALSE(profile.WriteInt("CANSetup", "Interface", 2));
    EXPECT_TRUE(Contains(profile.LastError(), path)) << profile.LastError();
    EXPECT_TRUE(Contains(profile.LastError(), "read-only")) << profile.LastError();
    EXPECT_EQ(ReadFile(path), "[CANSetup]\nInterface=1\n");
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    // The mode is taken with lstat and masked to its permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(profile.ReadInt("CANSetup", "Interface", 0), 1);
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"Trelvin.ini"});

    // Writable again: writes go through and the error is gone.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // Once the file can be written, the same object succeeds and LastError is cleared.
    EXPECT_TRUE(profile.WriteInt("CANSetup", "Interface", 2));
    EXPECT_EQ(profile.LastError(), "");
}

// The link's target is relative, so it resolves inside dir's shared folder. The write must create
// team.ini there and leave Trelvin.ini as a link.
TEST(SettingsProfileHostile, ALinkWhoseTargetIsYetToBeMadeIsWrittenThrough) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("shared"));
    ASSERT_EQ(::symlink("shared/team.ini", dir.File("Trelvin.ini").c_str()), 0);
    SettingsProfile profile(dir.File("Trelvin.ini"));
    ASSERT_TRUE(profile.WriteInt("CANSetup", "Interface", 2)) << profile.LastError();
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("Trelvin.ini")));
    EXPECT_EQ(ReadFile(dir.File("shared/team.ini")), "[CANSetup]\nInterface=2\n");
    EXPECT_EQ(profile.ReadInt("CANSetup", "Interface", 0), 2);
}

TEST(SettingsProfileHostile, TemporaryFilesLeftByACrashAreRemoved) {
    TempDir dir;
    const std::string path = dir.File("Trelvin.ini");
    WriteFile(path, "[A]\nx=1\n");
    // The child exits at once and is reaped, so its pid names a process that no longer runs.
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    // The temporary files follow the name pattern ".<profile>.tmp-<pid>-<n>". The file naming the
    // dead pid must be removed by the next write.
    const std::string stale = ".Trelvin.ini.tmp-" + std::to_string(dead) + "-0";
    // The parent of the test process is alive, so the file naming it must survive the write.
    const std::string live = ".Trelvin.ini.tmp-" + std::to_string(::getppid()) + "-0";  // a live writer's
    WriteFile(dir.File(stale), "[A]\nx=");
    WriteFile(dir.File(live), "[A]\nx=");
    SettingsProfile profile(path);
    ASSERT_TRUE(profile.WriteInt("A", "x", 2));
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"Trelvin.ini", live}));
}

TEST(SettingsProfileHostile, NamesThatAreNoRegularFilesNeitherBlockNorGetReplaced) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("fifo.ini").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.File("folder.ini"));
    WriteFile(dir.File("huge.ini"), "[A]\nx=1\n" + std::string(5 << 20, ';'));
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir.File("fifo.ini"), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {"/dev/urandom", "not a regular file"},
        {dir.File("folder.ini"), std::strerror(EISDIR)},
        {dir.File("huge.ini"), "too large"},
    };
    // Each name must read as the default 7 and refuse writes, with LastError giving the path and
    // the reason. Reading from the FIFO or the device files must return and not hang.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SettingsProfile profile(c.path);
        EXPECT_EQ(profile.ReadInt("A", "x", 7), 7);
        EXPECT_TRUE(Contains(profile.LastError(), c.reason)) << profile.LastError();
        EXPECT_TRUE(Contains(profile.LastError(), c.path)) << profile.LastError();
        EXPECT_FALSE(profile.WriteInt("A", "x", 2));
        EXPECT_TRUE(Contains(profile.LastError(), c.reason)) << profile.LastError();
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir.File("fifo.ini")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("folder.ini")));
    EXPECT_EQ(std::filesystem::file_size(dir.File("huge.ini")), 8u + (5u << 20));
    // No temporary file is left, and none of the three entries has been replaced.
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"fifo.ini", "folder.ini", "huge.ini"}));
}

}  // namespace
}  // namespace trelvin
