// An echoed, editable line typed at the keyboard, as DOS reads one: characters are echoed at the
// cursor, Backspace takes the last one back, Enter ends the line. Extended keys are ignored.
#pragma once

#include <cstddef>
#include <string>

#include "keyboard.h"
#include "text_screen.h"

namespace platform {

std::string ReadLine(TextScreen& screen, Keyboard& keys, std::size_t max_length = 255);

}  // namespace platform
