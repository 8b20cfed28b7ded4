#pragma once

#include <string>

namespace trelvin {

// The settings the program keeps between runs, by section and key. Window
// logic, the sensor layer and the command line are handed this interface;
// the program's implementation is the INI profile (app/SettingsProfile),
// tests use an in-memory one.
class Settings {
public:
    virtual ~Settings() = default;

    // The stored integer, or `defaultValue` when the key is missing or its
    // value has no leading decimal digits.
    virtual int ReadInt(const std::string& section, const std::string& key, int defaultValue) const = 0;
    // The stored text, or `defaultValue` when the key is missing.
    virtual std::string ReadString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) const = 0;
    // True when the value was stored.
    virtual bool WriteInt(const std::string& section, const std::string& key, int value) = 0;
    virtual bool WriteString(const std::string& section, const std::string& key,
                             const std::string& value) = 0;
    // Why the last write failed (the file and the system's reason), or empty.
    virtual std::string LastError() const { return {}; }
};

}  // namespace trelvin
