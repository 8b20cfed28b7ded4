#pragma once

#include <map>
#include <string>
#include <utility>

#include "common/Settings.h"

namespace trelvin::ui::console {

// Settings for one run of the window logic on the command line: reads come
// from the program's profile unless the run has set the key; writes stay in
// the run and never reach the profile, so a command-line run leaves the
// desktop program's choices (protocol, bit rate, node ID) as they were.
class SessionSettings final : public Settings {
public:
    explicit SessionSettings(const Settings& profile) : profile_(profile) {}

    int ReadInt(const std::string& section, const std::string& key, int defaultValue) const override;
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const override;
    bool WriteInt(const std::string& section, const std::string& key, int value) override;
    bool WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override;

private:
    const Settings& profile_;
    std::map<std::pair<std::string, std::string>, std::string> values_;
};

}  // namespace trelvin::ui::console
