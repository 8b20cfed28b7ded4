#pragma once

#include <string>

namespace trelvin::ui {

// Decimal numbers as the graph settings and its CSV export write them. Both
// directions ignore the process locale (the desktop program runs under the
// user's locale, where printf and strtod may use a decimal comma), so a
// profile or an export written under one locale reads the same under another.

// Plain text-to-double: optional blanks, an optional sign, then the longest
// decimal number at the start ("12.5mm" is 12.5, ".5" is 0.5, "1e3" is 1000).
// Text that does not start with a number reads as 0, and so do infinities,
// "nan" and numbers beyond the range of a double: a limit is always finite.
double TextToDouble(const std::string& text);

// `value` with exactly `decimals` digits after the point ('.'), as printf's
// "%.<decimals>f" writes it in the C locale ("%01.03f" and "%0.3f" are
// FormatFixed(v, 3), "%f" is FormatFixed(v, 6)). Infinities and NaN are
// written "inf", "-inf" and "nan", as printf writes them.
std::string FormatFixed(double value, int decimals);

}  // namespace trelvin::ui
