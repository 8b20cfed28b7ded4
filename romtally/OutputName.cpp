/*
 * Derives the output file's name from the input's name by trimming blanks and swapping or adding
 * the extension.
 */
#include "romtally/OutputName.h"

namespace trelvin::romtally {

std::string OutputFileName(std::string_view inputName, bool binary) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!inputName.empty() && isBlank(inputName.front())) inputName.remove_prefix(1);
    while (!inputName.empty() && isBlank(inputName.back())) inputName.remove_suffix(1);

    size_t dot = std::string_view::npos;
    // The loop stops before index 0, so a leading dot is never an extension, and a separator stops
    // the search. For example, "dir.x/file" gives "dir.x/file_chk.s19".
    for (size_t i = inputName.size(); i-- > 1;) {
        const char c = inputName[i];
        if (c == '/' || c == '\\') break;
        if (c == '.') {
            dot = i;
            break;
        }
    }
    if (dot == std::string_view::npos)
        return std::string(inputName) + (binary ? "_chk.bin" : "_chk.s19");
    std::string name(inputName.substr(0, dot));
    name += "_chk";
    name += binary ? std::string_view(".bin") : inputName.substr(dot);
    return name;
}

}  // namespace trelvin::romtally
