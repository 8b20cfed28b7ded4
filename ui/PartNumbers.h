#pragma once

#include <string>

namespace trelvin::ui {

// Firmware part numbers of the sensor variants, as they appear in the
// revision text (upper-case hexadecimal digits, two per reply byte).
inline constexpr const char* kPartNumberY64 = "731406";
inline constexpr const char* kPartNumberY63 = "731438";
inline constexpr const char* kPartNumberY61 = "731459";
inline constexpr const char* kPartNumberQ51 = "731417";
inline constexpr const char* kPartNumberX51 = "731445";
// The special Z7X CANopen sensor; only the start-up check knows it.
inline constexpr const char* kPartNumberZ7X = "731422";

// What a revision text names: a protocol index 0-4, the special sensor, or
// nothing.
inline constexpr int kPartUnknown = -1;
inline constexpr int kPartSpecialZ7X = 100;

// The variant whose part number the text contains anywhere. The numbers are
// tried in the fixed order Y64, Y63, Y61, Q51, X51 (then Z7X when
// `withSpecial`); the first one found wins, so a text holding both 731406
// and 731417 is a Y64.
int MatchPartNumber(const std::string& revisionText, bool withSpecial = false);

// The name a protocol index 0-4 is shown with ("CANOpen Protocol (Q51)",
// ...); empty for any other index.
std::string ProtocolName(int protocolIndex);

}  // namespace trelvin::ui
