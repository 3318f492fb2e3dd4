// SPDX-License-Identifier: GPL-2.0-or-later
// Code page 437 as the terminal shows it.
#include "cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

namespace {

using namespace platform;

TEST(Cp437, LineDrawingBecomesBoxDrawing) {
  const std::pair<int, char32_t> cases[] = {
      {186, U'║'}, {187, U'╗'}, {188, U'╝'}, {200, U'╚'}, {201, U'╔'},
      {205, U'═'}, {179, U'│'}, {196, U'─'}, {218, U'┌'}, {217, U'┘'},
      {197, U'┼'}, {206, U'╬'}, {176, U'░'}, {219, U'█'}, {254, U'■'},
  };
  for (const auto& [code, character] : cases) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(code)), character) << code;
  }
}

TEST(Cp437, EveryByteIsOneNarrowCharacterOfItsOwn) {
  // A glyph that the terminal drew two columns wide would shift the rest of the row.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const char32_t c = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_EQ(::wcwidth(static_cast<wchar_t>(c)), 1) << code;
    if (code >= 32 && code < 127) {
      EXPECT_EQ(c, static_cast<char32_t>(code));
    }
    if (code != 0) {
      EXPECT_TRUE(seen.insert(c).second) << code << " repeats a character";
    }
  }
  std::setlocale(LC_CTYPE, "C");
}

TEST(Cp437, TypedCharactersMapBackToTheirBytes) {
  for (int code = 32; code < 255; ++code) {
    if (code == 127) continue;
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(code))), code);
  }
  EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'☺'), std::nullopt) << "the glyphs of the controls are not typed";
}

TEST(Cp437, EncodesUtf8) {
  const std::pair<char32_t, std::string> cases[] = {
      {U'A', "A"},
      {U'é', "\xC3\xA9"},
      {U'═', "\xE2\x95\x90"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"},
  };
  for (const auto& [c, bytes] : cases) {
    char out[4];
    EXPECT_EQ(std::string(out, EncodeUtf8(c, out)), bytes);
  }
}

// Names are UTF-8: each character takes one cell, its code page glyph or the mark.
TEST(Cp437, ShowsUtf8TextOneCellPerCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain.raw", "plain.raw"},
      {"caf\u00E9.raw", "caf\x82.raw"},
      {"\u00C9T\u00C9\u00A3\u00DF\u00B1", "\x90T\x90\x9C\xE1\xF1"},
      {"\u2550\u2551\u00A0", "\xCD\xBA\xFF"},  // line drawing and the no-break space
      {"\u65E5\u672C.wav", "??.wav"},          // not in the code page
      {"\U0001F600", "?"},                     // four bytes, one character
      {"a\nb\tc\x01\x7F", "a?b?c??"},          // control characters
      {"\u263A\u2302", "??"},                  // the glyphs of the control bytes
      {"\xC2\x85", "?"},                       // a C1 control
      {"x\xFFy\xFE", "x?y?"},                  // bytes that never begin a character
      {"\xC3", "?"},                           // cut short at the end
      {"\xE2\x95x", "?x"},                     // cut short: one mark for the start
      {"\xC0\xAF\xE0\x80\x80", "?????"},       // overlong forms
      {"\xED\xA0\x80", "???"},                 // a surrogate
      {"\xF4\x90\x80\x80", "????"},            // past U+10FFFF
      {"\x80\xBF", "??"},                      // continuation bytes alone
      {"", ""},
  };
  for (const auto& [utf8, shown] : cases) {
    EXPECT_EQ(Cp437FromUtf8(utf8), shown) << utf8;
  }
}

TEST(Cp437, TypedBytesBecomeUtf8AndShowAsThemselves) {
  EXPECT_EQ(Utf8FromCp437("\x82t\x82.DAT"), "\u00E9t\u00E9.DAT");
  for (int code = 32; code < 256; ++code) {
    if (code == 127) continue;
    const std::string byte(1, static_cast<char>(code));
    EXPECT_EQ(Cp437FromUtf8(Utf8FromCp437(byte)), byte) << code;
  }
}

TEST(Cp437, FallsBackToAcsAndAscii) {
  struct Case {
    int code;
    char acs;
    char ascii;
  };
  const Case cases[] = {
      {186, 'x', '|'}, {205, 'q', '-'}, {201, 'l', '+'}, {187, 'k', '+'}, {200, 'm', '+'},
      {188, 'j', '+'}, {206, 'n', '+'}, {204, 't', '+'}, {185, 'u', '+'}, {219, '0', '#'},
      {177, 'a', '#'}, {'A', 0, 'A'},   {0, 0, ' '},     {255, 0, ' '},   {130, 0, '?'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437AcsLetter(static_cast<std::uint8_t>(c.code)), c.acs) << c.code;
    EXPECT_EQ(Cp437ToAscii(static_cast<std::uint8_t>(c.code)), c.ascii) << c.code;
  }
}

}  // namespace
