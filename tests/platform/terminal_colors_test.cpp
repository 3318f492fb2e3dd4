// SPDX-License-Identifier: GPL-2.0-or-later
// The DOS text colours on curses terminals of 16, 8 and no colours.
#include "terminal_colors.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace platform;

// The two orders differ in which bit is red and which is blue, so 1 and 4 change places, and so do
// 3 and 6. The bright bit stays: 14 is 8 + 6 and becomes 8 + 3 = 11.
TEST(TerminalColors, DosOrderBecomesCursesOrder) {
  // black, blue, green, cyan, red, magenta, brown, light grey, and their bright forms
  const int curses[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int dos = 0; dos < 16; ++dos) EXPECT_EQ(CursesColor(dos), curses[dos]) << dos;
}

// Eight backgrounds are used at either depth, so sixteen foregrounds need 128 pairs and eight need
// 64. Too few pairs lower the depth even where the colours would suffice.
TEST(TerminalColors, DepthFollowsWhatTheTerminalHas) {
  EXPECT_EQ(ColorDepthOf(true, 256, 65536), ColorDepth::kSixteen);
  EXPECT_EQ(ColorDepthOf(true, 16, 256), ColorDepth::kSixteen);
  EXPECT_EQ(ColorDepthOf(true, 16, 64), ColorDepth::kEight) << "too few pairs for 16";
  EXPECT_EQ(ColorDepthOf(true, 8, 64), ColorDepth::kEight);
  EXPECT_EQ(ColorDepthOf(true, 8, 32), ColorDepth::kNone);
  EXPECT_EQ(ColorDepthOf(false, 256, 65536), ColorDepth::kNone);
}

TEST(TerminalColors, EveryCombinationHasAPairOfItsOwnInRange) {
  for (const auto& [depth, pairs] :
       {std::pair{ColorDepth::kSixteen, 128}, {ColorDepth::kEight, 64}}) {
    std::set<short> seen;
    for (int fg = 0; fg < PairedForegrounds(depth); ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        const short pair = LookOf(fg, bg, depth).pair;
        EXPECT_GE(pair, 0);
        EXPECT_LT(pair, pairs);
        // The set refuses a number it already holds, so two combinations that share a pair fail
        // here.
        EXPECT_TRUE(seen.insert(pair).second) << fg << " on " << bg;
      }
    }
    EXPECT_EQ(LookOf(7, 0, depth).pair, 0) << "light grey on black is the default pair";
  }
}

// 14 is the bright form of 6. With eight colours both share one pair and bold tells them apart;
// with sixteen each has its own pair and bold stays off.
TEST(TerminalColors, BrightIsBoldWhereOnlyEightColoursAre) {
  EXPECT_EQ(LookOf(14, 4, ColorDepth::kEight).pair, LookOf(6, 4, ColorDepth::kEight).pair);
  EXPECT_TRUE(LookOf(14, 4, ColorDepth::kEight).bold);
  EXPECT_FALSE(LookOf(6, 4, ColorDepth::kEight).bold);
  EXPECT_FALSE(LookOf(14, 4, ColorDepth::kSixteen).bold);
  EXPECT_NE(LookOf(14, 4, ColorDepth::kSixteen).pair, LookOf(6, 4, ColorDepth::kSixteen).pair);
  const CellLook highlight = LookOf(14, 1, ColorDepth::kNone);
  EXPECT_TRUE(highlight.bold);
  EXPECT_TRUE(highlight.reverse) << "a coloured background stays visible without colours";
  EXPECT_FALSE(LookOf(7, 0, ColorDepth::kNone).reverse);
}

}  // namespace
