#pragma once

#include <string>
#include <string_view>

namespace trelvin::romtally {

// The output file's name, built from the input's: blanks trimmed, the
// extension (from the last "." after the last "/" or "\", never the name's
// first character) replaced by "_chk" and then ".bin" for raw-byte output or
// the old extension; without an extension "_chk.bin" or "_chk.s19".
std::string OutputFileName(std::string_view inputName, bool binary);

}  // namespace trelvin::romtally
