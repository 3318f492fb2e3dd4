// SPDX-License-Identifier: GPL-2.0-or-later
// The PC keyboard as the sound editor reads it: one character at a time, without echo. An
// extended key arrives as kExtendedKey (0) followed by its PC scan code (the kKey... scan codes
// below); Enter and Backspace are characters of their own.
#pragma once

#include <cstdint>

namespace platform {

// The character that announces an extended key.
inline constexpr std::uint8_t kExtendedKey = 0;
// Characters.
inline constexpr std::uint8_t kKeyBackspace = 8;
inline constexpr std::uint8_t kKeyEnter = 13;
// Scan codes of the extended keys; F1 to F10 are kKeyF1 to kKeyF1 + 9, Alt-1 to Alt-9 are
// kKeyAlt1 to kKeyAlt1 + 8.
inline constexpr std::uint8_t kKeyShiftTab = 15;
inline constexpr std::uint8_t kKeyF1 = 59;
inline constexpr std::uint8_t kKeyHome = 71;
inline constexpr std::uint8_t kKeyUp = 72;
inline constexpr std::uint8_t kKeyPgUp = 73;
inline constexpr std::uint8_t kKeyLeft = 75;
inline constexpr std::uint8_t kKeyPad5 = 76;  // the keypad's centre
inline constexpr std::uint8_t kKeyRight = 77;
inline constexpr std::uint8_t kKeyEnd = 79;
inline constexpr std::uint8_t kKeyDown = 80;
inline constexpr std::uint8_t kKeyPgDn = 81;
inline constexpr std::uint8_t kKeyIns = 82;
inline constexpr std::uint8_t kKeyDel = 83;
inline constexpr std::uint8_t kKeyAlt1 = 120;
inline constexpr std::uint8_t kKeyAlt0 = 129;
inline constexpr std::uint8_t kKeyF11 = 133;
inline constexpr std::uint8_t kKeyF12 = 134;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Blocks until a character is available and takes it.
  virtual std::uint8_t ReadKey() = 0;
  // Blocks until a character is waiting, without taking it: the next ReadKey returns it.
  virtual void WaitForKey() = 0;
};

}  // namespace platform
