/*
 * Tests AtomicFile and WriteFileAtomically: writing new files, replacing existing ones while
 * keeping their permission bits, following link chains, refusing loops and targets that are not
 * regular files, leaving the target untouched on failure or without a commit, creating missing
 * folders on request, reporting permission errors and removing stale temporary files. Each test
 * works in its own TempDir and compares the folder's full set of names, so a temporary file left
 * behind fails the test.
 */
#include "common/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/TestSupport.h"

namespace trelvin {
namespace {

using test::ReadFile;
const auto& Names = test::FileNames;
using test::TempDir;
using test::WriteFile;


// lstat reports a link's own mode, not its target's, which lets the tests check that links stay
// links.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

// A process id that belonged to a process that has ended.
pid_t DeadPid() {
    // The child exits at once and is reaped here, so the returned id belongs to an ended process.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(AtomicFile, WritesANewFileWithNothingElseLeftInTheFolder) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(dir.File("out.csv"), "a,b\n1,2\n", &error)) << error;
    EXPECT_EQ(ReadFile(dir.File("out.csv")), "a,b\n1,2\n");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"out.csv"});
    // The umask can only be read by setting it, so it is restored right after; with umask 022 the
    // expected mode is 0644.
    const mode_t umask = ::umask(0);
    ::umask(umask);
    EXPECT_EQ(ModeOf(dir.File("out.csv")) & 0777, 0666u & ~umask);
}

TEST(AtomicFile, ReplacesAnExistingFileAndKeepsItsPermissionBits) {
    TempDir dir;
    // The old contents are longer than the new ones, so any leftover trailing bytes would show in
    // the read below.
    WriteFile(dir.File("report.txt"), "old contents that are longer than the new ones");
    ASSERT_EQ(::chmod(dir.File("report.txt").c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomically(dir.File("report.txt"), "new"));
    EXPECT_EQ(ReadFile(dir.File("report.txt")), "new");
    // The mask 07777 includes the setuid, setgid and sticky bits, so none of them may appear
    // either.
    EXPECT_EQ(ModeOf(dir.File("report.txt")) & 07777, 0640u);
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"report.txt"});
}

TEST(AtomicFile, WritesThroughSymbolicLinks) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("real"));
    WriteFile(dir.File("real/data.csv"), "old");
    // link -> chain -> real/data.csv, the second link relative to its folder.
    ASSERT_EQ(::symlink("real/data.csv", dir.File("chain").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("chain").c_str(), dir.File("link").c_str()), 0);

    AtomicFile file(dir.File("link"));
    ASSERT_TRUE(file.Open()) << file.Error();
    // Target gives the end of the whole chain, not the path passed in.
    EXPECT_EQ(file.Target(), dir.Path() + "/real/data.csv");
    ASSERT_TRUE(file.Write("new"));
    ASSERT_TRUE(file.Commit()) << file.Error();
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("link"))));
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("chain"))));
    EXPECT_EQ(ReadFile(dir.File("real/data.csv")), "new");
    // Only the target is left in the folder where the file was replaced.
    EXPECT_EQ(Names(dir.File("real")), std::set<std::string>{"data.csv"});

    // A dangling link gets its target created.
    ASSERT_EQ(::symlink("later.txt", dir.File("dangling").c_str()), 0);
    // The target a dangling link names, relative to the link's folder, is created, and the link
    // itself stays.
    ASSERT_TRUE(WriteFileAtomically(dir.File("dangling"), "made"));
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("dangling"))));
    EXPECT_EQ(ReadFile(dir.File("later.txt")), "made");
}

TEST(AtomicFile, RefusesALoopOfLinks) {
    TempDir dir;
    ASSERT_EQ(::symlink("b", dir.File("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", dir.File("b").c_str()), 0);
    AtomicFile file(dir.File("a"));
    EXPECT_FALSE(file.Open());
    EXPECT_EQ(file.ErrorNumber(), ELOOP);
    EXPECT_NE(file.Error().find(std::strerror(ELOOP)), std::string::npos) << file.Error();
}

TEST(AtomicFile, RefusesTargetsThatAreNoRegularFiles) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("folder"));
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(dir.File("fifo").c_str(), dir.File("link-to-fifo").c_str()), 0);
    // Each case gives the path passed in, the expected errno, a text the message must hold and the
    // path it must name; for link-to-fifo the message names the fifo the link resolves to.
    struct Case {
        std::string path;
        int error;
        std::string text;
        std::string named;  // the file the message names
    } cases[] = {
        {dir.File("folder"), EISDIR, std::strerror(EISDIR), dir.File("folder")},
        {dir.File("fifo"), EINVAL, "not a regular file", dir.File("fifo")},
        {dir.File("link-to-fifo"), EINVAL, "not a regular file", dir.File("fifo")},
        {"/dev/null", EINVAL, "not a regular file", "/dev/null"},
    };
    for (const Case& c : cases) {
        AtomicFile file(c.path);
        EXPECT_FALSE(file.Open()) << c.path;
        EXPECT_EQ(file.ErrorNumber(), c.error) << c.path;
        EXPECT_NE(file.Error().find(c.text), std::string::npos) << file.Error();
        EXPECT_NE(file.Error().find(c.named), std::string::npos) << file.Error();
    }
    // A refused open creates nothing and removes nothing, and the fifo stays a fifo.
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"fifo", "folder", "link-to-fifo"}));
    EXPECT_TRUE(S_ISFIFO(ModeOf(dir.File("fifo"))));
}

TEST(AtomicFile, AFailureLeavesTheTargetAndNoTemporaryFile) {
    TempDir dir;
    WriteFile(dir.File("keep.txt"), "original");
    {
        AtomicFile file(dir.File("keep.txt"));
        std::string seen;
        // The hook sees the temporary file holding the complete new contents before the rename;
        // returning false makes Commit fail.
        file.SetBeforeRename([&](const std::string& temp) {
            seen = ReadFile(temp);
            return false;
        });
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("replacement"));
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(seen, "replacement");
        EXPECT_FALSE(file.Error().empty());
    }
    {
        // Dropped without a commit.
        AtomicFile file(dir.File("keep.txt"));
        // This AtomicFile is destroyed without Commit, which the checks below expect to leave the
        // original contents and no temporary file.
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("half"));
    }
    EXPECT_EQ(ReadFile(dir.File("keep.txt")), "original");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"keep.txt"});
}

TEST(AtomicFile, MissingFolderIsReportedOrCreatedOnRequest) {
    TempDir dir;
    std::string error;
    // The message must name the missing folder no/such together with the ENOENT text.
    EXPECT_FALSE(WriteFileAtomically(dir.File("no/such/out.csv"), "x", &error));
    EXPECT_NE(error.find(dir.File("no/such")), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(ENOENT)), std::string::npos) << error;

    AtomicFile file(dir.File("made/here/out.csv"));
    file.SetCreateFolders(true);
    ASSERT_TRUE(file.Open() && file.Write("x") && file.Commit()) << file.Error();
    EXPECT_EQ(ReadFile(dir.File("made/here/out.csv")), "x");
    // Folders created on request get mode 0700 here.
    EXPECT_EQ(ModeOf(dir.File("made")) & 0777, 0700u);
}

TEST(AtomicFile, UnwritableFolderGivesTheSystemsReason) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("locked"));
    // Mode 0500 allows reading and entering the folder but not writing into it.
    ASSERT_EQ(::chmod(dir.File("locked").c_str(), 0500), 0);
    // The superuser writes anywhere; the check runs as another user then.
    const pid_t child = ::fork();
    if (child == 0) {
        // Run as root, the child opens the TempDir to 0755 so another user can enter it, then
        // switches to uid 65534; exit code 3 means that setup failed, and _exit skips the test
        // framework's teardown in the child.
        if (::geteuid() == 0 && (::chmod(dir.Path().c_str(), 0755) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        AtomicFile file(dir.File("locked/out.txt"));
        const bool refused = !file.Open() && file.ErrorNumber() == EACCES &&
                             file.Error().find(std::strerror(EACCES)) != std::string::npos &&
                             file.Error().find(dir.File("locked")) != std::string::npos;
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The refused write left nothing in the locked folder.
    EXPECT_TRUE(Names(dir.File("locked")).empty());
}

TEST(AtomicFile, StaleTemporaryFilesOfEndedWritersAreRemoved) {
    TempDir dir;
    WriteFile(dir.File("Trelvin.ini"), "[a]\n");
    // Temporary files are named ".<target>.tmp-<pid>-<n>"; the cases differ in pid, age, pattern,
    // target name and file type.
    const std::string dead = std::to_string(DeadPid());
    const std::string alive = std::to_string(::getpid());
    WriteFile(dir.File(".Trelvin.ini.tmp-" + dead + "-0"), "torn");       // crashed writer
    WriteFile(dir.File(".Trelvin.ini.tmp-" + alive + "-7"), "in flight");  // a live writer
    WriteFile(dir.File(".Trelvin.ini.tmp-" + alive + "-8"), "forgotten");  // live pid, but old
    const std::string old = dir.File(".Trelvin.ini.tmp-" + alive + "-8");
    // A far-past modification time makes this file count as old although its pid is alive.
    struct utimbuf times {1000000, 1000000};
    ASSERT_EQ(::utime(old.c_str(), &times), 0);
    WriteFile(dir.File(".Trelvin.ini.tmp-notapid"), "other");             // not our pattern
    WriteFile(dir.File(".Other.ini.tmp-" + dead + "-0"), "other file's");  // another target
    WriteFile(dir.File("victim"), "precious");
    ASSERT_EQ(::symlink("victim", dir.File(".Trelvin.ini.tmp-" + dead + "-1").c_str()), 0);  // no regular file

    // Exactly two are removed, the dead writer's file and the old one; the live recent file, the
    // non-matching name, the other target's file and the link (not a regular file) stay, and the
    // link's target is untouched.
    EXPECT_EQ(AtomicFile::RemoveStaleTemporaries(dir.File("Trelvin.ini")), 2);
    EXPECT_EQ(Names(dir.Path()),
              (std::set<std::string>{"Trelvin.ini", ".Trelvin.ini.tmp-" + alive + "-7", ".Trelvin.ini.tmp-notapid",
                                     ".Other.ini.tmp-" + dead + "-0", "victim",
                                     ".Trelvin.ini.tmp-" + dead + "-1"}));
    EXPECT_EQ(ReadFile(dir.File("victim")), "precious");
}

}  // namespace
}  // namespace trelvin
