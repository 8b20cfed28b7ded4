#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Settings.h"

namespace trelvin::test {

// Settings held in memory, read the way the profile reads them: integers
// from their leading decimal digits (optional sign), the default when the
// key is missing or its value has no leading digit. Records every write.
class MemorySettings final : public Settings {
public:
    struct Write {
        std::string section, key, value;
        bool operator==(const Write&) const = default;
    };

    int ReadInt(const std::string& section, const std::string& key, int defaultValue) const override;
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const override;
    bool WriteInt(const std::string& section, const std::string& key, int value) override;
    bool WriteString(const std::string& section, const std::string& key, const std::string& value) override;
    std::string LastError() const override { return failWrites ? "Trelvin.ini: Read-only file system" : ""; }

    // Stores a value as the file would hold it (no write recorded).
    void Set(const std::string& section, const std::string& key, const std::string& value);
    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    bool Has(const std::string& section, const std::string& key) const { return Get(section, key).has_value(); }
    // Every read so far as "section/key".
    const std::vector<std::string>& Reads() const { return reads_; }

    std::vector<Write> writes;
    // When true, every write fails and stores nothing (an unwritable profile).
    bool failWrites = false;

private:
    static std::string Lower(const std::string& text);
    std::map<std::pair<std::string, std::string>, std::string> values_;
    mutable std::vector<std::string> reads_;
};

}  // namespace trelvin::test
