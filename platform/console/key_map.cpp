#include "key_map.h"

#include <curses.h>

#include "cp437.h"

namespace platform {

namespace {

std::string Extended(std::uint8_t scan_code) {
  return std::string{'\0', static_cast<char>(scan_code)};
}

std::string FromKeyCode(std::uint32_t key) {
  if (key >= static_cast<std::uint32_t>(KEY_F(1)) && key <= static_cast<std::uint32_t>(KEY_F(10))) {
    return Extended(static_cast<std::uint8_t>(59 + (key - KEY_F(1))));
  }
  switch (key) {
    case KEY_UP:
      return Extended(72);
    case KEY_DOWN:
      return Extended(80);
    case KEY_LEFT:
      return Extended(75);
    case KEY_RIGHT:
      return Extended(77);
    case KEY_HOME:
    case KEY_A1:
      return Extended(71);
    case KEY_END:
    case KEY_C1:
      return Extended(79);
    case KEY_PPAGE:
    case KEY_A3:
      return Extended(73);
    case KEY_NPAGE:
    case KEY_C3:
      return Extended(81);
    case KEY_B2:
      return Extended(76);
    case KEY_IC:
      return Extended(82);
    case KEY_DC:
      return Extended(83);
    case KEY_BTAB:
      return Extended(15);
    case KEY_F(11):
      return Extended(133);
    case KEY_F(12):
      return Extended(134);
    case KEY_ENTER:
      return "\r";
    case KEY_BACKSPACE:
      return "\b";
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
      return "\r";
    case 127:
      return "\b";
    default:
      break;
  }
  if (key < 128) return std::string(1, static_cast<char>(key));
  const auto code = UnicodeToCp437(static_cast<char32_t>(key));
  return code ? std::string(1, static_cast<char>(*code)) : std::string();
}

std::string DosAltKeys(std::uint32_t key) {
  // Scan codes of the letter keys, a to z, as the PC keyboard's rows give them.
  static constexpr std::uint8_t kLetterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                        36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                        31, 20, 22, 47, 17, 45, 21, 44};
  if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
  if (key >= 'a' && key <= 'z')
    return std::string{'\0', static_cast<char>(kLetterScanCodes[key - 'a'])};
  if (key >= '1' && key <= '9') return std::string{'\0', static_cast<char>(120 + key - '1')};
  if (key == '0') return std::string{'\0', static_cast<char>(129)};
  return {};
}

}  // namespace platform
