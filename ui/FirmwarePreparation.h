#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/Settings.h"

namespace trelvin {

// What a firmware file needs before it goes to the sensor's boot loader.
enum class FirmwareFileKind {
    kImage,  // sent as it stands
    kMhx,    // ".MHX" S-record file: the checksum tool's ".MHX" run
    kPs,     // ".P.S" S-record file (56F83xx targets): the tool's ".P.S" run
};

// The kind of a file from its name's extension alone, without regard to
// case: "app.mhx" and "APP.MHX" are ".MHX" files, "fw.p.s" a ".P.S" file; a
// folder named "MHX.d" or "x.P.S" changes nothing, and a name that is only
// the extension (".mhx") has none.
FirmwareFileKind FirmwareKindOf(const std::string& path);

// The checksum tool's raw-byte output for an S-record file, as the tool
// names it: the path with its last extension cut off and "_chk.bin"
// appended (APP.MHX gives APP_chk.bin, APP.P.S gives APP.P_chk.bin), blanks
// around the path removed as the tool does. Empty for kImage.
std::string ExpectedToolOutput(const std::string& path);

// The tool's arguments: the template split on blanks (spaces and tabs), and
// "%s" in a piece replaced by `path`, which stays one argument whatever it
// holds (blanks, quotes, ";", "$(...)").
std::vector<std::string> ExpandToolArguments(const std::string& argumentTemplate,
                                             const std::string& path);

// Where a tool program is: a name with a "/" as it stands; otherwise the
// first executable file of that name in `programFolder`, then along `path`
// (a PATH value; an empty entry is the current folder). Empty when none.
std::string FindToolProgram(const std::string& name, const std::string& programFolder,
                            const std::string& path);

// The checksum tool's settings, read from the profile with their defaults.
struct FirmwareToolSettings {
    std::string mhxProgram = "romtally";  // "Fimrware" / "ShellUtilityEXE"
    std::string mhxArguments = "%s -bff0000 -effffff -cfffbfe -x";  // "Firmware" / "ShellUtilityArgs"
    std::string psProgram = "romtally_56F83xx";  // "Firmware" / "ShellUtilityEXE56F83xx"
    std::string psArguments = "%s -b0000 -e3fff -c3fff -x";  // "Firmware" / "ShellUtilityArgs56F83xx"

    static FirmwareToolSettings Read(const Settings& settings);
};

// The outcome of preparing one firmware file.
struct FirmwarePreparationResult {
    enum class Status {
        kReady,        // fileToSend may be sent
        kStartFailed,  // the tool could not be started (string 112, then 111 with an empty path)
        kToolFailed,   // the tool ended with an error, by a signal, or left no output
        kTimedOut,     // the tool passed the time limit and was ended
        kStopped,      // the caller's stop check ended the run
    };
    Status status = Status::kReady;
    FirmwareFileKind kind = FirmwareFileKind::kImage;
    std::string fileToSend;    // the file itself, or the tool's output
    std::string outputPath;    // the tool's expected output; empty when the tool did not start
    std::string commandText;   // program, a blank and the arguments, for the messages
    int error = 0;             // errno of the failure (start, or the missing output)
    int exitStatus = -1;       // the tool's exit code; 128 + signal when a signal ended it
    bool Ready() const { return status == Status::kReady; }
};

// Turns the file the operator chose into the file the boot loader gets, as
// the firmware download dialog and `trelvin-cli flash` both do: an image is
// sent as it stands; a ".MHX" or ".P.S" S-record file is run through the
// checksum tool of its kind and the tool's output is sent.
//
// The tool run: an old output is deleted first; the program is started
// directly, never through a shell, in a process group of its own, with
// standard input from /dev/null and its output streams to `toolOutputFd`
// (default: /dev/null); after the time limit (30 s) the group is ended. A
// run counts only when the tool exits with 0 and its output exists; on any
// failure the output is deleted, so a partial image is never sent. Output
// names are matched without regard to case, so a tool that writes
// APP_CHK.BIN is found too.
//
// Blocking: Prepare waits for the tool. A window calls it from a worker or
// with its UI-thread wait; the stop check is polled every few milliseconds.
class FirmwarePreparation {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{30000};

    // `programFolder`: where the tool is looked for first (the folder of the
    // running program).
    FirmwarePreparation(FirmwareToolSettings settings, std::string programFolder);

    void SetTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }
    // Where the tool's standard output and error go; -1: /dev/null.
    void SetToolOutput(int fd) { toolOutputFd_ = fd; }
    // Polled while the tool runs; true ends the run (status kStopped).
    void SetStopCheck(std::function<bool()> stop) { stop_ = std::move(stop); }
    // The PATH searched after the program folder; default: $PATH.
    void SetSearchPath(std::string path) { searchPath_ = std::move(path); }

    FirmwarePreparationResult Prepare(const std::string& path) const;

private:
    FirmwareToolSettings settings_;
    std::string programFolder_;
    std::string searchPath_;
    std::chrono::milliseconds timeLimit_ = kDefaultTimeLimit;
    int toolOutputFd_ = -1;
    std::function<bool()> stop_;
};

}  // namespace trelvin
