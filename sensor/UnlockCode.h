#pragma once

#include <cstdint>
#include <string>

namespace trelvin {

// The three-character access code that unlocks a sensor's protected objects
// (the CANopen unlock frame and the J1939 configuration unlock). It is a
// setting ("CANSetup" / "UnlockCode", exactly three printable ASCII
// characters); the built-in default below applies when the key is missing or
// malformed. The simulated sensors accept the same default.
//
// The code never appears in the communications log: frames that carry it
// are written with log flag 0, which logs "TX->[RESERVED]".
struct UnlockCode {
    uint8_t bytes[3] = {};

    bool operator==(const UnlockCode&) const = default;
};

inline constexpr const char* kUnlockCodeSection = "CANSetup";
inline constexpr const char* kUnlockCodeKey = "UnlockCode";

// The default is kept as three single-byte values and assembled when asked
// for, so that no ready-made code string sits in the program's data.
inline UnlockCode DefaultUnlockCode() {
    constexpr uint8_t kFirst = 0x54;   // the one place that defines the default
    constexpr uint8_t kSecond = 0x4C;
    constexpr uint8_t kThird = 0x56;
    UnlockCode code;
    code.bytes[0] = kFirst;
    code.bytes[1] = kSecond;
    code.bytes[2] = kThird;
    return code;
}

// Accepts exactly three printable ASCII characters (21h-7Eh).
inline bool ParseUnlockCode(const std::string& text, UnlockCode& out) {
    if (text.size() != 3) return false;
    UnlockCode code;
    for (int i = 0; i < 3; ++i) {
        const auto c = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
        if (c < 0x21 || c > 0x7E) return false;
        code.bytes[i] = c;
    }
    out = code;
    return true;
}

// The setting's text, or the default when it is not a valid code.
inline UnlockCode UnlockCodeFromSetting(const std::string& text) {
    UnlockCode code = DefaultUnlockCode();
    ParseUnlockCode(text, code);
    return code;
}

}  // namespace trelvin
