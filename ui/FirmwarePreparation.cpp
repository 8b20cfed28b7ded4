/*
 * Turns a chosen firmware file into the file for the boot loader. Images pass straight through;
 * .MHX and .P.S S-record files go through a checksum tool, and its "_chk.bin" output is sent
 * instead. Prepare derives the output name, deletes old copies and finds the program in the
 * program folder, then along the search path. It spawns the program without a shell in a process
 * group of its own and polls waitpid every 5 ms against the time limit and the stop check. Outputs
 * are matched by name without regard to case, and each failure after the start deletes them again.
 */
#include "ui/FirmwarePreparation.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace trelvin {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The file name after the last "/".
std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool EndsWithNoCase(const std::string& text, const char* suffix) {
    const std::string s = suffix;
    return text.size() > s.size() &&
           ::strcasecmp(text.c_str() + (text.size() - s.size()), s.c_str()) == 0;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// lstat does not follow links, so a symbolic link named like the output is neither returned as
// output nor deleted.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The files of `folder` whose names equal `name` without regard to case,
// the exact spelling first.
std::vector<std::string> NamesLike(const std::string& folder, const std::string& name) {
    std::vector<std::string> found;
    // "/" is added only when the folder is not the root, which avoids "//name".
    const std::string base = folder == "/" ? "/" : folder + "/";
    if (IsRegularFile(base + name)) found.push_back(base + name);
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string entryName = entry->d_name;
            // The exact name is skipped here because it was added first, so among case variants
            // the exact spelling is what Prepare sends; the others follow in readdir order.
            if (entryName != name && ::strcasecmp(entryName.c_str(), name.c_str()) == 0 &&
                IsRegularFile(base + entryName))
                found.push_back(base + entryName);
        }
        ::closedir(dir);
    }
    return found;
}

void RemoveOutputs(const std::string& expected) {
    for (const std::string& file : NamesLike(FolderOf(expected), BaseName(expected)))
        ::unlink(file.c_str());
}

// Turns a wait status into one number: the exit code, 128 plus the signal (SIGKILL gives 137), or
// -1 for any other state.
int ExitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

FirmwareFileKind FirmwareKindOf(const std::string& path) {
    const std::string name = BaseName(path);
    if (EndsWithNoCase(name, ".mhx")) return FirmwareFileKind::kMhx;
    if (EndsWithNoCase(name, ".p.s")) return FirmwareFileKind::kPs;
    return FirmwareFileKind::kImage;
}

std::string ExpectedToolOutput(const std::string& path) {
    if (FirmwareKindOf(path) == FirmwareFileKind::kImage) return "";
    std::string trimmed = path;
    while (!trimmed.empty() && IsBlank(trimmed.front())) trimmed.erase(trimmed.begin());
    // The kind's extension is at the very end, so no blank follows it.
    return trimmed.substr(0, trimmed.find_last_of('.')) + "_chk.bin";
}

std::vector<std::string> ExpandToolArguments(const std::string& argumentTemplate,
                                             const std::string& path) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    // Template "%s -bff0000 -x" with path "my fw.mhx" gives three arguments: "my fw.mhx",
    // "-bff0000", "-x". A "%" not followed by "s" is kept as it stands.
    while (i < argumentTemplate.size()) {
        while (i < argumentTemplate.size() && IsBlank(argumentTemplate[i])) ++i;
        if (i >= argumentTemplate.size()) break;
        std::size_t end = i;
        while (end < argumentTemplate.size() && !IsBlank(argumentTemplate[end])) ++end;
        const std::string piece = argumentTemplate.substr(i, end - i);
        std::string argument;
        for (std::size_t k = 0; k < piece.size(); ++k) {
            if (piece[k] == '%' && k + 1 < piece.size() && piece[k + 1] == 's') {
                argument += path;
                ++k;
            } else {
                argument += piece[k];
            }
        }
        arguments.push_back(argument);
        i = end;
    }
    return arguments;
}

std::string FindToolProgram(const std::string& name, const std::string& programFolder,
                            const std::string& path) {
    if (name.empty()) return "";
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : "";
    if (!programFolder.empty() && IsExecutableFile(programFolder + "/" + name))
        return programFolder + "/" + name;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = path.find(':', start);
        // For the last entry colon is npos, and substr with npos takes the rest of the text. An
        // empty entry, as in "a::b" or a trailing ":", becomes ".".
        std::string folder = path.substr(start, colon == std::string::npos ? colon : colon - start);
        if (folder.empty()) folder = ".";
        if (IsExecutableFile(folder + "/" + name)) return folder + "/" + name;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return "";
}

FirmwareToolSettings FirmwareToolSettings::Read(const Settings& settings) {
    FirmwareToolSettings t;
    t.mhxProgram = settings.ReadString("Fimrware", "ShellUtilityEXE", t.mhxProgram);
    t.mhxArguments = settings.ReadString("Firmware", "ShellUtilityArgs", t.mhxArguments);
    t.psProgram = settings.ReadString("Firmware", "ShellUtilityEXE56F83xx", t.psProgram);
    t.psArguments = settings.ReadString("Firmware", "ShellUtilityArgs56F83xx", t.psArguments);
    return t;
}

FirmwarePreparation::FirmwarePreparation(FirmwareToolSettings settings, std::string programFolder)
    : settings_(std::move(settings)), programFolder_(std::move(programFolder)) {
    const char* path = std::getenv("PATH");
    // Used only when PATH is not set; SetSearchPath can still replace it.
    searchPath_ = path ? path : "/usr/local/bin:/usr/bin:/bin";
}

FirmwarePreparationResult FirmwarePreparation::Prepare(const std::string& path) const {
    using Status = FirmwarePreparationResult::Status;
    FirmwarePreparationResult r;
    r.kind = FirmwareKindOf(path);
    if (r.kind == FirmwareFileKind::kImage) {
        r.fileToSend = path;
        return r;
    }
    const bool mhx = r.kind == FirmwareFileKind::kMhx;
    const std::string& programName = mhx ? settings_.mhxProgram : settings_.psProgram;
    const std::vector<std::string> arguments =
        ExpandToolArguments(mhx ? settings_.mhxArguments : settings_.psArguments, path);
    // Built from the configured name, not the resolved path, and used only in messages.
    r.commandText = programName;
    for (const std::string& a : arguments) r.commandText += " " + a;

    const std::string expected = ExpectedToolOutput(path);
    // Old outputs are removed before the tool starts, so a leftover file from an earlier run
    // cannot be taken for this run's output.
    RemoveOutputs(expected);

    const std::string program = FindToolProgram(programName, programFolder_, searchPath_);
    if (program.empty()) {
        r.status = Status::kStartFailed;
        r.error = ENOENT;
        return r;
    }
    // argv[0] is the configured name, while the resolved path goes to posix_spawn as the program.
    std::vector<std::string> argv = {programName};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argp;
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so the tool never reads the caller's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (toolOutputFd_ >= 0) {
        posix_spawn_file_actions_adddup2(&actions, toolOutputFd_, 1);
        posix_spawn_file_actions_adddup2(&actions, toolOutputFd_, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own: the time limit ends whatever the tool started, and
    // the terminal's Ctrl-C reaches the caller, which decides.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The child starts with no blocked signals and every signal at its default action, whatever
    // the caller blocks or ignores, so the SIGTERM below takes effect unless the tool changes that
    // itself.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error number instead of setting errno, and that number is stored.
    if (spawned != 0) {
        r.status = Status::kStartFailed;
        r.error = spawned;
        return r;
    }
    // outputPath is filled only once the tool has started.
    r.outputPath = expected;

    const auto deadline = std::chrono::steady_clock::now() + timeLimit_;
    int status = 0;
    bool ended = false;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // EINTR goes round again. Any other waitpid error leaves the loop with ended false, which
        // gives exit status -1 and so a tool failure.
        if (done == pid || (done < 0 && errno != EINTR)) {
            ended = done == pid;
            break;
        }
        const bool stop = stop_ && stop_();
        // Checked only after waitpid found the tool still running, so a tool that has already
        // ended is reaped as finished even past the deadline.
        if (stop || std::chrono::steady_clock::now() >= deadline) {
            r.status = stop ? Status::kStopped : Status::kTimedOut;
            ::kill(-pid, SIGTERM);
            // A tool that ignores SIGTERM is killed a second later.
            const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            // The negative pid signals the whole group the tool leads. This loop reaps the tool
            // within a one-second grace, or sends SIGKILL and waits without WNOHANG.
            while (::waitpid(pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() >= grace) {
                    ::kill(-pid, SIGKILL);
                    ::waitpid(pid, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ::kill(-pid, SIGKILL);  // anything the tool left behind in its group
            r.exitStatus = ExitCode(status);
            // Stopped and timed-out runs both report ETIMEDOUT; status tells them apart.
            r.error = ETIMEDOUT;
            RemoveOutputs(expected);
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.exitStatus = ended ? ExitCode(status) : -1;
    const std::vector<std::string> outputs = NamesLike(FolderOf(expected), BaseName(expected));
    // Both conditions count: an output left by a failing run, or exit 0 with no output, is
    // kToolFailed with ENOENT, and any output is deleted.
    if (r.exitStatus != 0 || outputs.empty()) {
        r.status = Status::kToolFailed;
        r.error = ENOENT;
        RemoveOutputs(expected);
        return r;
    }
    // The exact spelling comes first when it exists; otherwise the first case variant that readdir
    // listed.
    r.fileToSend = outputs.front();
    return r;
}

}  // namespace trelvin
