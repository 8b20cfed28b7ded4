#pragma once

#include <cstdint>
#include <string>

namespace trelvin::ui {

// How the dialogs read numbers typed into their fields.

// A node ID or address typed in hexadecimal: the value of the run of
// hexadecimal digits (either case) at the end of the text, read backwards to
// the first character that is not one ("x1f" is 1Fh, "G" is 0). A text
// without a trailing digit gives 0. A run too long for 32 bits gives
// 0xFFFFFFFF, so that it fails any range test instead of wrapping into range.
uint32_t TrailingHexValue(const std::string& text);

// A signed decimal entry: leading blanks, an optional sign, then digits up to
// the first character that is not one; no digits give 0. Values beyond the
// range of an int are held at INT_MIN or INT_MAX.
int SignedDecimalValue(const std::string& text);

}  // namespace trelvin::ui
