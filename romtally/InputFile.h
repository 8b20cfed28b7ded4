#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace trelvin::romtally {

// The S-record input. It must be a regular file: it is opened without
// blocking (a FIFO or a device name never hangs the tool) and refused when it
// is anything else. A file up to kWholeFileLimit bytes is read into memory
// as a whole, so that both passes go over the very same bytes and a file cut
// short by someone else while the tool runs cannot end the process (a
// mapping of it would fault); a larger one is read through a buffer, a pass
// at a time.
class InputFile {
public:
    static constexpr size_t kWholeFileLimit = size_t{512} << 20;

    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False, with `reason` saying why (the system's text), when the file
    // cannot be opened, is not a regular file or cannot be read.
    bool Open(const std::string& name, std::string& reason);

    // The stream for reading a pass at a time (always open after Open).
    std::FILE* Stream() const { return file_; }
    // The whole contents when they were read into memory; nullptr otherwise.
    // The bytes may be changed in place.
    char* Data() const { return data_.get(); }
    size_t Size() const { return size_; }

    // The file's identity, to tell whether another name is the same file.
    dev_t Device() const { return device_; }
    ino_t Inode() const { return inode_; }

    void Close();

private:
    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace trelvin::romtally
