// romtally against careless or hostile file names and events: an output name
// that is the input or a link elsewhere, names that are no regular files,
// signals in the middle of a run and an input cut short while it is read.
// Nothing but a finished output may ever stand under the output name.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/romtally/RunTool.h"
#include "tests/support/TestSupport.h"

namespace trelvin::test {
namespace {

const std::string kFw = "S10500001234B4\nS9030000FC\n";
const std::string kFwOutput = "S10500001234B4\r\nS307000000FEEDCB42\r\nS9030000FC\r\n";

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

class RomtallyHostile : public ::testing::Test {
protected:
    ToolRun Run(const std::vector<std::string>& args) { return RunTool(RomtallyPath(), args, dir.Path()); }
    TempDir dir;
};

TEST_F(RomtallyHostile, AnOutputNameThatIsTheInputIsRefused) {
    // The output name of fw.s19 is fw_chk.s19: made the input through a
    // symbolic link, then through a second hard link.
    for (const bool hardLink : {false, true}) {
        SCOPED_TRACE(hardLink ? "hard link" : "symbolic link");
        WriteFile(dir.File("fw.s19"), kFw);
        std::filesystem::remove(dir.File("fw_chk.s19"));
        if (hardLink)
            ASSERT_EQ(::link(dir.File("fw.s19").c_str(), dir.File("fw_chk.s19").c_str()), 0);
        else
            ASSERT_EQ(::symlink("fw.s19", dir.File("fw_chk.s19").c_str()), 0);
        const ToolRun run = Run({"fw.s19", "-b0", "-eFF"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "Unable to open checksum file: 'fw_chk.s19'\n'fw_chk.s19': it is the S-record file itself\n");
        EXPECT_EQ(ReadFile(dir.File("fw.s19")), kFw) << "the input must survive";
        EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"fw.s19", "fw_chk.s19"}));
    }
}

TEST_F(RomtallyHostile, AnOutputNameThatLinksElsewhereIsReplacedAndTheOtherFileKept) {
    WriteFile(dir.File("fw.s19"), kFw);
    WriteFile(dir.File("precious.bin"), "someone else's file");
    ASSERT_EQ(::symlink("precious.bin", dir.File("fw_chk.s19").c_str()), 0);
    const ToolRun run = Run({"fw.s19", "-b0", "-eFF"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir.File("precious.bin")), "someone else's file");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.File("fw_chk.s19")));
    EXPECT_EQ(ReadFile(dir.File("fw_chk.s19")), kFwOutput);
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"fw.s19", "fw_chk.s19", "precious.bin"}));
}

TEST_F(RomtallyHostile, AnExistingOutputKeepsItsModeAndAFailedRunLeavesItAlone) {
    WriteFile(dir.File("fw.s19"), kFw);
    WriteFile(dir.File("fw_chk.s19"), "old finished output");
    ASSERT_EQ(::chmod(dir.File("fw_chk.s19").c_str(), 0640), 0);
    ToolRun run = Run({"fw.s19", "-b0", "-eFF"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir.File("fw_chk.s19")), kFwOutput);
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("fw_chk.s19").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A run that fails half-way (line 3 is no record) leaves no half file.
    WriteFile(dir.File("fw.s19"), "S10500001234B4\nS10500101234A4\nXYZ\nS9030000FC\n");
    run = Run({"fw.s19", "-b0", "-eFF"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ReadFile(dir.File("fw_chk.s19")), kFwOutput);
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"fw.s19", "fw_chk.s19"}));
}

TEST_F(RomtallyHostile, NamesThatAreNoRegularFilesAreRefusedWithoutBlocking) {
    ASSERT_EQ(::mkfifo(dir.File("pipe.s19").c_str(), 0600), 0);
    WriteFile(dir.File("fw.s19"), kFw);
    ASSERT_EQ(::mkfifo(dir.File("fw_chk.s19").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.File("folder.s19"));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        // Each of these blocked or read without end before.
        {{"pipe.s19", "-b0", "-eFF"}, "S-Record File missing: 'pipe.s19'\n'pipe.s19': not a regular file\n"},
        {{"/dev/zero", "-b0", "-eFF"}, "S-Record File missing: '/dev/zero'\n'/dev/zero': not a regular file\n"},
        {{"/dev/urandom", "-b0", "-eFF"},
         "S-Record File missing: '/dev/urandom'\n'/dev/urandom': not a regular file\n"},
        {{"folder.s19", "-b0", "-eFF"}, "S-Record File missing: 'folder.s19'\n'folder.s19': Is a directory\n"},
        {{"fw.s19", "-b0", "-eFF"}, "Unable to open checksum file: 'fw_chk.s19'\n'fw_chk.s19': not a regular file\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args[0];
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"fw.s19", "fw_chk.s19", "folder.s19", "pipe.s19"}));
}

// An input of about `megabytes` MB: S3 records of 32 data bytes whose
// addresses go round the range 0-3FFFFh.
std::string LargeInput(size_t megabytes) {
    std::string text;
    text.reserve(megabytes * 1000000 + 100);
    char line[96];
    for (uint32_t i = 0; text.size() < megabytes * 1000000; ++i) {
        const uint32_t address = (i * 16) & 0x3FFF0;
        unsigned sum = 0x25 + (address & 0xFF) + ((address >> 8) & 0xFF) + ((address >> 16) & 0xFF);
        int n = std::snprintf(line, sizeof line, "S325%08X", address);
        for (int b = 0; b < 32; ++b) {
            const unsigned value = (i * 7 + static_cast<unsigned>(b) * 13) & 0xFF;
            sum += value;
            n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%02X", value);
        }
        std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%02X\n", ~sum & 0xFFu);
        text += line;
    }
    text += "S70500000000FA\n";
    return text;
}

// Starts romtally in `cwd` with its streams in the bin, without waiting.
pid_t Start(const std::vector<std::string>& args, const std::string& cwd) {
    const std::string program = RomtallyPath();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::chdir(cwd.c_str()) != 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) ::_exit(127);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Waits until the run has started writing: its output, under the final or
// a temporary name, exists. False when the run ended first.
bool WaitForOutput(pid_t pid, const std::string& dir) {
    for (;;) {
        for (const std::string& name : Names(dir))
            if (name != "fw.s19" && name != "reference") return true;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

class RomtallySignal : public ::testing::TestWithParam<int> {};

TEST_P(RomtallySignal, LeavesNoOutputBehind) {
    const int signal = GetParam();
    TempDir dir;
    WriteFile(dir.File("fw.s19"), LargeInput(48));
    const pid_t pid = Start({"fw.s19", "-b0", "-e3FFFF"}, dir.Path());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForOutput(pid, dir.Path())) << "the run ended before it could be interrupted";
    ASSERT_EQ(::kill(pid, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "ended normally: interrupted too late";
    EXPECT_EQ(WTERMSIG(status), signal) << "the signal still ends the run, as it would have";
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"fw.s19"});
}

INSTANTIATE_TEST_SUITE_P(Signals, RomtallySignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(RomtallyTruncatedInput, AnInputCutShortWhileReadIsNoCrash) {
    TempDir dir;
    const std::string input = LargeInput(48);
    WriteFile(dir.File("fw.s19"), input);
    const ToolRun reference = RunTool(RomtallyPath(), {"fw.s19", "-b0", "-e3FFFF"}, dir.Path());
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    std::filesystem::rename(dir.File("fw_chk.s19"), dir.File("reference"));

    const pid_t pid = Start({"fw.s19", "-b0", "-e3FFFF"}, dir.Path());
    ASSERT_GT(pid, 0);
    const bool running = WaitForOutput(pid, dir.Path());
    ASSERT_EQ(::truncate(dir.File("fw.s19").c_str(), 0), 0);
    int status = 0;
    if (running) {
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    // Either the tool read the whole file before it was cut or found it
    // empty (the output is that of the whole or of an empty input), or it
    // noticed the cut and gave up, leaving no output.
    if (WEXITSTATUS(status) == 0) {
        TempDir emptyDir;
        WriteFile(emptyDir.File("fw.s19"), "");
        ASSERT_EQ(RunTool(RomtallyPath(), {"fw.s19", "-b0", "-e3FFFF"}, emptyDir.Path()).exitCode, 0);
        const std::string output = ReadFile(dir.File("fw_chk.s19"));
        EXPECT_TRUE(output == ReadFile(dir.File("reference")) || output == ReadFile(emptyDir.File("fw_chk.s19")))
            << "a torn output of " << output.size() << " bytes";
    } else {
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"fw.s19", "reference"}));
    }
}

}  // namespace
}  // namespace trelvin::test
