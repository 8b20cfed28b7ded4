/*
 * Reads numbers typed into dialog fields: a trailing hexadecimal run and a signed decimal. Both
 * build the value in a wider integer and stop it growing once past the 32-bit range, so no input
 * length can wrap.
 */
#include "ui/EntryText.h"

#include <cctype>
#include <climits>

namespace trelvin::ui {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

uint32_t TrailingHexValue(const std::string& text) {
    std::size_t start = text.size();
    while (start > 0 && HexDigit(text[start - 1]) >= 0) --start;
    uint64_t value = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        value = value * 16 + static_cast<uint64_t>(HexDigit(text[i]));
        // Checked after each digit, so the 64-bit sum stays at most 0xFFFFFFFF*16+15 and cannot
        // wrap; "1FFFFFFFF" stops at its ninth digit.
        if (value > UINT32_MAX) return UINT32_MAX;
    }
    return static_cast<uint32_t>(value);
}

int SignedDecimalValue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Held at INT_MAX+1 so that "-2147483648" negates to exactly INT_MIN, while "+2147483648"
        // or longer runs become INT_MAX at the clamp below.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace trelvin::ui
