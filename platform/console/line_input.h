// SPDX-License-Identifier: GPL-2.0-or-later
// An echoed, editable line typed at the keyboard, as DOS reads one: characters are echoed at the
// cursor in the current colours, Backspace takes the last one back, Enter ends the line and the
// cursor goes to column 1 of the next row. Extended keys and the other controls are not part of
// the line. The echo stays on the cursor's row, in the columns from the cursor up to column 79,
// so that the cursor behind it never leaves the row and nothing below is overwritten; a line
// longer than those columns shows its end, behind the cut mark.
#pragma once

#include <cstddef>
#include <string>

#include "keyboard.h"
#include "text_screen.h"

namespace platform {

// Reads a line of up to `max_length` characters and gives it back in UTF-8, the encoding of
// names on Linux: each typed character as the one the screen showed.
std::string ReadLine(TextScreen& screen, Keyboard& keys, std::size_t max_length = 255);

}  // namespace platform
