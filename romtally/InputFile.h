#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace trelvin::romtally {

// The S-record input. It must be a regular file: it is opened without
// blocking (a FIFO or a device name never hangs the tool) and refused when it
// is anything else.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False, with `reason` saying why (the system's text), when the file
    // cannot be opened, is not a regular file or cannot be read.
    bool Open(const std::string& name, std::string& reason);

    // The stream (open after Open).
    std::FILE* Stream() const { return file_; }

    // The file's identity, to tell whether another name is the same file.
    dev_t Device() const { return device_; }
    ino_t Inode() const { return inode_; }

    void Close();

private:
    std::FILE* file_ = nullptr;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace trelvin::romtally
