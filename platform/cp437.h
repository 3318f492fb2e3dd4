// Code page 437, the PC's character set, as a terminal of today shows it: every byte to its
// Unicode character (line drawing to box-drawing characters, 0 and 255 as blanks), the UTF-8
// bytes of a character, the way back for typed characters, and two fallbacks for a terminal
// without UTF-8: the VT100 line-drawing letter (curses ACS) and a plain ASCII look-alike.
// Everything here is allocation-free, so a signal handler may use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

char32_t Cp437ToUnicode(std::uint8_t code);

// The CP437 byte that shows `character`, for typed input; nothing when the code page has none.
// The controls below 32 and 127 are never given back: they are keys, not glyphs.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);

// Writes the UTF-8 bytes of `character` to `out` and returns how many (1 to 4).
std::size_t EncodeUtf8(char32_t character, char out[4]);

// The letter of the VT100 alternate character set that draws `code` (single lines stand in for
// double ones), or 0 when there is none.
char Cp437AcsLetter(std::uint8_t code);

// A printable ASCII character that looks like `code`: itself for 32-126, "-", "|" and "+" for
// line drawing, "#" for blocks and shades, a blank for 0 and 255, "?" otherwise.
char Cp437ToAscii(std::uint8_t code);

}  // namespace platform
