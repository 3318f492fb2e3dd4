// SPDX-License-Identifier: GPL-2.0-or-later
// The text that stays in the terminal after the program: the screen's rows up to the last
// that is not blank.
#include "screen_dump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

std::string Dump(const platform::TextScreen& screen, bool utf8) {
  int pipe_ends[2];
  EXPECT_EQ(::pipe(pipe_ends), 0);
  platform::DumpScreen(screen, utf8, pipe_ends[1]);
  ::close(pipe_ends[1]);
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
  ::close(pipe_ends[0]);
  return text;
}

TEST(DumpScreen, GivesTheRowsUpToTheLastWrittenOne) {
  platform::TextScreen screen;
  screen.WriteLn("DOOM1.WAD or DOOM.WAD file not found.");
  screen.WriteLn();
  screen.TextBackground(4);
  screen.Write("\xC9\xCD\xBB   ");  // blanks in colour are still blanks
  EXPECT_EQ(Dump(screen, true), "DOOM1.WAD or DOOM.WAD file not found.\n\n╔═╗\n");
  EXPECT_EQ(Dump(screen, false), "DOOM1.WAD or DOOM.WAD file not found.\n\n+-+\n");
}

TEST(DumpScreen, AClearedScreenGivesNothing) {
  platform::TextScreen screen;
  screen.Write("something");
  screen.ClrScr();
  EXPECT_EQ(Dump(screen, true), "");
}

TEST(DumpScreen, AFullScreenGivesAllRowsWhole) {
  platform::TextScreen screen;
  for (int i = 0; i < 25 * 80; ++i) screen.Write("\xB1");
  const std::string dump = Dump(screen, true);
  std::string row;
  for (int i = 0; i < 80; ++i) row += "▒";
  std::string expected;
  for (int i = 0; i < 24; ++i) expected += row + "\n";  // the last cell scrolled: 24 full rows
  EXPECT_EQ(dump, expected);
}

}  // namespace
