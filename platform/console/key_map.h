// SPDX-License-Identifier: GPL-2.0-or-later
// The PC keyboard's characters for a key read from curses (wget_wch): ASCII as it is, Enter 13
// (also "\n" and the keypad's Enter), Backspace 8 (also 127 and curses' KEY_BACKSPACE), Esc 27,
// an extended key as 0 followed by its PC scan code (arrows, Home, End, PgUp, PgDn, Ins, Del,
// F1-F12, the keypad's corners and centre, Shift-Tab), a typed non-ASCII character as its code
// page 437 byte. A key with no PC meaning (a window resize, a mouse event, a character outside
// the code page) gives nothing.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// `key` as wget_wch gave it; `is_key_code` when it returned KEY_CODE_YES.
std::string DosKeys(std::uint32_t key, bool is_key_code);

// The PC keyboard's characters for Alt with `key`, which a terminal sends as Esc followed at once
// by the key: 0 and the scan code for a letter or digit, nothing for any other key.
std::string DosAltKeys(std::uint32_t key);

}  // namespace platform
