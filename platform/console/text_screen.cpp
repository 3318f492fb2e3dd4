// SPDX-License-Identifier: GPL-2.0-or-later
#include "text_screen.h"

#include <algorithm>

namespace platform {

// Keeps the screen as one row-by-row array of cells plus a cursor and current colours. Write
// passes each character to Put or NewLine, which wrap and scroll as needed, and the public calls
// that alter cells raise the generation a renderer compares.
void TextScreen::ClrScr() {
  cells_.fill(Cell{' ', foreground_, background_});
  cursor_column_ = 1;
  cursor_row_ = 1;
  ++generation_;
}

void TextScreen::GotoXY(int column, int row) {
  // A position off the screen leaves the cursor where it is.
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  // The generation stays as it is, since no cell changes; a renderer has to compare the cursor
  // position itself.
  cursor_column_ = column;
  cursor_row_ = row;
}

void TextScreen::TextColor(int foreground) {
  // Only the low four bits count, so 23 selects colour 7.
  foreground_ = static_cast<std::uint8_t>(foreground & 15);
}

void TextScreen::TextBackground(int background) {
  background_ = static_cast<std::uint8_t>(background & 7);
}

void TextScreen::Write(std::string_view text) {
  for (const char c : text) {
    if (c == '\n') {
      NewLine();
    } else {
      Put(static_cast<std::uint8_t>(c));
    }
  }
  ++generation_;
}

void TextScreen::WriteLn(std::string_view text) {
  Write(text);
  NewLine();
  ++generation_;
}

const Cell& TextScreen::At(int column, int row) const {
  return cells_.at(static_cast<std::size_t>((row - 1) * kColumns + (column - 1)));
}

std::string TextScreen::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= kColumns; ++column)
    text += static_cast<char>(At(column, row).Char);
  // On a blank row the search returns npos, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void TextScreen::Put(std::uint8_t character) {
  cells_[static_cast<std::size_t>((cursor_row_ - 1) * kColumns + (cursor_column_ - 1))] =
      Cell{character, foreground_, background_};
  // The wrap comes right after column 80 is filled, so a character written at 80,25 scrolls the
  // screen at once.
  if (++cursor_column_ > kColumns) NewLine();
}

void TextScreen::NewLine() {
  cursor_column_ = 1;
  if (++cursor_row_ > kRows) {
    ScrollUp();
    cursor_row_ = kRows;
  }
}

void TextScreen::ScrollUp() {
  // Copying forwards is correct for these overlapping ranges because the destination starts before
  // the source.
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', foreground_, background_});
}

}  // namespace platform
