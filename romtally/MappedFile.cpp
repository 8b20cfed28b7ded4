#include "romtally/MappedFile.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdint>

namespace trelvin::romtally {

MappedFile::MappedFile(std::FILE* file) {
    struct stat status {};
    if (::fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 ||
        static_cast<uint64_t>(status.st_size) > SIZE_MAX)
        return;
    void* data = ::mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE,
                        fileno(file), 0);
    if (data == MAP_FAILED) return;
    ::madvise(data, static_cast<size_t>(status.st_size), MADV_SEQUENTIAL);
    data_ = static_cast<char*>(data);
    size_ = static_cast<size_t>(status.st_size);
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(data_, size_);
}

}  // namespace trelvin::romtally
