// SPDX-License-Identifier: GPL-2.0-or-later
// The text of the virtual screen as plain lines, for the terminal after the program has ended:
// rows 1 up to the last row that is not blank, trailing blanks removed, in UTF-8 or, for a
// terminal without it, in ASCII look-alikes. Allocation-free, so a signal handler may call it.
#pragma once

#include "text_screen.h"

namespace platform {

// Writes the lines to the file descriptor `fd`.
void DumpScreen(const TextScreen& screen, bool utf8, int fd);

}  // namespace platform
