// SPDX-License-Identifier: GPL-2.0-or-later
#include "key_map.h"

#include <curses.h>

#include "cp437.h"
#include "keyboard.h"

namespace platform {

namespace {

// Turns one key from curses into the bytes a DOS program would read: two for an extended key, one
// for a character, none for a key that is dropped. DosKeys sends curses key codes through
// FromKeyCode and converts typed characters itself, while DosAltKeys takes the key that followed
// an Esc.
std::string Extended(std::uint8_t scan_code) {
  // The braces list the characters, so the leading 0 is stored like any other and the size is 2; a
  // C string would end at it.
  return std::string{static_cast<char>(kExtendedKey), static_cast<char>(scan_code)};
}

std::string FromKeyCode(std::uint32_t key) {
  // F1 to F10 have consecutive scan codes, so F3 gives 59 + 2 = 61. F11 and F12 do not continue
  // that run and need their own cases.
  if (key >= static_cast<std::uint32_t>(KEY_F(1)) && key <= static_cast<std::uint32_t>(KEY_F(10))) {
    return Extended(static_cast<std::uint8_t>(kKeyF1 + (key - KEY_F(1))));
  }
  switch (key) {
    case KEY_UP:
      return Extended(kKeyUp);
    case KEY_DOWN:
      return Extended(kKeyDown);
    case KEY_LEFT:
      return Extended(kKeyLeft);
    case KEY_RIGHT:
      return Extended(kKeyRight);
    case KEY_HOME:
    case KEY_A1:
      return Extended(kKeyHome);
    case KEY_END:
    case KEY_C1:
      return Extended(kKeyEnd);
    case KEY_PPAGE:
    case KEY_A3:
      return Extended(kKeyPgUp);
    case KEY_NPAGE:
    case KEY_C3:
      return Extended(kKeyPgDn);
    case KEY_B2:
      return Extended(kKeyPad5);
    case KEY_IC:
      return Extended(kKeyIns);
    case KEY_DC:
      return Extended(kKeyDel);
    case KEY_BTAB:
      return Extended(kKeyShiftTab);
    case KEY_F(11):
      return Extended(kKeyF11);
    case KEY_F(12):
      return Extended(kKeyF12);
    case KEY_ENTER:
      return std::string(1, static_cast<char>(kKeyEnter));
    case KEY_BACKSPACE:
      return std::string(1, static_cast<char>(kKeyBackspace));
    default:
      return {};
  }
}

}  // namespace

std::string DosKeys(std::uint32_t key, bool is_key_code) {
  if (is_key_code) return FromKeyCode(key);
  switch (key) {
    case 0:
      return {};  // a lone 0 would be taken as the start of an extended key
    case '\n':
      return std::string(1, static_cast<char>(kKeyEnter));
    case 127:  // the DEL character, which many terminals send for Backspace
      return std::string(1, static_cast<char>(kKeyBackspace));
    default:
      break;
  }
  // The remaining ASCII passes unchanged, control characters included: Esc stays 27 and a carriage
  // return is already kKeyEnter.
  if (key < 128) return std::string(1, static_cast<char>(key));
  const auto code = UnicodeToCp437(static_cast<char32_t>(key));
  return code ? std::string(1, static_cast<char>(*code)) : std::string();
}

std::string DosAltKeys(std::uint32_t key) {
  // Scan codes of the letter keys, a to z, as the PC keyboard's rows give them.
  static constexpr std::uint8_t kLetterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                        36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                        31, 20, 22, 47, 17, 45, 21, 44};
  // Alt with a letter has one scan code whatever the case, so 'C' and 'c' both give 46.
  if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
  if (key >= 'a' && key <= 'z')
    return Extended(kLetterScanCodes[key - 'a']);
  // '3' gives 120 + 2 = 122. '0' sorts before '1' but its scan code comes after that of '9', hence
  // the separate line.
  if (key >= '1' && key <= '9') return Extended(static_cast<std::uint8_t>(kKeyAlt1 + key - '1'));
  if (key == '0') return Extended(kKeyAlt0);
  return {};
}

}  // namespace platform
