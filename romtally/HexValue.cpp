/*
 * Non-inline helpers of the hex reader. Format renders printf-style text into a string. The two
 * throw functions build the ToolError text for a bad digit, and ParseHexValue folds a digit string
 * into 32 bits through kHex.
 */
#include "romtally/HexValue.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

namespace trelvin::romtally {

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up its va_list, so the measuring call gets a copy and the writing
    // call keeps the original.
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    // The size + 1 leaves room for the terminating NUL, which std::string already keeps just past
    // its size.
    if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

void ThrowIllegalCharacter(long line, char c) {
    // The digits are upper-cased before they are looked at, so the message
    // shows the upper-cased character.
    const char shown = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string text = Format("\nERROR in line %ld: ", line);
    text += "Illegal character \"";
    text += shown;  // may be any byte, NUL included
    text += "\" in number\nProgram terminated.\n";
    throw ToolError(text);
}

namespace detail {
// constinit makes the 64K-entry table get built during static initialisation, not by a constructor
// run at start-up.
constinit const PairTable kPairs{};
}  // namespace detail

void ThrowIllegalPair(const char* text, long line) {
    // For "3G" the first character is a digit, so 'G' is reported.
    ThrowIllegalCharacter(line, detail::kHex.value[static_cast<unsigned char>(text[0])] < 0 ? text[0] : text[1]);
}

uint32_t ParseHexValue(std::string_view text, long line) {
    uint32_t value = 0;
    for (const char c : text) {
        const int digit = detail::kHex.value[static_cast<unsigned char>(c)];
        if (digit < 0) ThrowIllegalCharacter(line, c);
        // Example: "1F" gives 1, then 1 * 16 + 15 = 31. Unsigned arithmetic drops the bits past
        // 32.
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

}  // namespace trelvin::romtally
