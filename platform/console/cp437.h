// SPDX-License-Identifier: GPL-2.0-or-later
// Code page 437, the PC's character set, as a terminal of today shows it: every byte to its
// Unicode character (line drawing to box-drawing characters, 0 and 255 as blanks), the UTF-8
// bytes of a character, the way back for typed characters, and two fallbacks for a terminal
// without UTF-8: the VT100 line-drawing letter (curses ACS) and a plain ASCII look-alike; and
// the conversion of names, which are UTF-8 on Linux, to and from the screen's bytes. Everything
// but the two text conversions is allocation-free, so a signal handler may use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

char32_t Cp437ToUnicode(std::uint8_t code);

// The CP437 byte that shows `character`, for typed input; nothing when the code page has none.
// The controls below 32 and 127 are never given back: they are keys, not glyphs.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);

// The mark in the place of a character that the screen cannot show: a character that the code
// page lacks, a control character, or a byte that is not part of valid UTF-8.
inline constexpr std::uint8_t kNoGlyphMark = '?';
// The mark that stands for the part of a text cut off to fit its columns ("»").
inline constexpr std::uint8_t kCutMark = 175;

// UTF-8 text as the screen shows it, one byte per character: each character as its code page
// byte (as UnicodeToCp437 gives it), kNoGlyphMark for anything else, so that the text takes as
// many columns as it has characters and never holds a control byte.
std::string Cp437FromUtf8(std::string_view utf8);

// Screen bytes as UTF-8 text: each byte as the character that the screen shows for it.
std::string Utf8FromCp437(std::string_view cp437);

// Writes the UTF-8 bytes of `character` to `out` and returns how many (1 to 4).
std::size_t EncodeUtf8(char32_t character, char out[4]);

// The letter of the VT100 alternate character set that draws `code` (single lines stand in for
// double ones), or 0 when there is none.
char Cp437AcsLetter(std::uint8_t code);

// A printable ASCII character that looks like `code`: itself for 32-126, "-", "|" and "+" for
// line drawing, "#" for blocks and shades, a blank for 0 and 255, "?" otherwise.
char Cp437ToAscii(std::uint8_t code);

}  // namespace platform
