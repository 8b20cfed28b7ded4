#pragma once

#include <cstddef>
#include <cstdio>

namespace trelvin::romtally {

// A regular file mapped into memory as a private copy: reading it twice costs
// nothing, and changes made in it (the modification option rewrites digits in
// the line text) stay in this process. Empty files and everything else that
// cannot be mapped leave the mapping empty; the caller reads those through a
// buffer instead.
//
// Should someone cut the file short while it is mapped, the pages past its
// new end read as zeros instead of ending the process with SIGBUS, and Cut()
// turns true: the caller then gives up. One mapping at a time.
class MappedFile {
public:
    explicit MappedFile(std::FILE* file);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool Mapped() const { return data_ != nullptr; }
    char* Data() const { return data_; }
    size_t Size() const { return size_; }
    // Whether the file was found cut short while it was read.
    bool Cut() const;

private:
    char* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace trelvin::romtally
