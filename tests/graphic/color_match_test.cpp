// match_color's rules: nearest by squared distance, ties to the lowest index, an exact colour
// found at its first occurrence, the first colour of a cell deciding for the cell, and index 0
// never remembered.
#include "color_match.h"

#include <gtest/gtest.h>

namespace qtest {
namespace {

using quillon::color_matcher;
using quillon::palette;
using quillon::rgb;

// Every entry far away from the colours the tests use, unless a test sets it.
palette distant_palette() {
  palette colors;
  colors.fill(rgb{255, 0, 255});
  return colors;
}

TEST(match_color, ties_go_to_the_lowest_index) {
  palette colors = distant_palette();
  colors[9] = {100, 100, 110};
  colors[7] = {100, 100, 90};
  color_matcher matcher(colors);
  EXPECT_EQ(matcher.match_color({100, 100, 100}), 7);
}

TEST(match_color, an_exact_colour_is_found_at_its_first_occurrence) {
  palette colors = distant_palette();
  colors[200] = {10, 20, 30};
  colors[40] = {10, 20, 30};
  colors[41] = {10, 20, 31};
  color_matcher matcher(colors);
  EXPECT_EQ(matcher.match_color({10, 20, 30}), 40);
}

TEST(match_color, distance_needs_more_than_16_bits) {
  palette colors = distant_palette();
  colors[3] = {0, 0, 0};
  colors[4] = {255, 255, 255};
  color_matcher matcher(colors);
  EXPECT_EQ(matcher.match_color({250, 250, 250}), 4);
  EXPECT_EQ(matcher.match_color({1, 1, 1}), 3);
}

TEST(match_color, first_colour_of_a_cell_decides_for_the_cell) {
  palette colors = distant_palette();
  colors[5] = {16, 16, 16};
  colors[6] = {23, 23, 23};
  color_matcher matcher(colors);
  EXPECT_EQ(matcher.match_color({16, 16, 16}), 5);
  EXPECT_EQ(matcher.match_color({23, 23, 23}), 5);  // same cell, although 6 is exact
  EXPECT_EQ(matcher.match_color({24, 24, 24}), 6);  // the next cell is searched
}

TEST(match_color, index_zero_is_never_remembered) {
  palette colors = distant_palette();
  colors[0] = {16, 16, 16};
  colors[6] = {23, 23, 23};
  color_matcher matcher(colors);
  EXPECT_EQ(matcher.match_color({16, 16, 16}), 0);
  EXPECT_EQ(matcher.match_color({23, 23, 23}), 6);  // searched again with its own value
  EXPECT_EQ(matcher.match_color({16, 16, 16}), 6);  // and now the cell holds 6 for good
}

TEST(match_color, brute_force_agrees_on_every_cell) {
  palette colors;
  for (int i = 0; i < 256; ++i) {
    colors[i] = {static_cast<std::uint8_t>(i * 37 % 256), static_cast<std::uint8_t>(i * 91 % 256),
                 static_cast<std::uint8_t>(i * 53 % 256)};
  }
  const color_matcher matcher(colors);
  for (int key = 0; key < 32768; key += 7) {
    const rgb c{static_cast<std::uint8_t>((key >> 10) * 8 + 3),
                static_cast<std::uint8_t>((key >> 5 & 31) * 8 + 5),
                static_cast<std::uint8_t>((key & 31) * 8 + 1)};
    int best = 0;
    long best_distance = 1L << 40;
    for (int i = 0; i < 256; ++i) {
      const long dr = c.red - colors[i].red, dg = c.green - colors[i].green,
                 db = c.blue - colors[i].blue;
      if (dr * dr + dg * dg + db * db < best_distance) {
        best_distance = dr * dr + dg * dg + db * db;
        best = i;
      }
    }
    ASSERT_EQ(matcher.nearest_index(c), best) << key;
  }
}

}  // namespace
}  // namespace qtest
