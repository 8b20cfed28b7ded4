/*
 * Implements an in-memory settings store whose section and key match without regard to case. Reads
 * go through Get and are logged as "section/key" in reads_, also when the key is missing. Writes
 * go through WriteString, which refuses every write while failWrites is set and otherwise stores
 * the value and appends it to writes. Set seeds values without leaving a write record.
 */
#include "tests/ui/fakes/MemorySettings.h"

#include <cctype>
#include <climits>

namespace trelvin::test {

std::string MemorySettings::Lower(const std::string& text) {
    std::string out = text;
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void MemorySettings::Set(const std::string& section, const std::string& key, const std::string& value) {
    values_[{Lower(section), Lower(key)}] = value;
}

std::optional<std::string> MemorySettings::Get(const std::string& section, const std::string& key) const {
    auto it = values_.find({Lower(section), Lower(key)});
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

int MemorySettings::ReadInt(const std::string& section, const std::string& key, int defaultValue) const {
    reads_.push_back(section + "/" + key);
    const std::optional<std::string> value = Get(section, key);
    if (!value) return defaultValue;
    std::size_t i = 0;
    bool negative = false;
    if (i < value->size() && ((*value)[i] == '-' || (*value)[i] == '+')) negative = (*value)[i++] == '-';
    if (i >= value->size() || !std::isdigit(static_cast<unsigned char>((*value)[i]))) return defaultValue;
    long long number = 0;
    while (i < value->size() && std::isdigit(static_cast<unsigned char>((*value)[i]))) {
        number = number * 10 + ((*value)[i++] - '0');
        // The magnitude may reach INT_MAX + 1 so that "-2147483648" still parses; one more digit
        // gives the default before the long long can overflow.
        if (number > static_cast<long long>(INT_MAX) + 1) return defaultValue;
    }
    // Text after the digits is ignored, so "42ms" reads as 42.
    if (negative) number = -number;
    if (number > INT_MAX || number < INT_MIN) return defaultValue;
    return static_cast<int>(number);
}

std::string MemorySettings::ReadString(const std::string& section, const std::string& key,
                                       const std::string& defaultValue) const {
    reads_.push_back(section + "/" + key);
    return Get(section, key).value_or(defaultValue);
}

bool MemorySettings::WriteInt(const std::string& section, const std::string& key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool MemorySettings::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    if (failWrites) return false;
    Set(section, key, value);
    writes.push_back({section, key, value});
    return true;
}

}  // namespace trelvin::test
