#pragma once

#include <string>

namespace trelvin {

// The numbered operator texts: entries 1-114 of the string table (90 and 100
// are unused). Texts are returned exactly as stored: printf formats ("%s",
// "%02Xh", ...) are left in for FormatText. A line break inside a text is one
// real carriage-return character ('\r'), never the two characters '\' 'r';
// the widgets that show a text turn it into their own line break.
constexpr int kFirstMsgId = 1;
constexpr int kLastMsgId = 114;

const char* Msg(int id);  // "" for a number without an entry
bool HasMsg(int id);

// printf-style formatting into a std::string.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace trelvin
