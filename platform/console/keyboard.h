// The PC keyboard as the sound editor reads it: one character at a time, without echo. An
// extended key arrives as 0 followed by its PC scan code (Up 72, Down 80, Left 75, Right 77,
// Home 71, End 79, PgUp 73, PgDn 81, Ins 82, Del 83, F1-F10 59-68). Enter is 13, Backspace 8,
// Esc 27.
#pragma once

#include <cstdint>

namespace platform {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Blocks until a character is available and takes it.
  virtual std::uint8_t ReadKey() = 0;
  // True when a character is waiting; does not take it.
  virtual bool KeyPressed() = 0;
};

}  // namespace platform
