/*
 * Converts UTF-8 text to one byte per character for the report's font. ToPdfText walks the input,
 * Decode reads and checks one UTF-8 sequence at a time, and Encode turns each code point into one
 * output byte. Encode tries plain ASCII first, then the table of Standard-encoding codes, then the
 * accent-stripping letters for U+00C0..U+00FF, and gives '?' otherwise.
 */
#include "report/PdfText.h"

#include <cstdint>

namespace trelvin::report {

namespace {

// Code points the Standard encoding has a glyph for, with their codes.
struct Mapping {
    char32_t codePoint;
    unsigned char code;
};
constexpr Mapping kStandardCodes[] = {
    {0x00A1, 0xA1}, {0x00A2, 0xA2}, {0x00A3, 0xA3}, {0x00A4, 0xA8}, {0x00A5, 0xA5},
    {0x00A7, 0xA7}, {0x00A8, 0xC8}, {0x00AA, 0xE3}, {0x00AB, 0xAB}, {0x00AF, 0xC5},
    {0x00B4, 0xC2}, {0x00B6, 0xB6}, {0x00B7, 0xB4}, {0x00B8, 0xCB}, {0x00BA, 0xEB},
    {0x00BB, 0xBB}, {0x00BF, 0xBF}, {0x00C6, 0xE1}, {0x00D8, 0xE9}, {0x00DF, 0xFB},
    {0x00E6, 0xF1}, {0x00F8, 0xF9}, {0x0131, 0xF5}, {0x0141, 0xE8}, {0x0142, 0xF8},
    {0x0152, 0xEA}, {0x0153, 0xFA}, {0x0192, 0xA6}, {0x02C6, 0xC3}, {0x02C7, 0xCF},
    {0x02D8, 0xC6}, {0x02D9, 0xC7}, {0x02DA, 0xCA}, {0x02DB, 0xCE}, {0x02DC, 0xC4},
    {0x02DD, 0xCD}, {0x2013, 0xB1}, {0x2014, 0xD0}, {0x2018, 0x60}, {0x2019, 0x27},
    {0x201A, 0xB8}, {0x201C, 0xAA}, {0x201D, 0xBA}, {0x201E, 0xB9}, {0x2020, 0xB2},
    {0x2021, 0xB3}, {0x2022, 0xB7}, {0x2026, 0xBC}, {0x2030, 0xBD}, {0x2039, 0xAC},
    {0x203A, 0xAD}, {0x2044, 0xA4}, {0xFB01, 0xAE}, {0xFB02, 0xAF},
};

// Base letters of U+00C0..U+00FF; '?' where there is none (the ones the
// encoding has are found in kStandardCodes first).
constexpr char kLatin1Letters[] =
    "AAAAAA?CEEEEIIII"   // C0-CF
    "DNOOOOOxOUUUUY??"   // D0-DF
    "aaaaaa?ceeeeiiii"   // E0-EF
    "dnooooo?ouuuuy?y";  // F0-FF

char Encode(char32_t c) {
    // These two checks must come before the printable ASCII range, or both characters would pass
    // through with their ASCII codes unchanged.
    if (c == U'\'') return static_cast<char>(0xA9);  // quotesingle
    if (c == U'`') return static_cast<char>(0xC1);   // grave
    if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
    if (c == U'\t') return ' ';
    // The table is searched before the Latin-1 fallback, so a letter the encoding has keeps its
    // own code instead of losing its accent.
    for (const Mapping& m : kStandardCodes) {
        if (m.codePoint == c) return static_cast<char>(m.code);
    }
    // Example: U+00E9 gives index 0x29 (41), the tenth character of the E0-EF row, 'e'.
    if (c >= 0xC0 && c <= 0xFF) return kLatin1Letters[c - 0xC0];
    return '?';
}

// Decodes one UTF-8 sequence at `s[i]`; answers its length (0: not valid).
std::size_t Decode(std::string_view s, std::size_t i, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t length;
    char32_t lowest;
    if (b0 < 0x80) {
        c = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        lowest = 0x80;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        lowest = 0x800;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        lowest = 0x10000;
        c = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string counts as invalid.
    if (s.size() - i < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // This rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and
    // UTF-16 surrogates.
    if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string ToPdfText(std::string_view utf8) {
    std::string out;
    // The output is never longer than the input, because each accepted sequence of 1 to 4 bytes
    // yields exactly one byte.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const std::size_t length = Decode(utf8, i, c);
        // Only the first byte is skipped, so decoding starts again at the next byte and a stray
        // continuation byte costs one '?'.
        if (length == 0) {
            out += '?';
            ++i;
            continue;
        }
        out += Encode(c);
        i += length;
    }
    return out;
}

}  // namespace trelvin::report
