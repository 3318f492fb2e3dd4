// The echoed, editable line: characters echo at the cursor, Backspace takes the last one back
// on the screen too, Enter ends the line; extended keys and other controls are not part of it.
#include "line_input.h"

#include <gtest/gtest.h>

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
  keys.Press(13);
  EXPECT_EQ(ReadLine(screen, keys, 3), "abc");
  EXPECT_EQ(screen.RowText(1), "abc");
}

TEST(ReadLine, BackspaceGoesBackOverARowBreak) {
  TextScreen screen;
  ScriptedKeyboard keys;
  screen.GotoXY(79, 10);
  keys.Type("xyz");  // x at 79, y at 80, z wraps to the next row
  keys.Press(8);
  keys.Press(8);
  keys.Press('Q');
  keys.Press(13);
  EXPECT_EQ(ReadLine(screen, keys), "xQ");
  EXPECT_EQ(screen.RowText(10), std::string(78, ' ') + "xQ");
  EXPECT_EQ(screen.RowText(11), "");
}

TEST(ReadLine, EchoesInTheCurrentColours) {
  TextScreen screen;
  ScriptedKeyboard keys;
  screen.TextColor(14);
  screen.TextBackground(1);
  keys.Type("k");
  keys.Press(13);
  ReadLine(screen, keys);
  EXPECT_EQ(screen.At(1, 1), (platform::Cell{'k', 14, 1}));
}

}  // namespace
