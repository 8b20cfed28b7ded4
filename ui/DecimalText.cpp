#include "ui/DecimalText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace trelvin::ui {

double TextToDouble(const std::string& text) {
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')) {
        ++p;
    }
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // Only digits or a point may start a number here; from_chars would take
    // "inf" and "nan" as well.
    if (p == end || !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.')) {
        return 0.0;
    }
    double value = 0.0;
    const auto [next, error] = std::from_chars(p, end, value, std::chars_format::general);
    if (error != std::errc() || next == p || !std::isfinite(value)) {
        return 0.0;
    }
    return negative ? -value : value;
}

std::string FormatFixed(double value, int decimals) {
    if (std::isnan(value)) {
        return std::signbit(value) ? "-nan" : "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // The largest double written in fixed notation takes 309 digits.
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) {
        return "0";
    }
    return std::string(buffer, end);
}

}  // namespace trelvin::ui
