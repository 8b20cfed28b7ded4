/*
 * Lays the run's own writes over a read-only profile. Each write stores text under its (section,
 * key) pair in values_. Each read answers that text when the pair is present, and otherwise asks
 * the profile.
 */
#include "ui/console/SessionSettings.h"

#include <cstdlib>

namespace trelvin::ui::console {

int SessionSettings::ReadInt(const std::string& section, const std::string& key,
                             int defaultValue) const {
    const auto it = values_.find({section, key});
    if (it == values_.end()) return profile_.ReadInt(section, key, defaultValue);
    // As the profile reads a number: its leading digits, the default without any.
    const char* text = it->second.c_str();
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end == text ? defaultValue : static_cast<int>(value);
}

std::string SessionSettings::ReadString(const std::string& section, const std::string& key,
                                        const std::string& defaultValue) const {
    const auto it = values_.find({section, key});
    return it == values_.end() ? profile_.ReadString(section, key, defaultValue) : it->second;
}

bool SessionSettings::WriteInt(const std::string& section, const std::string& key, int value) {
    // Ints are stored as text, so a later ReadString of the same key answers, for example, "2".
    values_[{section, key}] = std::to_string(value);
    return true;
}

bool SessionSettings::WriteString(const std::string& section, const std::string& key,
                                  const std::string& value) {
    values_[{section, key}] = value;
    return true;
}

}  // namespace trelvin::ui::console
