// SPDX-License-Identifier: GPL-2.0-or-later
// Keys from curses as the PC keyboard gives them.
#include "key_map.h"

#include <curses.h>
#include <gtest/gtest.h>

namespace {

using platform::DosKeys;

// Built from a character list, since a C string literal starting with the zero byte would give an
// empty string; the cast keeps F11's 133 to one byte.
std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// Keypad keys share codes with the cursor block, so KEY_A1 and KEY_HOME both give 71.
TEST(DosKeys, ExtendedKeysAreZeroAndTheScanCode) {
  const std::pair<int, int> cases[] = {
      {KEY_UP, 72},   {KEY_DOWN, 80},  {KEY_LEFT, 75},  {KEY_RIGHT, 77},  {KEY_HOME, 71},
      {KEY_END, 79},  {KEY_PPAGE, 73}, {KEY_NPAGE, 81}, {KEY_IC, 82},     {KEY_DC, 83},
      {KEY_F(1), 59}, {KEY_F(5), 63},  {KEY_F(10), 68}, {KEY_F(11), 133}, {KEY_F(12), 134},
      {KEY_A1, 71},   {KEY_C3, 81},    {KEY_B2, 76},    {KEY_BTAB, 15},
  };
  for (const auto& [key, scan] : cases) EXPECT_EQ(DosKeys(key, true), Ext(scan)) << key;
}

TEST(DosKeys, CharactersAndControls) {
  struct Case {
    std::uint32_t key;
    // Curses key codes overlap the numbers of Unicode characters, so the number alone cannot tell
    // which is meant.
    bool is_key_code;
    // Empty when the key gives nothing, as for €, which code page 437 lacks; é becomes the single
    // byte 0x82.
    std::string dos;
  };
  const Case cases[] = {
      {'q', false, "q"},     {'P', false, "P"},           {'\r', false, "\r"},
      {'\n', false, "\r"},   {KEY_ENTER, true, "\r"},     {127, false, "\b"},
      {8, false, "\b"},      {KEY_BACKSPACE, true, "\b"}, {27, false, "\x1b"},
      {U'é', false, "\x82"}, {U'ß', false, "\xE1"},       {U'€', false, ""},
      {0, false, ""},        {KEY_RESIZE, true, ""},      {KEY_MOUSE, true, ""},
      {KEY_F(13), true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DosKeys(c.key, c.is_key_code), c.dos) << c.key;
}

}  // namespace
