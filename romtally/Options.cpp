/*
 * Turns the argument list into Options and then into an address range. ParseCommandLine resets
 * out, takes the first argument as the input name and then reads each later argument that begins
 * with "-" by its letter, with the rest of the argument read by ParseHexValue; arguments without
 * "-" are skipped. DeriveRange rounds both ends to 100h-unit blocks.
 */
#include "romtally/Options.h"

#include <cctype>

#include "romtally/HexValue.h"

namespace trelvin::romtally {

CommandLine ParseCommandLine(const std::vector<std::string_view>& args, Options& out) {
    out = Options{};
    if (args.empty()) return CommandLine::kUsage;
    out.inputName = std::string(args[0]);
    // Only an input name was given, so there is no range.
    if (args.size() == 1) throw ToolError("You must set memory region!'\n");

    bool haveBegin = false, haveEnd = false, haveChecksum = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg.empty() || arg[0] != '-') continue;
        // The letter is uppercased, so "-b" and "-B" are the same option; a bare "-" yields NUL
        // and reaches the error below.
        const char letter = arg.size() > 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1]))) : '\0';
        const std::string_view value = arg.size() > 2 ? arg.substr(2) : std::string_view{};
        switch (letter) {
        case 'B':
            out.begin = ParseHexValue(value, 0);
            haveBegin = true;
            break;
        case 'E':
            out.end = ParseHexValue(value, 0);
            haveEnd = true;
            break;
        case 'C':
            out.checksumAddress = ParseHexValue(value, 0);
            haveChecksum = true;
            break;
        case 'S':
            out.modification.address = ParseHexValue(value, 0);
            // Only -s enables the modification; -v alone sets the value but leaves it off.
            out.modification.enabled = true;
            break;
        case 'V':
            out.modification.value = ParseHexValue(value, 0);
            break;
        case 'X':
            out.binary = true;
            break;
        default: {
            // The message shows the argument's third character, not the
            // letter; an argument that has none shows a NUL.
            std::string text = "Illegal option parameter: -a'";
            text += arg.size() > 2 ? arg[2] : '\0';
            text += "'\n";
            throw ToolError(text);
        }
        }
    }
    // Exactly one of -b and -e is an error; neither is the next error.
    if (haveBegin != haveEnd) throw ToolError("Error in address parameter: Must set -b and -e!'\n");
    if (!haveBegin) throw ToolError("You must set memory region!'\n");
    // out.end is 32-bit, so with -e0 the default checksum address wraps to FFFFFFFFh.
    if (!haveChecksum) out.checksumAddress = out.end - 1;
    return CommandLine::kRun;
}

Range DeriveRange(const Options& options) {
    Range range;
    // For example, begin 1234h and end 5678h give start 1200h and end 5700h, a span of 4500h
    // units.
    range.start = options.begin & ~uint64_t{0xFF};
    range.end = (options.end & ~uint64_t{0xFF}) + 0x100;
    range.reversed = options.begin > options.end;
    return range;
}

}  // namespace trelvin::romtally
