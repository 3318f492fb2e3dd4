// SPDX-License-Identifier: GPL-2.0-or-later
// match_color's rules: nearest by squared distance, ties to the lowest index, an exact colour
// found at its first occurrence without the cache, the first colour of a cell deciding for the
// cell, and index 0 never remembered.
#include "color_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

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
  EXPECT_EQ(matcher.match_color({17, 17, 17}), 5);
  EXPECT_EQ(matcher.match_color({22, 22, 22}), 5);  // same cell, although 6 is nearer
  EXPECT_EQ(matcher.match_color({24, 24, 24}), 6);  // the next cell is searched
}

// An unedited round trip gives back the palette's own colours: each must keep its index,
// whatever colour of its cell came first.
TEST(match_color, an_exact_colour_bypasses_the_cell_and_leaves_it_empty) {
  palette colors = distant_palette();
  colors[5] = {16, 16, 16};
  colors[6] = {23, 23, 23};
  colors[7] = {23, 23, 23};
  color_matcher matcher(colors);
  EXPECT_EQ(matcher.match_color({17, 17, 17}), 5);  // fills the cell with 5
  EXPECT_EQ(matcher.match_color({23, 23, 23}), 6);  // exact: its first index, not the cell's
  color_matcher fresh(colors);
  EXPECT_EQ(fresh.match_color({23, 23, 23}), 6);  // exact, and the cell stays empty,
  EXPECT_EQ(fresh.match_color({17, 17, 17}), 5);  // so this one is searched for itself
}

TEST(match_color, index_zero_is_never_remembered) {
  palette colors = distant_palette();
  colors[0] = {16, 16, 16};
  colors[6] = {23, 23, 23};
  color_matcher matcher(colors);
  EXPECT_EQ(matcher.match_color({17, 17, 17}), 0);
  EXPECT_EQ(matcher.match_color({22, 22, 22}), 6);  // searched again with its own value
  EXPECT_EQ(matcher.match_color({17, 17, 17}), 6);  // and now the cell holds 6 for good
  EXPECT_EQ(matcher.match_color({16, 16, 16}), 0);  // an exact colour still finds its index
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

// The search as plainly as it can be written: every index in turn, a strictly smaller distance
// taking the place of the best.
int reference_nearest(const palette& colors, rgb c) {
  int best = 0;
  long best_distance = 1L << 40;
  for (int i = 0; i < 256; ++i) {
    const long dr = c.red - colors[i].red, dg = c.green - colors[i].green,
               db = c.blue - colors[i].blue;
    if (db * db + dr * dr + dg * dg < best_distance) {
      best_distance = db * db + dr * dr + dg * dg;
      best = i;
    }
  }
  return best;
}

TEST(match_color, nearest_index_agrees_with_the_plain_search) {
  std::mt19937 random(20240611);
  const auto channel = [&] { return static_cast<std::uint8_t>(random() & 255); };
  std::vector<std::pair<std::string, palette>> palettes;

  palette any;
  for (rgb& color : any) color = {channel(), channel(), channel()};
  palettes.emplace_back("random", any);

  // A few colours repeated all over, and pairs placed evenly about the same points, so that
  // many colours lie at equal distances from several entries.
  palette ties;
  const rgb seeds[4] = {{0, 0, 0}, {128, 128, 128}, {96, 32, 200}, {255, 255, 255}};
  for (std::size_t i = 0; i < ties.size(); ++i) {
    const rgb seed = seeds[random() % 4];
    const int step = static_cast<int>(random() % 3) * 8;
    const int sign = i % 2 == 0 ? 1 : -1;
    const auto shifted = [&](int value) {
      return static_cast<std::uint8_t>(std::clamp(value + sign * step, 0, 255));
    };
    ties[i] = {shifted(seed.red), shifted(seed.green), shifted(seed.blue)};
  }
  palettes.emplace_back("ties", ties);

  palette same;
  same.fill(rgb{90, 60, 30});
  palettes.emplace_back("all equal", same);

  // Sixteen ramps down to black, as a game palette has them: mostly dark reds, browns and
  // greys, with black and near-black repeated.
  palette game;
  const rgb tops[16] = {{255, 80, 80},   {255, 255, 255}, {200, 150, 110}, {230, 180, 150},
                        {160, 110, 70},  {255, 30, 30},   {120, 255, 120}, {190, 130, 60},
                        {220, 220, 170}, {150, 150, 150}, {110, 90, 60},   {140, 100, 90},
                        {100, 100, 255}, {255, 255, 100}, {255, 160, 60},  {200, 80, 200}};
  for (int i = 0; i < 256; ++i) {
    const int step = 16 - i % 16;
    game[i] = {static_cast<std::uint8_t>(tops[i / 16].red * step / 16),
               static_cast<std::uint8_t>(tops[i / 16].green * step / 16),
               static_cast<std::uint8_t>(tops[i / 16].blue * step / 16)};
  }
  palettes.emplace_back("game", game);

  // Both corners of every cell of rgbmap, which take in the edges of every larger block of
  // the cube, then random colours.
  std::vector<rgb> probes;
  for (int key = 0; key < 32768; ++key) {
    const int r = (key >> 10) * 8, g = (key >> 5 & 31) * 8, b = (key & 31) * 8;
    probes.push_back(
        {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)});
    probes.push_back({static_cast<std::uint8_t>(r + 7), static_cast<std::uint8_t>(g + 7),
                      static_cast<std::uint8_t>(b + 7)});
  }
  for (int n = 0; n < 200000; ++n) probes.push_back({channel(), channel(), channel()});

  for (const auto& [name, colors] : palettes) {
    const color_matcher matcher(colors);
    for (const rgb c : probes) {
      ASSERT_EQ(matcher.nearest_index(c), reference_nearest(colors, c))
          << name << " palette, colour " << int{c.red} << ' ' << int{c.green} << ' ' << int{c.blue};
    }
  }
}

}  // namespace
}  // namespace qtest
