#pragma once

#include <string>

namespace trelvin {

// The numbered operator texts (entries 1-114 of the string table). Texts
// are returned exactly as stored: printf formats ("%s", "%02Xh", ...) are left
// in, and "\r" stands for one carriage-return character.
const char* Msg(int id);  // "" for a number without an entry
bool HasMsg(int id);

// printf-style formatting into a std::string.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace trelvin
