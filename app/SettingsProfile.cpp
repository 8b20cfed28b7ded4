#include "app/SettingsProfile.h"

#include "common/AtomicFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace trelvin {

namespace {

constexpr char kFileName[] = "Trelvin.ini";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool HasLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// One line of the file: its text without the line end, and where it lies.
struct Line {
    std::string_view text;
    size_t end;  // offset just past the line end
    bool hasEol;
};

// A UTF-8 byte-order mark, as some Windows editors put at the start of a file.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::vector<Line> SplitLines(std::string_view content) {
    std::vector<Line> lines;
    // The mark is kept in the file but is not part of the first line's text.
    size_t pos = content.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0;
    while (pos < content.size()) {
        const size_t nl = content.find('\n', pos);
        if (nl == std::string_view::npos) {
            lines.push_back({content.substr(pos), content.size(), false});
            break;
        }
        size_t textEnd = nl;
        if (textEnd > pos && content[textEnd - 1] == '\r') --textEnd;
        lines.push_back({content.substr(pos, textEnd - pos), nl + 1, true});
        pos = nl + 1;
    }
    return lines;
}

// The line end that new lines take: the file's first one, LF for a file without one.
std::string_view LineEndOf(std::string_view content) {
    const size_t nl = content.find('\n');
    if (nl != std::string_view::npos && nl > 0 && content[nl - 1] == '\r') return "\r\n";
    return "\n";
}

bool ParseSection(std::string_view text, std::string_view& name) {
    text = Trim(text);
    if (text.empty() || text.front() != '[') return false;
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    name = Trim(text.substr(1, close - 1));
    return true;
}

bool ParseKey(std::string_view text, std::string_view& key, std::string_view& value) {
    text = Trim(text);
    if (text.empty() || text.front() == '[' || text.front() == ';' || text.front() == '#')
        return false;
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(text.substr(0, eq));
    if (key.empty()) return false;
    value = Trim(text.substr(eq + 1));
    return true;
}

// Where a key stands in the file, or where it would go.
struct Place {
    int keyLine = -1;          // the key's line
    int sectionLastLine = -1;  // last key line of the section, else its section line
};

Place Find(const std::vector<Line>& lines, std::string_view section, std::string_view key,
           std::string_view* value) {
    Place place;
    bool inSection = false;
    bool firstSectionOpen = false;  // still inside the first section of that name
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name, k, v;
        if (ParseSection(lines[i].text, name)) {
            inSection = SameName(name, section);
            firstSectionOpen = inSection && place.sectionLastLine < 0;
            if (firstSectionOpen) place.sectionLastLine = static_cast<int>(i);
            continue;
        }
        if (!inSection || !ParseKey(lines[i].text, k, v)) continue;
        if (firstSectionOpen) place.sectionLastLine = static_cast<int>(i);
        if (SameName(k, key)) {
            place.keyLine = static_cast<int>(i);
            if (value) *value = v;
            return place;
        }
    }
    return place;
}

bool ParseLeadingInt(std::string_view s, int& out) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    long long value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return false;
    out = static_cast<int>(value);
    return true;
}

bool ValidSection(std::string_view s) {
    return !s.empty() && Trim(s).size() == s.size() && s.find(']') == std::string_view::npos &&
           !HasLineBreakOrNul(s);
}

bool ValidKey(std::string_view k) {
    return !k.empty() && Trim(k).size() == k.size() && k.find('=') == std::string_view::npos &&
           k.front() != '[' && k.front() != ';' && k.front() != '#' && !HasLineBreakOrNul(k);
}

enum class ReadResult { Ok, Missing, Failed };

// A profile is a few kilobytes; anything beyond this is no profile.
constexpr size_t kMaxProfileBytes = size_t{4} << 20;

// Reads the whole profile. Only a regular file is read: the name is opened
// without blocking, so a FIFO or a device in its place never hangs the
// program, and what is read is capped. `error` says why on failure.
ReadResult ReadWholeFile(const std::string& path, std::string& content, std::string& error) {
    content.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        error = path + ": " + std::strerror(errno);
        return ReadResult::Failed;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = path + ": " + std::strerror(errno);
        ::close(fd);
        return ReadResult::Failed;
    }
    if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxProfileBytes) {
        error = path + ": " +
                (S_ISDIR(st.st_mode)    ? std::string(std::strerror(EISDIR))
                 : !S_ISREG(st.st_mode) ? std::string("not a regular file")
                                        : std::string("too large for a settings file"));
        ::close(fd);
        return ReadResult::Failed;
    }
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            content.append(buf, static_cast<size_t>(n));
            if (content.size() > kMaxProfileBytes) {
                error = path + ": too large for a settings file";
                ::close(fd);
                return ReadResult::Failed;
            }
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            error = path + ": " + std::strerror(errno);
            ::close(fd);
            return ReadResult::Failed;
        }
    }
    ::close(fd);
    return ReadResult::Ok;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An exclusive lock on the profile's folder, shared by every process that
// writes a profile there (the desktop program and trelvin-cli): a lock on
// the file itself would not do, as every write replaces the file. The lock
// goes with the descriptor, also when a process dies holding it.
class FolderLock {
public:
    explicit FolderLock(const std::string& dir) {
        fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int saved = errno;
                ::close(fd_);
                fd_ = -1;
                errno = saved;
                return;
            }
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Whether an existing profile must be left as it is: its permission bits
// allow no writing (the superuser, who could write anyway, honours them too)
// or the system refuses.
bool IsReadOnly(const std::string& target, int& error) {
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        error = EACCES;
        return true;
    }
    if (::access(target.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        error = errno;
        return true;
    }
    return false;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    struct passwd pw;
    struct passwd* found = nullptr;
    char buf[4096];
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return ".";
}

}  // namespace

SettingsProfile::SettingsProfile(std::string path) : path_(std::move(path)) {}

SettingsProfile::SettingsProfile() : SettingsProfile(DefaultPath()) {}

SettingsProfile::~SettingsProfile() = default;

std::string SettingsProfile::DefaultPath() {
    if (const char* ini = std::getenv("TRELVIN_INI"); ini && *ini) return ini;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/" + kFileName;
    return HomeFolder() + "/.config/" + kFileName;
}

// One lock for every profile object of the process, so that two objects on
// the same file never interleave their read-modify-write.
std::mutex SettingsProfile::mutex_;

void SettingsProfile::SetBeforeRenameHook(BeforeRenameHook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    beforeRename_ = std::move(hook);
}

bool SettingsProfile::Lookup(const std::string& section, const std::string& key,
                             std::string& value) const {
    std::string content;
    std::string error;
    const ReadResult read = ReadWholeFile(path_, content, error);
    lastError_ = error;
    if (read != ReadResult::Ok) return false;
    std::string_view found;
    if (Find(SplitLines(content), section, key, &found).keyLine < 0) return false;
    value.assign(found);
    return true;
}

int SettingsProfile::ReadInt(const std::string& section, const std::string& key,
                             int defaultValue) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    int value = 0;
    if (Lookup(section, key, text) && ParseLeadingInt(text, value)) return value;
    return defaultValue;
}

std::string SettingsProfile::ReadString(const std::string& section, const std::string& key,
                                        const std::string& defaultValue) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string value;
    return Lookup(section, key, value) ? value : defaultValue;
}

bool SettingsProfile::WriteInt(const std::string& section, const std::string& key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool SettingsProfile::WriteString(const std::string& section, const std::string& key,
                                  const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastError_.clear();
    if (!ValidSection(section) || !ValidKey(key) || HasLineBreakOrNul(value)) {
        lastError_ = "[" + section + "] " + key + ": not a name or value the settings file can hold";
        return false;
    }
    std::string target;
    if (!AtomicFile::ResolveLinks(path_, target)) {
        lastError_ = path_ + ": " + std::strerror(errno);
        return false;
    }
    const std::string dir = FolderOf(target);
    if (!MakeFolders(dir)) {
        lastError_ = dir + ": " + std::strerror(errno);
        return false;
    }
    // Read, change and replace under one lock that other processes honour
    // too, so that no process's key is lost to another's write.
    FolderLock folderLock(dir);
    if (!folderLock.Held()) {
        lastError_ = dir + ": " + std::strerror(errno);
        return false;
    }
    if (!staleRemoved_) {
        AtomicFile::RemoveStaleTemporaries(target);
        staleRemoved_ = true;
    }
    std::string content;
    // An existing file that cannot be read is never replaced: its settings would be lost.
    if (ReadWholeFile(target, content, lastError_) == ReadResult::Failed) return false;
    // Nor is one the user has made read-only.
    if (int error = 0; IsReadOnly(target, error)) {
        lastError_ = target + ": " + std::strerror(error) + " (the settings file is read-only and is left as it is)";
        return false;
    }

    const std::vector<Line> lines = SplitLines(content);
    const std::string_view eol = LineEndOf(content);
    const Place place = Find(lines, section, key, nullptr);
    std::string out;
    out.reserve(content.size() + section.size() + key.size() + value.size() + 8);

    if (place.keyLine >= 0) {
        const Line& line = lines[static_cast<size_t>(place.keyLine)];
        std::string_view fileKey, oldValue;
        ParseKey(line.text, fileKey, oldValue);
        // Indentation before the key stays; the rest of the line's text is replaced.
        const size_t begin = static_cast<size_t>(fileKey.data() - content.data());
        const size_t textEnd =
            static_cast<size_t>(line.text.data() - content.data()) + line.text.size();
        out.append(content, 0, begin);
        out.append(fileKey).append("=").append(value);
        out.append(content, textEnd);
    } else if (place.sectionLastLine >= 0) {
        const Line& line = lines[static_cast<size_t>(place.sectionLastLine)];
        out.append(content, 0, line.end);
        if (!line.hasEol) out.append(eol);
        out.append(key).append("=").append(value).append(eol);
        out.append(content, line.end);
    } else {
        out = content;
        if (!lines.empty()) {
            if (!lines.back().hasEol) out.append(eol);
            if (!Trim(lines.back().text).empty()) out.append(eol);
        }
        out.append("[").append(section).append("]").append(eol);
        out.append(key).append("=").append(value).append(eol);
    }
    AtomicFile file(target);
    file.SetBeforeRename(beforeRename_);
    if (!file.Open() || !file.Write(out) || !file.Commit()) {
        lastError_ = file.Error();
        return false;
    }
    return true;
}

std::string SettingsProfile::LastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastError_;
}

}  // namespace trelvin
