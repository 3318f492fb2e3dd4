// SPDX-License-Identifier: GPL-2.0-or-later
// The virtual 80x25 colour text screen with DOS console behaviour: text is written at the cursor
// in the colours last set, wraps past column 80 and scrolls below row 25. Characters are code
// page 437 bytes. Positions are column,row counted from 1. The painters paint only through it;
// a renderer shows it in the terminal and tests read its cells.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The 16 text colours by their numbers; backgrounds are the first 8.
inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kBlue = 1;
inline constexpr std::uint8_t kGreen = 2;
inline constexpr std::uint8_t kCyan = 3;
inline constexpr std::uint8_t kRed = 4;
inline constexpr std::uint8_t kMagenta = 5;
inline constexpr std::uint8_t kBrown = 6;
inline constexpr std::uint8_t kLightGray = 7;
inline constexpr std::uint8_t kDarkGray = 8;
inline constexpr std::uint8_t kLightBlue = 9;
inline constexpr std::uint8_t kLightGreen = 10;
inline constexpr std::uint8_t kLightCyan = 11;
inline constexpr std::uint8_t kLightRed = 12;
inline constexpr std::uint8_t kLightMagenta = 13;
inline constexpr std::uint8_t kYellow = 14;
inline constexpr std::uint8_t kWhite = 15;

struct Cell {
  std::uint8_t Char = ' ';
  std::uint8_t Fg = kLightGray;  // 0-15
  std::uint8_t Bg = kBlack;      // 0-7
  bool operator==(const Cell&) const = default;
};

class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  // Fills the whole screen with blanks in the current colours; the cursor goes to 1,1.
  void ClrScr();
  void GotoXY(int column, int row);
  void TextColor(int foreground);
  void TextBackground(int background);
  // Writes the characters at the cursor. "\n" ends the line (column 1 of the next row).
  void Write(std::string_view text);
  // Write, then end the line.
  void WriteLn(std::string_view text = {});

  int WhereX() const { return cursor_column_; }
  int WhereY() const { return cursor_row_; }
  int Foreground() const { return foreground_; }
  int Background() const { return background_; }
  const Cell& At(int column, int row) const;
  // The characters of one row, trailing blanks removed (for tests and the after-exit dump).
  std::string RowText(int row) const;
  // Rises with every change, so a renderer can skip an unchanged screen.
  std::uint64_t Generation() const { return generation_; }

 private:
  void Put(std::uint8_t character);
  void NewLine();
  void ScrollUp();

  std::array<Cell, kColumns * kRows> cells_{};
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  std::uint8_t foreground_ = 7;
  std::uint8_t background_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace platform
