#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace trelvin::romtally {

// A failure that ends the program: the text goes to standard error as it
// stands and the exit code is 1.
class ToolError : public std::exception {
public:
    explicit ToolError(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }
    // The whole text; it may hold a NUL (an illegal NUL character shown).
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace detail {
// Digit values of the upper-cased characters; -1 for every other character.
struct HexTable {
    int8_t value[256];
    constexpr HexTable() : value() {
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (int i = 0; i < 10; ++i) value['0' + i] = static_cast<int8_t>(i);
        for (int i = 0; i < 6; ++i) {
            value['A' + i] = static_cast<int8_t>(10 + i);
            value['a' + i] = static_cast<int8_t>(10 + i);  // upper-cased first
        }
    }
};
inline constexpr HexTable kHex{};
}  // namespace detail

// The hexadecimal error: "Illegal character" with the line counter of the
// pass (0 while the command line is read).
[[noreturn]] void ThrowIllegalCharacter(int line, char c);

// Reads a value: upper-cased, every character 0-9 or A-F, accumulated as
// value * 16 + digit with the bits past the 32nd lost. An empty text is 0.
uint32_t ParseHexValue(std::string_view text, int line);

// Two hex digits at text[0], text[1].
inline uint8_t ParseHexByte(const char* text, int line) {
    const int hi = detail::kHex.value[static_cast<unsigned char>(text[0])];
    if (hi < 0) ThrowIllegalCharacter(line, text[0]);
    const int lo = detail::kHex.value[static_cast<unsigned char>(text[1])];
    if (lo < 0) ThrowIllegalCharacter(line, text[1]);
    return static_cast<uint8_t>(hi << 4 | lo);
}

// Writes byte as two upper-case hex digits at out[0], out[1].
inline void PutHexByte(char* out, uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out[0] = kDigits[byte >> 4];
    out[1] = kDigits[byte & 0x0F];
}

}  // namespace trelvin::romtally
