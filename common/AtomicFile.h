#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace trelvin {

// A file that appears under its name only when it is complete: the bytes go
// to a temporary file in the target's folder (".<name>.tmp-<pid>-<n>"), which
// is flushed to the disk and then renamed over the target; the folder is
// synced after the rename. A reader, or a crash at any moment, sees either
// the old file or the whole new one.
//
// - A symbolic link (or a chain of them, dangling or not) is written through:
//   the file it points at is replaced and the link stays.
// - A target that exists and is not a regular file (a folder, a FIFO, a
//   device, a socket) is refused; nothing is opened or created.
// - An existing target keeps its permission bits; a new one is created with
//   `mode` less the umask.
// - Every failure removes the temporary file and leaves the target as it
//   was; Error() then says what failed, with the system's reason.
//
// Usage: Open(), Write() as often as needed, Commit(). Destroying the object
// without a successful Commit() discards the temporary file.
class AtomicFile {
public:
    explicit AtomicFile(std::string path, mode_t mode = 0666);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the missing folders of the target (mode 0700) when Open runs.
    void SetCreateFolders(bool create) { createFolders_ = create; }
    // Called after the temporary file is complete and synced, before the
    // rename. Returning false makes Commit fail there (for tests).
    void SetBeforeRename(std::function<bool(const std::string& tempPath)> hook) {
        beforeRename_ = std::move(hook);
    }

    bool Open();
    bool Write(std::string_view bytes);
    bool Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

    // The name as given, the file that is replaced (after following links),
    // and the temporary file while one is open.
    const std::string& Path() const { return path_; }
    const std::string& Target() const { return target_; }
    const std::string& TempPath() const { return temp_; }
    // What went wrong ("<file>: <reason>"); empty after success.
    const std::string& Error() const { return error_; }
    // errno of the last failure; 0 after success.
    int ErrorNumber() const { return errno_; }

    // The file a name resolves to when symbolic links are followed to the
    // end (the name itself when it is no link). False, with errno set, for a
    // loop of links or an unreadable link.
    static bool ResolveLinks(const std::string& path, std::string& target);

    // Removes temporary files that a crashed writer of `path` left beside
    // the target: regular files of this user named like ours whose process
    // is gone, or which are older than `maxAgeSeconds`. Returns how many.
    static int RemoveStaleTemporaries(const std::string& path, long maxAgeSeconds = 600);

private:
    bool Fail(const std::string& what, int error);

    std::string path_;
    std::string target_;
    std::string temp_;
    std::string error_;
    std::function<bool(const std::string&)> beforeRename_;
    mode_t mode_;
    int fd_ = -1;
    int errno_ = 0;
    bool createFolders_ = false;
};

// Creates `dir` and its missing parents (mode 0700); true when it is a
// folder afterwards, else false with errno set.
bool MakeFolders(const std::string& dir);

// Writes `content` as the whole file at `path` through AtomicFile. On failure
// returns false and, when `error` is given, puts the reason there.
bool WriteFileAtomically(const std::string& path, std::string_view content, std::string* error = nullptr,
                         mode_t mode = 0666);

}  // namespace trelvin
