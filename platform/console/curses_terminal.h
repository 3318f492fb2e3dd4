// SPDX-License-Identifier: GPL-2.0-or-later
// The real program's frame on the terminal (ncursesw). RunInTerminal sets the locale from the
// environment, opens the terminal and checks that it can place the cursor (TERM=dumb cannot)
// and has at least 80 columns and 25 rows: any other gets a one-line message on stderr and exit
// code 1 before the program runs, so nothing is touched. Otherwise it runs `program` with the
// terminal's keyboard and clock:
//   - the virtual screen is shown in the terminal before every key is read, every wait for a key
//     and every timed wait, only when it changed, writing only the cells that changed;
//   - keys are read as the PC gives them (see key_map.h), without echo; a read of a key and a
//     wait for one block in the terminal's read, so the program sleeps until a key comes;
//   - Delay shows the screen, then sleeps.
// The terminal is restored on every way out: the program's return, an exception, and SIGINT,
// SIGTERM, SIGHUP or SIGQUIT (restore, then the signal's default action). Afterwards the text
// rows of the virtual screen are printed to stdout, so what the program wrote stays readable
// (a screen cleared at the end prints nothing). A RuntimeError is then reported as one line
// "Runtime error N" and N is the exit code; a failed memory request is error 203. Any other
// exception is a fault of the program: one line on stderr after the restore, exit code 70.
#pragma once

#include <functional>

#include "clock.h"
#include "keyboard.h"
#include "text_screen.h"

namespace platform {

// Returns the process's exit code: `program`'s result, the run-time error number, or 1 when the
// terminal cannot be used.
int RunInTerminal(TextScreen& screen, const std::function<int(Keyboard&, Clock&)>& program);

}  // namespace platform
