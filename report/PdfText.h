#pragma once

#include <string>
#include <string_view>

namespace trelvin::report {

// Turns a UTF-8 line into the single-byte text the report's font can show:
// the built-in Helvetica with the PDF library's default (Standard) encoding.
//
// - Printable ASCII stays, except that the straight quote and the grave
//   accent take their Standard-encoding codes (the ASCII codes there are the
//   curly quotes).
// - Characters the encoding has (pound, yen, section, guillemets, dashes,
//   curly quotes, bullet, ellipsis, AE, ae, Oslash, germandbls, ...) take
//   their codes; accented Latin letters lose the accent (e-acute becomes e).
// - A tab becomes a space; every other control byte, every character the
//   font cannot show and every byte that is not valid UTF-8 becomes one '?'.
//
// The result never holds a NUL byte, a control byte or a byte the font has
// no glyph for, so the library's text calls take it safely.
std::string ToPdfText(std::string_view utf8);

}  // namespace trelvin::report
