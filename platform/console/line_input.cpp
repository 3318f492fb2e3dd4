// SPDX-License-Identifier: GPL-2.0-or-later
#include "line_input.h"

#include <algorithm>

#include "cp437.h"

namespace platform {

namespace {

constexpr int kLastEchoColumn = TextScreen::kColumns - 1;

// What the echo shows of `line` in `room` columns: the whole line, or its end behind the mark.
std::string Visible(const std::string& line, std::size_t room) {
  if (line.size() <= room) return line;
  return static_cast<char>(kCutMark) + line.substr(line.size() - (room - 1));
}

}  // namespace

std::string ReadLine(TextScreen& screen, Keyboard& keys, std::size_t max_length) {
  const int column = screen.WhereX();
  const int row = screen.WhereY();
  const auto room = static_cast<std::size_t>(std::max(1, kLastEchoColumn - column + 1));
  std::string line;  // the screen's bytes, one per character
  std::size_t shown = 0;
  for (;;) {
    const std::uint8_t key = keys.ReadKey();
    if (key == kKeyEnter) break;
    if (key == 0) {
      keys.ReadKey();  // the scan code of an extended key: not part of a line
      continue;
    }
    if (key == kKeyBackspace && !line.empty()) {
      line.pop_back();
    } else if (key >= 32 && line.size() < max_length) {
      line.push_back(static_cast<char>(key));
    } else {
      continue;
    }
    // The echo is written afresh, blanking what a longer one left.
    const std::string visible = Visible(line, room);
    screen.GotoXY(column, row);
    screen.Write(visible + std::string(shown - std::min(shown, visible.size()), ' '));
    screen.GotoXY(column + static_cast<int>(visible.size()), row);
    shown = visible.size();
  }
  screen.WriteLn();
  return Utf8FromCp437(line);
}

}  // namespace platform
