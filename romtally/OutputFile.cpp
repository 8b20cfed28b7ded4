#include "romtally/OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trelvin::romtally {

namespace {

// The temporary file's name for the signal handler, which may only use what
// is safe there: a fixed buffer and unlink. Empty while there is none.
char g_pendingTemp[PATH_MAX + 64];
volatile sig_atomic_t g_pendingSet = 0;

void RemovePendingAndDie(int signal) {
    if (g_pendingSet) ::unlink(g_pendingTemp);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void SetPending(const std::string& path) {
    g_pendingSet = 0;
    if (path.size() >= sizeof g_pendingTemp) return;
    std::memcpy(g_pendingTemp, path.c_str(), path.size() + 1);
    g_pendingSet = 1;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void OutputFile::InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = RemovePendingAndDie;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal ignored by whoever started the tool stays ignored.
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) {
        g_pendingSet = 0;
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool OutputFile::Open(const std::string& name, dev_t inputDevice, ino_t inputInode, std::string& reason) {
    Discard();
    target_ = name;
    // Through a link or a second hard link the input itself may hide
    // behind the name: writing there would destroy it.
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0 && st.st_dev == inputDevice && st.st_ino == inputInode) {
        reason = "it is the S-record file itself";
        return false;
    }
    // The name itself is replaced: a symbolic link gives way to the output
    // and the file it pointed at stays as it was.
    const bool exists = ::lstat(name.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        reason = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        return false;
    }
    const size_t slash = target_.find_last_of('/');
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    const std::string stem = FolderOf(target_) + "/." + base + ".tmp-" + std::to_string(::getpid());
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp_ = attempt == 0 ? stem : stem + "-" + std::to_string(attempt);
        // Blocked while the name is being set, so that a signal in between
        // never misses the file.
        sigset_t block, old;
        sigemptyset(&block);
        sigaddset(&block, SIGINT);
        sigaddset(&block, SIGTERM);
        sigaddset(&block, SIGHUP);
        ::sigprocmask(SIG_BLOCK, &block, &old);
        fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        const int error = errno;
        if (fd >= 0) SetPending(temp_);
        ::sigprocmask(SIG_SETMASK, &old, nullptr);
        if (fd < 0 && error != EEXIST) {
            temp_.clear();
            reason = std::strerror(error);
            return false;
        }
    }
    if (fd < 0) {
        temp_.clear();
        reason = std::strerror(EEXIST);
        return false;
    }
    if (exists && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        reason = std::strerror(errno);
        ::close(fd);
        Discard();
        return false;
    }
    return true;
}

std::FILE* OutputFile::Release() {
    std::FILE* file = file_;
    file_ = nullptr;
    return file;
}

bool OutputFile::Commit(std::string& reason) {
    if (temp_.empty()) {
        reason = std::strerror(EBADF);
        return false;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        reason = std::strerror(errno);
        Discard();
        return false;
    }
    g_pendingSet = 0;
    temp_.clear();
    return true;
}

}  // namespace trelvin::romtally
