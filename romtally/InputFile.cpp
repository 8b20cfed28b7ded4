/*
 * Opens a file for reading only when it is a regular file. It records the file's device and inode
 * and owns the resulting FILE stream until Close or destruction.
 */
#include "romtally/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trelvin::romtally {

InputFile::~InputFile() { Close(); }

void InputFile::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

bool InputFile::Open(const std::string& name, std::string& reason) {
    // A second Open first releases the stream from the earlier one.
    Close();
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer before its type can be checked.
    // O_NOCTTY stops a terminal from becoming the controlling terminal.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        ::close(fd);
        return false;
    }
    // A regular file never blocks; reads go the usual way from here on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    device_ = st.st_dev;
    inode_ = st.st_ino;

    // When fdopen fails, no stream owns the descriptor yet, so it is closed here.
    file_ = ::fdopen(fd, "rb");
    if (!file_) {
        reason = std::strerror(errno);
        ::close(fd);
        return false;
    }
    return true;
}

}  // namespace trelvin::romtally
