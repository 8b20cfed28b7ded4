/*
 * Replaces a file all at once. Open follows symbolic links to the real target, refuses non-regular
 * targets, and creates an exclusive temporary file beside it; Write appends bytes to that file.
 * Commit syncs and closes it, runs the optional hook, renames it over the target and syncs the
 * folder. Each failing step after the checks goes through Fail, which records the message and
 * errno and calls Discard, so the target stays untouched. RemoveStaleTemporaries finds leftovers
 * by the same name pattern that TempPrefix builds.
 */
#include "common/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

namespace trelvin {

namespace {

// Links followed before a chain counts as a loop (the kernel's own limit).
constexpr int kMaxLinks = 40;

// Examples: "a/b.ini" gives "a", "/b.ini" gives "/", "b.ini" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// For "cfg.ini" this is ".cfg.ini.tmp-"; Open appends "<pid>-<n>", and RemoveStaleTemporaries
// matches files by this same prefix.
std::string TempPrefix(const std::string& target) {
    return "." + BaseOf(target) + ".tmp-";
}


// Loops because write may accept fewer bytes than asked; an interrupted call is retried, and any
// other error returns false with errno set.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Syncing the folder makes the rename itself durable; errors here are ignored and do not fail
// Commit.
void SyncFolder(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// Recurses on the parent first, so "a/b/c" creates "a", then "a/b", then "a/b/c"; EEXIST counts as
// success when the folder appeared between stat and mkdir.
bool MakeFolders(const std::string& dir) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    const size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(dir.substr(0, slash))) return false;
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

AtomicFile::AtomicFile(std::string path, mode_t mode) : path_(std::move(path)), mode_(mode) {}

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::ResolveLinks(const std::string& path, std::string& target) {
    target = path;
    // A name that lstat cannot find ends the walk with success, so a dangling link resolves to the
    // missing file it names; a relative link is joined to its own folder, so "/etc/a" pointing to
    // "b/c" becomes "/etc/b/c".
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), buf, sizeof buf - 1);
        if (n < 0) return false;
        const std::string link(buf, static_cast<size_t>(n));
        target = (!link.empty() && link[0] == '/') ? link : FolderOf(target) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// errno is set again last because Discard's close and unlink may overwrite it.
bool AtomicFile::Fail(const std::string& what, int error) {
    errno_ = error;
    error_ = what + ": " + std::strerror(error);
    Discard();
    errno = error;
    return false;
}

bool AtomicFile::Open() {
    Discard();
    error_.clear();
    errno_ = 0;
    if (path_.empty()) return Fail("(no file name)", ENOENT);
    if (!ResolveLinks(path_, target_)) return Fail(path_, errno);

    struct stat st;
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return Fail(target_, EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        errno_ = EINVAL;
        error_ = target_ + ": not a regular file";
        errno = EINVAL;
        return false;
    }
    const std::string dir = FolderOf(target_);
    if (createFolders_ && !MakeFolders(dir)) return Fail(dir, errno);

    // The counter is shared by every AtomicFile in the process and the pid separates processes;
    // O_EXCL turns a name clash into EEXIST, which moves on to the next number, at most 100 times.
    static std::atomic<unsigned> counter{0};
    const std::string prefix = dir + "/" + TempPrefix(target_) + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = prefix + std::to_string(counter.fetch_add(1));
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode_);
        if (fd_ >= 0) break;
        const int error = errno;
        temp_.clear();
        if (error != EEXIST) return Fail(dir, error);
    }
    if (fd_ < 0) return Fail(dir, EEXIST);
    // The mode given to open is reduced by the umask, so an existing target's permission bits are
    // copied onto the temporary file explicitly.
    if (exists && ::fchmod(fd_, st.st_mode & 07777) != 0) return Fail(temp_, errno);
    return true;
}

bool AtomicFile::Write(std::string_view bytes) {
    // After a failure the first recorded error is kept; before any Open the call fails with EBADF.
    if (fd_ < 0) return errno_ ? false : Fail(path_, EBADF);
    if (!WriteAll(fd_, bytes)) return Fail(temp_, errno);
    return true;
}

bool AtomicFile::Commit() {
    if (fd_ < 0) return errno_ ? false : Fail(path_, EBADF);
    if (::fsync(fd_) != 0) return Fail(temp_, errno);
    const int fd = fd_;
    // fd_ is cleared before close so that a failed close is not closed again by Discard.
    fd_ = -1;
    if (::close(fd) != 0) return Fail(temp_, errno);
    if (beforeRename_ && !beforeRename_(temp_)) return Fail(target_, EIO);
    // The target may have turned into something else since Open.
    struct stat st;
    if (::lstat(target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Fail(target_, EISDIR);
    // The temporary file lives in the target's folder, so the rename stays on one file system and
    // replaces the target in one step.
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(target_, errno);
    // Cleared so that the destructor's Discard does not unlink the renamed file.
    temp_.clear();
    SyncFolder(FolderOf(target_));
    return true;
}

void AtomicFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

int AtomicFile::RemoveStaleTemporaries(const std::string& path, long maxAgeSeconds) {
    std::string target;
    if (!ResolveLinks(path, target)) return 0;
    const std::string dir = FolderOf(target);
    const std::string prefix = TempPrefix(target);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    const time_t now = ::time(nullptr);
    int removed = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // "<pid>-<n>" after the prefix.
        const std::string rest = name.substr(prefix.size());
        const size_t dash = rest.find('-');
        // For ".cfg.ini.tmp-1234-7", rest is "1234-7" and dash is 4; "-7", "1234-" and "12a4-7"
        // are skipped, and a second dash counts as a non-digit.
        if (dash == std::string::npos || dash == 0) continue;
        bool digits = true;
        for (size_t i = 0; i < rest.size(); ++i)
            if (i != dash && (rest[i] < '0' || rest[i] > '9')) digits = false;
        if (!digits || dash + 1 == rest.size()) continue;
        const std::string full = dir + "/" + name;
        struct stat st;
        // lstat keeps links from being followed; only regular files owned by the current user are
        // candidates.
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
        // strtol stops at the dash, giving the pid. Signal 0 only probes the process, and only
        // ESRCH counts as gone, so EPERM means alive. A file older than maxAgeSeconds by mtime is
        // removed either way.
        const long pid = std::strtol(rest.c_str(), nullptr, 10);
        const bool gone = pid <= 0 || pid > INT_MAX ||
                          (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        const bool old = now - st.st_mtime > maxAgeSeconds;
        if ((gone || old) && ::unlink(full.c_str()) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
}

bool WriteFileAtomically(const std::string& path, std::string_view content, std::string* error, mode_t mode) {
    AtomicFile file(path, mode);
    // Stops at the first failing step; the destructor then removes any temporary file.
    const bool ok = file.Open() && file.Write(content) && file.Commit();
    if (!ok && error) *error = file.Error();
    return ok;
}

}  // namespace trelvin
