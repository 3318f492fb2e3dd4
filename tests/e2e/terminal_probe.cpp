// SPDX-License-Identifier: GPL-2.0-or-later
// A small program on the terminal frame, for the end-to-end tests of the terminal itself: it
// paints code page 437 line drawing in colours, then answers keys:
//   any key   its characters as "k=<codes>" on a line of its own (extended keys as 0,<scan>)
//   x         ends with exit code 3, leaving the screen as it is
//   q         clears the screen and ends with exit code 0
//   e         a run-time error 5
//   m         a fault that is not a run-time error
//   w         waits for a key without taking it, then writes "PENDING" and goes on
//   l         reads an edited line and writes it back as GOT[...]
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "curses_terminal.h"
#include "dos_error.h"
#include "line_input.h"
#include "text_screen.h"

namespace {

int Probe(platform::TextScreen& screen, platform::Keyboard& keys) {
  screen.TextBackground(4);
  screen.TextColor(14);
  screen.Write(std::string(37, ' ') + "PROBE" + std::string(38, ' '));
  screen.TextBackground(0);
  screen.TextColor(9);
  screen.WriteLn("\xC9\xCD\xCD\xCD\xBB");
  screen.WriteLn(
      "\xBA"
      "ABC"
      "\xBA");
  screen.WriteLn("\xC8\xCD\xCD\xCD\xBC");
  screen.TextColor(7);
  screen.WriteLn("PID=" + std::to_string(::getpid()) + " READY");
  for (;;) {
    const std::uint8_t key = keys.ReadKey();
    switch (key) {
      case 'x':
        return 3;
      case 'q':
        screen.ClrScr();
        return 0;
      case 'e':
        throw platform::RuntimeError(platform::kAccessDenied);
      case 'm':
        throw std::logic_error("probe fault");
      case 'w':
        screen.WriteLn("WAITING");
        keys.WaitForKey();
        screen.WriteLn("PENDING");
        break;
      case 'l':
        screen.Write("LINE? ");
        screen.WriteLn("GOT[" + platform::ReadLine(screen, keys) + "]");
        break;
      case 0:
        screen.WriteLn("k=0," + std::to_string(keys.ReadKey()));
        break;
      default:
        screen.WriteLn("k=" + std::to_string(key));
        break;
    }
  }
}

}  // namespace

int main() {
  platform::TextScreen screen;
  return platform::RunInTerminal(
      screen, [&](platform::Keyboard& keys, platform::Clock&) { return Probe(screen, keys); });
}
