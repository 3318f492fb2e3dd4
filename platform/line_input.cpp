#include "line_input.h"

namespace platform {

std::string ReadLine(TextScreen& screen, Keyboard& keys, std::size_t max_length) {
  std::string line;
  for (;;) {
    const std::uint8_t key = keys.ReadKey();
    if (key == 13) break;
    if (key == 0) {
      keys.ReadKey();  // the scan code of an extended key: not part of a line
    } else if (key == 8) {
      if (line.empty()) continue;
      line.pop_back();
      // Step back over the echoed character, blank it, and step back again.
      int column = screen.WhereX() - 1;
      int row = screen.WhereY();
      if (column < 1) {
        column = TextScreen::kColumns;
        row = row > 1 ? row - 1 : 1;
      }
      screen.GotoXY(column, row);
      screen.Write(" ");
      screen.GotoXY(column, row);
    } else if (key >= 32 && line.size() < max_length) {
      line.push_back(static_cast<char>(key));
      screen.Write(std::string_view(&line.back(), 1));
    }
  }
  screen.WriteLn();
  return line;
}

}  // namespace platform
