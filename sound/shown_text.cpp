// SPDX-License-Identifier: GPL-2.0-or-later
#include "shown_text.h"

#include "cp437.h"
#include "text_screen.h"

namespace kelvane {

// Pads or cuts to exactly `columns` characters: at 10, a 12-character name keeps 9 and the cut
// mark.
std::string ShownName(const std::string& name, std::size_t columns) {
  std::string shown = platform::Cp437FromUtf8(name);
  // Zero columns skip the cut, where `columns - 1` would wrap; the resize below then empties the
  // text.
  if (shown.size() > columns && columns > 0) {
    shown.resize(columns - 1);
    shown += static_cast<char>(platform::kCutMark);
  }
  shown.resize(columns, ' ');
  return shown;
}

// Unlike ShownName, keeps the end of a long path, marks the cut in front and never pads.
std::string ShownPath(const std::string& path, std::size_t columns) {
  const std::string shown = platform::Cp437FromUtf8(path);
  if (shown.size() <= columns) return shown;
  if (columns == 0) return {};
  return static_cast<char>(platform::kCutMark) + shown.substr(shown.size() - (columns - 1));
}

// Counts `column` itself but leaves the screen's last column out.
std::size_t QuestionColumns(int column) {
  constexpr int kLastColumn = platform::TextScreen::kColumns - 1;
  return column <= kLastColumn ? static_cast<std::size_t>(kLastColumn - column + 1) : 0;
}

std::string PathQuestion(int column, const std::string& before, const std::string& path,
                         const std::string& after) {
  const std::size_t columns = QuestionColumns(column);
  const std::size_t fixed = before.size() + after.size();
  // Only the path gives way; the comparison keeps the unsigned subtraction from wrapping.
  return before + ShownPath(path, columns > fixed ? columns - fixed : 0) + after;
}

std::string TrimRight(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  // Text of spaces alone, or none, gives an empty string.
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace kelvane
