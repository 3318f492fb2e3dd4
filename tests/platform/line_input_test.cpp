// SPDX-License-Identifier: GPL-2.0-or-later
// The echoed, editable line: characters echo at the cursor, Backspace takes the last one back
// on the screen too, Enter ends the line; extended keys and other controls are not part of it.
#include "line_input.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "cp437.h"
#include "fakes.h"
#include "text_screen.h"

namespace {

using platform::ReadLine;
using platform::TextScreen;
using testing_support::ScriptedKeyboard;

TEST(ReadLine, EchoesEditsAndEndsTheLine) {
  struct Case {
    const char* name;
    std::vector<int> keys;  // -n is the extended key with scan code n
    std::string line;
  };
  const Case cases[] = {
      {"plain", {'a', 'b', 'c', 13}, "abc"},
      {"backspace", {'a', 'b', 8, 'c', 13}, "ac"},
      {"backspace on an empty line", {8, 8, 'x', 13}, "x"},
      {"extended keys are ignored", {'a', -75, -72, 'b', 13}, "ab"},
      {"controls are ignored", {'a', 27, 9, 1, 'b', 13}, "ab"},
      {"empty", {13}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    ScriptedKeyboard keys;
    for (const int k : c.keys) {
      if (k < 0) {
        keys.Extended(static_cast<std::uint8_t>(-k));
      } else {
        keys.Press(static_cast<std::uint8_t>(k));
      }
    }
    screen.GotoXY(5, 3);
    screen.Write(">");
    EXPECT_EQ(ReadLine(screen, keys), c.line);
    EXPECT_EQ(screen.RowText(3), "    >" + c.line) << "the screen shows the line as it ended";
    EXPECT_EQ(screen.WhereX(), 1);
    EXPECT_EQ(screen.WhereY(), 4);
    EXPECT_EQ(keys.Left(), 0u);
  }
}

TEST(ReadLine, StopsTakingCharactersAtTheMaximumLength) {
  TextScreen screen;
  ScriptedKeyboard keys;
  keys.Type("abcdef");
  keys.Press(platform::kKeyEnter);
  EXPECT_EQ(ReadLine(screen, keys, 3), "abc");
  EXPECT_EQ(screen.RowText(1), "abc");
}

// The echo keeps to the columns from the cursor to 79 of its row: a longer line shows its end
// behind the cut mark, so nothing wraps onto the next row and the cursor stays behind the echo.
TEST(ReadLine, KeepsTheEchoWithinItsRow) {
  constexpr int kColumn = 42;  // as behind the save question: room for 38 characters
  struct Case {
    const char* name;
    int typed;       // characters typed, 'a' to 'z' over and over
    int backspaces;  // then taken back
    std::string echo;
  };
  const auto letters = [](int from, int count) {
    std::string text;
    for (int i = from; i < from + count; ++i) text += static_cast<char>('a' + i % 26);
    return text;
  };
  const std::string mark(1, static_cast<char>(platform::kCutMark));
  const Case cases[] = {
      {"fits with a column to spare", 37, 0, letters(0, 37)},
      {"fills the room", 38, 0, letters(0, 38)},
      {"one too many", 39, 0, mark + letters(2, 37)},
      {"255 characters", 255, 0, mark + letters(218, 37)},
      {"taken back until it fits again", 40, 2, letters(0, 38)},
      {"taken back while still too long", 60, 10, mark + letters(13, 37)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    ScriptedKeyboard keys;
    screen.GotoXY(1, 21);
    screen.Write("[P]lay");
    screen.GotoXY(kColumn, 20);
    const std::string line = letters(0, c.typed);
    keys.Type(line);
    for (int i = 0; i < c.backspaces; ++i) keys.Press(platform::kKeyBackspace);
    keys.Press(platform::kKeyEnter);
    EXPECT_EQ(ReadLine(screen, keys), line.substr(0, line.size() - c.backspaces));
    EXPECT_EQ(screen.RowText(20), std::string(kColumn - 1, ' ') + c.echo);
    EXPECT_EQ(screen.At(80, 20).Char, ' ') << "the last column is the cursor's";
    EXPECT_EQ(screen.RowText(21), "[P]lay");
    EXPECT_EQ(screen.WhereX(), 1);
    EXPECT_EQ(screen.WhereY(), 21);
  }
}

// While the line is typed, the cursor waits right behind the echo, on the echo's row.
TEST(ReadLine, CursorWaitsBehindTheEcho) {
  class Watching : public ScriptedKeyboard {
   public:
    explicit Watching(const TextScreen& screen) : screen_(screen) {}
    std::uint8_t ReadKey() override {
      cursor.emplace_back(screen_.WhereX(), screen_.WhereY());
      return ScriptedKeyboard::ReadKey();
    }
    std::vector<std::pair<int, int>> cursor;

   private:
    const TextScreen& screen_;
  };
  TextScreen screen;
  Watching keys(screen);
  screen.GotoXY(77, 5);
  keys.Type("abcd");
  keys.Press(platform::kKeyBackspace);
  keys.Press(platform::kKeyEnter);
  EXPECT_EQ(ReadLine(screen, keys), "abc");
  const std::vector<std::pair<int, int>> expected = {{77, 5}, {78, 5}, {79, 5},
                                                     {80, 5}, {80, 5}, {80, 5}};
  EXPECT_EQ(keys.cursor, expected);
  EXPECT_EQ(screen.RowText(5), std::string(76, ' ') + "abc");
}

// Typed characters arrive as the screen's bytes; the line is given back as UTF-8.
TEST(ReadLine, GivesTheLineBackInUtf8) {
  TextScreen screen;
  ScriptedKeyboard keys;
  keys.Type("\x82t\x82.dat \x9C\xE1");  // é t é . d a t, a blank, £ and ß
  keys.Press(platform::kKeyEnter);
  EXPECT_EQ(ReadLine(screen, keys), "\u00E9t\u00E9.dat \u00A3\u00DF");
  EXPECT_EQ(screen.RowText(1), "\x82t\x82.dat \x9C\xE1");
}

TEST(ReadLine, EchoesInTheCurrentColours) {
  TextScreen screen;
  ScriptedKeyboard keys;
  screen.TextColor(14);
  screen.TextBackground(1);
  keys.Type("k");
  keys.Press(platform::kKeyEnter);
  ReadLine(screen, keys);
  EXPECT_EQ(screen.At(1, 1), (platform::Cell{'k', 14, 1}));
}

}  // namespace
