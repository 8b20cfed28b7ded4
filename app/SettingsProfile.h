#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "common/Settings.h"

namespace trelvin {

// The application's private profile: an INI file read and written the way
// the Windows private-profile functions do it.
//
// File: "Trelvin.ini" in $XDG_CONFIG_HOME (default ~/.config), or the file
// named by TRELVIN_INI (DefaultPath).
//
// Reading:
// - A section starts at a line whose first non-blank character is '['; its
//   name is the text up to the next ']', blanks around it removed. A key line
//   is "key=value" inside a section: the key is the text before the first
//   '=', the value everything after it, both with surrounding blanks (spaces
//   and tabs) removed, as Windows does. Nothing else is done to a value: no
//   quotes are stripped and no escapes are read, so "C:\dir\%s" stays so.
// - Section and key names are compared without regard to (ASCII) case. When
//   a key appears twice the first one counts; a section that appears twice is
//   searched in file order.
// - Lines starting with ';' or '#', blank lines, lines without '=' and lines
//   before the first section are never keys; they stay in the file untouched.
// - Lines may end in LF or CRLF; a last line without an end is read as well.
// - A missing file, section or key gives the default. A key that is present
//   with an empty value reads as "" (not the default) through ReadString.
// - ReadInt takes an optional sign ('-' or '+') followed by the leading
//   decimal digits; whatever follows them is ignored ("25ms" is 25, "0x10"
//   is 0). A value without a leading digit, or beyond the range of int, is
//   unreadable and gives the default.
//
// Writing:
// - An existing key has its line rewritten as "key=value" (the key spelled as
//   in the file); every other byte of the file stays as it was.
// - A new key goes after the last key of its section (after the section line
//   when the section has no keys). A missing section is appended at the end
//   of the file, after a blank line, with the key.
// - New lines take the file's line end: CRLF when its first line ends in
//   CRLF, otherwise LF (a new file uses LF).
// - Every write replaces the file atomically: the new contents go to a
//   temporary file in the same folder, which is flushed to the disk (fsync)
//   and renamed over the profile; the folder is synced after the rename. A
//   missing folder is created. The file keeps its permission bits; a symbolic
//   link (also one whose target does not exist yet) is followed and its
//   target replaced, the link stays.
// - A profile whose permission bits allow no writing is read-only: it is
//   never replaced, and the write fails saying so (LastError()).
// - Temporary files that a crashed writer left beside the profile are
//   removed by the first write of each profile object.
// - A write returns false, and leaves the profile as it was, when the folder
//   or file cannot be written, when the existing file cannot be read, or when
//   a name or value would break the file's form: an empty or blank-edged
//   section or key name, a section name holding ']', a key holding '=' or
//   starting with '[', ';' or '#', or any carriage return, line feed or NUL in
//   a name or value.
// - Only a regular file is a profile: a folder, FIFO or device in its place
//   is neither read (reads give the defaults) nor replaced, and it never
//   blocks the program; neither is a file larger than 4 MiB.
//
// Every call reads or writes the file itself; nothing is cached, so edits made
// to the file while the program runs are seen by the next read. All calls of
// all profile objects of the process are serialised by one lock and may come
// from any thread. Writes also hold an exclusive flock on the profile's
// folder, so that processes sharing the profile (the desktop program and
// trelvin-cli) never lose each other's keys. A UTF-8 byte-order mark at the start of the file is passed
// over (and kept).
class SettingsProfile : public Settings {
public:
    // Uses the profile file at `path`.
    explicit SettingsProfile(std::string path);
    // Uses DefaultPath().
    SettingsProfile();
    ~SettingsProfile() override;
    SettingsProfile(const SettingsProfile&) = delete;
    SettingsProfile& operator=(const SettingsProfile&) = delete;

    // $TRELVIN_INI when set and not empty; else $XDG_CONFIG_HOME/Trelvin.ini
    // when that is an absolute path; else ~/.config/Trelvin.ini.
    static std::string DefaultPath();

    const std::string& Path() const { return path_; }

    int ReadInt(const std::string& section, const std::string& key, int defaultValue) const override;
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const override;
    // True when the value reached the disk.
    bool WriteInt(const std::string& section, const std::string& key, int value) override;
    bool WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override;

    // Why the last call of this object failed (file and the system's reason),
    // or why its last read fell back to the default; empty when it did not.
    std::string LastError() const override;

    // Test hook, called after the temporary file has been written and synced
    // and before it is renamed over the profile. Returning false makes the
    // write fail there: the temporary file is removed and the profile stays
    // as it was.
    using BeforeRenameHook = std::function<bool(const std::string& tempPath)>;
    void SetBeforeRenameHook(BeforeRenameHook hook);

private:
    bool Lookup(const std::string& section, const std::string& key, std::string& value) const;

    std::string path_;
    static std::mutex mutex_;
    BeforeRenameHook beforeRename_;
    mutable std::string lastError_;
    bool staleRemoved_ = false;
};

}  // namespace trelvin
