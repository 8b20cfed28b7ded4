#pragma once

// Fault injection of the stand-in vendor libraries: a variable that is set
// (decimal or 0x-hex) replaces what the library would have answered.

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace trelvin::vbus {

inline std::optional<uint32_t> FaultValue(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (end == text) return std::nullopt;
    return static_cast<uint32_t>(value);
}

}  // namespace trelvin::vbus
