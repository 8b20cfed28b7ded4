#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace trelvin::romtally {

// The output file, which appears under its name only when it is complete:
// the bytes go to a temporary file in the same folder (".<name>.tmp-<pid>"),
// which is renamed over the name at the end. (It is not synced to the disk
// first: that would cost a large part of a run, and an output that a power
// failure spoilt is made again by the next run, as every run makes it anew.) Until then the name
// keeps whatever it held before; a failure, or SIGINT, SIGTERM or SIGHUP at
// any moment, removes the temporary file and nothing else.
//
// A name that is a symbolic link is replaced by the output; the file the link
// pointed at is left alone. A name that is the input itself (the same file
// through a link or a second hard link) is refused, and so is one that exists
// and is no regular file or link (a folder, a FIFO, a device).
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file. `inputDevice` and `inputInode` identify the
    // input. False, with `reason`, when the output cannot be made.
    bool Open(const std::string& name, dev_t inputDevice, ino_t inputInode, std::string& reason);

    // Renames the finished temporary file over the name; the stream must be
    // closed by then. False, with `reason`, when that fails (the temporary
    // file is removed).
    bool Commit(std::string& reason);

    // Takes the stream: the caller closes it before Commit.
    std::FILE* Release();

    // Installs the handlers that remove the temporary file on SIGINT,
    // SIGTERM and SIGHUP before the signal ends the process as it would
    // have. Called once, early.
    static void InstallSignalHandlers();

private:
    void Discard();

    std::string target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
};

}  // namespace trelvin::romtally
