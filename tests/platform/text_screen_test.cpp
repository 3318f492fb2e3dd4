// SPDX-License-Identifier: GPL-2.0-or-later
// The virtual screen behaves as the DOS console: writing at the cursor in the current colours,
// wrapping past column 80, scrolling below row 25, clearing and positioning.
#include "text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Cell;
using platform::TextScreen;

// Columns and rows count from 1, and a Cell lists its character, foreground and background in that
// order.
TEST(TextScreen, StartsBlankInLightGreyOnBlackWithTheCursorHome) {
  TextScreen screen;
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 1);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(screen.At(column, row), (Cell{' ', 7, 0}));
    }
  }
}

TEST(TextScreen, WritesAtTheCursorInTheCurrentColours) {
  TextScreen screen;
  screen.GotoXY(10, 4);
  screen.TextColor(14);
  screen.TextBackground(4);
  screen.Write("Hi");
  screen.TextColor(9);
  screen.Write("!");
  EXPECT_EQ(screen.At(10, 4), (Cell{'H', 14, 4}));
  EXPECT_EQ(screen.At(11, 4), (Cell{'i', 14, 4}));
  EXPECT_EQ(screen.At(12, 4), (Cell{'!', 9, 4}));
  // The cell after the text keeps its old colours: setting a colour touches no cell until
  // something is written.
  EXPECT_EQ(screen.At(13, 4), (Cell{' ', 7, 0}));
  EXPECT_EQ(screen.WhereX(), 13);
  // RowText keeps the nine blanks before column 10 but drops those at the end of the row.
  EXPECT_EQ(screen.RowText(4), "         Hi!");
}

TEST(TextScreen, ColoursAreKeptInTheirRanges) {
  TextScreen screen;
  // Only the low four bits of a foreground and the low three of a background count: 30 becomes 14
  // and 12 becomes 4.
  screen.TextColor(14 + 16);  // a blink bit is not a colour
  screen.TextBackground(12);  // backgrounds are 0-7
  EXPECT_EQ(screen.Foreground(), 14);
  EXPECT_EQ(screen.Background(), 4);
}

TEST(TextScreen, AFullRowMovesTheCursorToTheNextRow) {
  TextScreen screen;
  screen.Write(std::string(80, 'a'));
  // The cursor wraps as soon as column 80 is filled, not when the next character comes.
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 2);
  // Of the 85 characters, 80 fill row 2 and 5 go to row 3, which leaves the cursor in column 6.
  screen.Write(std::string(85, 'b'));
  EXPECT_EQ(screen.RowText(2), std::string(80, 'b'));
  EXPECT_EQ(screen.RowText(3), "bbbbb");
  EXPECT_EQ(screen.WhereX(), 6);
}

TEST(TextScreen, LineEndsGoToColumnOneOfTheNextRow) {
  TextScreen screen;
  screen.GotoXY(30, 5);
  screen.WriteLn("x");
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 6);
  // A "\n" inside the text acts as WriteLn does and returns to column 1 too; no carriage return is
  // needed.
  screen.Write("a\nb");
  EXPECT_EQ(screen.RowText(6), "a");
  EXPECT_EQ(screen.RowText(7), "b");
}

TEST(TextScreen, WritingBelowTheLastRowScrollsUpInTheCurrentBackground) {
  TextScreen screen;
  // The 24 line ends bring the cursor to row 25 without a scroll, so the WriteLn further down
  // causes the only one.
  for (int row = 1; row <= 24; ++row) screen.WriteLn("row " + std::to_string(row));
  screen.Write("row 25");
  // Set after the text of row 25, so that only the row that the scroll opens takes the new
  // background; the rows that move up keep theirs.
  screen.TextBackground(1);
  screen.WriteLn();  // the line end on row 25 scrolls
  EXPECT_EQ(screen.RowText(1), "row 2");
  EXPECT_EQ(screen.RowText(24), "row 25");
  EXPECT_EQ(screen.RowText(25), "");
  EXPECT_EQ(screen.At(1, 25).Bg, 1);
  EXPECT_EQ(screen.At(1, 24).Bg, 0);
  EXPECT_EQ(screen.WhereY(), 25);
  EXPECT_EQ(screen.WhereX(), 1);
}

TEST(TextScreen, TheLastCellWrapsAndScrollsAtOnce) {
  TextScreen screen;
  screen.GotoXY(1, 1);
  screen.Write("top");
  screen.GotoXY(80, 25);
  // Filling the last cell scrolls within the same Write, so the character ends up in row 24 and
  // row 25 is blank again.
  screen.Write("z");
  EXPECT_EQ(screen.RowText(1), "");  // "top" scrolled away
  EXPECT_EQ(screen.At(80, 24).Char, 'z');
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 25);
}

// Clearing leaves the current colours as they are and paints even the blank cells with them.
TEST(TextScreen, ClrScrFillsWithTheCurrentColoursAndHomesTheCursor) {
  TextScreen screen;
  screen.Write("text");
  screen.TextColor(15);
  screen.TextBackground(1);
  screen.GotoXY(40, 12);
  screen.ClrScr();
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 1);
  EXPECT_EQ(screen.At(1, 1), (Cell{' ', 15, 1}));
  EXPECT_EQ(screen.At(80, 25), (Cell{' ', 15, 1}));
}

TEST(TextScreen, GotoXYOutsideTheScreenIsIgnored) {
  TextScreen screen;
  screen.GotoXY(5, 6);
  for (const auto& [column, row] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-3, 4}, {80, 25}}) {
    // The cursor returns to a known place before each try, so that an ignored move can be told
    // from one that was clamped to the edge. The last pair is the valid corner and must be obeyed.
    screen.GotoXY(5, 6);
    screen.GotoXY(column, row);
    const bool valid = column >= 1 && column <= 80 && row >= 1 && row <= 25;
    EXPECT_EQ(screen.WhereX(), valid ? column : 5) << column << "," << row;
    EXPECT_EQ(screen.WhereY(), valid ? row : 6) << column << "," << row;
  }
}

TEST(TextScreen, GenerationRisesWithEveryChangeOfTheCells) {
  TextScreen screen;
  auto seen = screen.Generation();
  screen.Write("a");
  EXPECT_GT(screen.Generation(), seen);
  seen = screen.Generation();
  screen.ClrScr();
  EXPECT_GT(screen.Generation(), seen);
  seen = screen.Generation();
  // After ClrScr the cursor is home, so this line end neither writes nor scrolls, and still the
  // generation must rise.
  screen.WriteLn();
  EXPECT_GT(screen.Generation(), seen);
}

}  // namespace
