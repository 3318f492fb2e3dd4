// SPDX-License-Identifier: GPL-2.0-or-later
// The picture layout both ways, in memory: encoding from map/invis and decoding into graphbuf.
#include "picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "failure.h"
#include "fixtures.h"
#include "memory_source.h"
#include "plain_decoding.h"

namespace qtest {
namespace {

using quillon::bytes;

// Checks the picture layout from both sides: rows of palette indices, -1 for transparent, go
// through image_of and encode into a lump, and decode turns a lump back into such rows. Worked
// examples pin exact sizes and offsets, and the failure tests cover data cut short, a post past
// the end of the picture and an encoder overflow. For variety, wild_columns makes repeatable
// pseudo-random column data, on which decode_columns and decode_indices must agree with
// decode_plainly.
struct image {
  int width, height;
  bytes map, invis;  // raster order
};

image image_of(const std::vector<std::vector<int>>& rows) {
  // The first row sets the width, so there must be at least one row and all must be equally long.
  image im{static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), {}, {}};
  for (const auto& row : rows) {
    for (const int index : row) {
      // A transparent pixel gets index 0 in map, which is also a real colour; only invis tells the
      // two apart.
      im.map.push_back(static_cast<std::uint8_t>(index < 0 ? 0 : index));
      im.invis.push_back(index < 0 ? 1 : 0);
    }
  }
  return im;
}

bytes encode(const image& im, std::int16_t left, std::int16_t top) {
  const auto columns = quillon::encode_columns(im.map, im.invis, im.width, im.height);
  return quillon::lump_bytes(
      {static_cast<std::int16_t>(im.width), static_cast<std::int16_t>(im.height), left, top},
      columns);
}

// Decodes a lump as extraction does and gives the picture back as rows (-1 transparent).
std::vector<std::vector<int>> decode(const bytes& lump) {
  const int width = static_cast<std::int16_t>(wadtools::GetLe16(lump, 0));
  const int height = static_cast<std::int16_t>(wadtools::GetLe16(lump, 2));
  quillon::palette identity;
  // Red carries the index and green stays 0, so a decoded pixel can be read back as its index.
  for (int i = 0; i < 256; ++i) identity[i] = {static_cast<std::uint8_t>(i), 0, 0};
  bytes graphbuf = quillon::make_graphbuf(width, height);
  qtest::memory_source source(
      std::span<const std::uint8_t>(lump).subspan(8 + 4 * static_cast<std::size_t>(width)));
  EXPECT_EQ(quillon::decode_columns(source, width, height, identity, graphbuf),
            quillon::decode_result::complete);
  std::vector<std::vector<int>> rows(height, std::vector<int>(width));
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const std::uint8_t* t = graphbuf.data() + 3 * (r * width + c);
      // Green is 255 only where no post covered the pixel (0,255,255). Index 5 arrives as 5,0,0
      // and gives 5; an uncovered pixel gives -1.
      rows[r][c] = t[1] == 255 ? -1 : t[0];
    }
  }
  return rows;
}

// The 30 bytes are 8 of header, 2 * 4 of offsets and two columns of 7: a post of two pixels takes
// 2 + 4 bytes, and the end marker one more.
TEST(picture_layout, two_by_three_example_is_exactly_thirty_bytes) {
  const std::vector<std::vector<int>> rows{{5, -1}, {6, 7}, {-1, 8}};
  EXPECT_EQ(encode(image_of(rows), 1, 3), two_by_three_lump());
  EXPECT_EQ(picture_lump(rows, 1, 3), two_by_three_lump());
  EXPECT_EQ(decode(two_by_three_lump()), rows);
}

TEST(picture_layout, full_screen_picture_has_one_post_of_200_pixels_a_column) {
  std::vector<std::vector<int>> rows(200, std::vector<int>(320));
  for (int r = 0; r < 200; ++r) {
    for (int c = 0; c < 320; ++c) rows[r][c] = (r * 5 + c) % 255;
  }
  const bytes lump = encode(image_of(rows), 160, 0);
  // 8 + 320 * 4 = 1288 bytes come before the columns. Each column takes 205: top, count and a pad
  // byte, 200 pixels, another pad byte and the 0xFF marker. 1288 + 320 * 205 = 66888.
  ASSERT_EQ(lump.size(), 66888u);
  for (std::size_t c = 0; c < 320; ++c) {
    const std::uint32_t at = wadtools::GetLe32(lump, 8 + 4 * c);
    EXPECT_EQ(at, 1288 + 205 * c);
    EXPECT_EQ(lump[at], 0);
    EXPECT_EQ(lump[at + 1], 200);
    EXPECT_EQ(lump[at + 204], 0xFF);
  }
  EXPECT_EQ(decode(lump), rows);
}

TEST(picture_layout, sprite_with_holes_keeps_maximal_posts) {
  // Column 0 alternates opaque and transparent; column 1 is opaque but for one hole; column 2
  // is a single run of 200 pixels.
  std::vector<std::vector<int>> rows(200, std::vector<int>(3));
  for (int r = 0; r < 200; ++r) rows[r] = {r % 2 == 0 ? 40 : -1, r == 150 ? -1 : 41, 42};
  const bytes lump = encode(image_of(rows), 1, 200);
  const std::size_t column0 = wadtools::GetLe32(lump, 8);
  const std::size_t column1 = wadtools::GetLe32(lump, 12);
  const std::size_t column2 = wadtools::GetLe32(lump, 16);
  // The 100 opaque even rows are posts of one pixel, 1 + 4 bytes each, and the marker ends the
  // column.
  EXPECT_EQ(column1 - column0, 100 * 5 + 1u);
  // The hole at row 150 splits the column into rows 0 to 149 and 151 to 199, posts of 150 and 49
  // pixels with 4 bytes more for each.
  EXPECT_EQ(column2 - column1, (150 + 4) + (49 + 4) + 1u);
  EXPECT_EQ(lump[column1 + 154], 151);  // second post starts at row 151
  EXPECT_EQ(lump[column1 + 155], 49);
  EXPECT_EQ(lump.size() - column2, 205u);
  EXPECT_EQ(decode(lump), rows);
}

TEST(picture_layout, empty_picture_is_one_marker_a_column) {
  const std::vector<std::vector<int>> rows(7, std::vector<int>(11, -1));
  const bytes lump = encode(image_of(rows), 5, 7);
  EXPECT_EQ(lump.size(), 8 + 5 * 11u);
  // The last column's marker follows the header, 44 bytes of offsets and the ten markers before
  // it, so it is the lump's final byte, at 62 of 63.
  EXPECT_EQ(wadtools::GetLe32(lump, 8 + 4 * 10), 8 + 44 + 10u);
  EXPECT_EQ(decode(lump), rows);
}

TEST(picture_layout, decoding_stops_at_the_end_of_the_data_or_of_graphbuf) {
  const quillon::palette colors = working_palette();
  bytes graphbuf = quillon::make_graphbuf(2, 3);
  const bytes lump = two_by_three_lump();
  // The cuts run from no column data at all to everything but the last 0xFF. Even that one missing
  // byte counts as truncated, since the last column is never closed.
  for (std::size_t cut = 16; cut < lump.size(); ++cut) {
    qtest::memory_source source(std::span<const std::uint8_t>(lump).subspan(16, cut - 16));
    EXPECT_EQ(quillon::decode_columns(source, 2, 3, colors, graphbuf),
              quillon::decode_result::truncated)
        << cut;
  }
  // Column 0 is empty. In column 1 the third pixel would be n = 1 * 3 + 1 + 2 = 6, one past the
  // last of the 2 * 3 pixels.
  const bytes over{0xFF, 1, 3, 9, 9, 9, 9, 9, 0xFF};  // column 1: rows 1 to 3 of 3
  qtest::memory_source source(over);
  EXPECT_EQ(quillon::decode_columns(source, 2, 3, colors, graphbuf),
            quillon::decode_result::graphbuf_overflow);
}

TEST(picture_layout, compbuf_overflow_is_reported_before_the_column_that_may_not_fit) {
  std::vector<std::vector<int>> rows(200, std::vector<int>(320, 3));
  // With every odd row transparent, a column is 100 posts of one pixel, 100 * 5 + 1 = 501 bytes.
  // The 159 columns before column 159 take 159 * 501 = 79659, the number in the message.
  for (std::size_t r = 1; r < 200; r += 2) rows[r].assign(320, -1);
  const image im = image_of(rows);
  try {
    quillon::encode_columns(im.map, im.invis, im.width, im.height);
    FAIL() << "no overflow";
  } catch (const quillon::fatal_error& e) {
    EXPECT_EQ(e.status(), 9);
    EXPECT_EQ(e.message(), "compbuf overflow\ni:x 159:320 79659\n");
  }
  rows.resize(60);  // 151 bytes a column, 48320 in all
  const image smaller = image_of(rows);
  EXPECT_NO_THROW(quillon::encode_columns(smaller.map, smaller.invis, 320, 60));
}

// Column data with posts anywhere a byte can put them: overlapping, out of order, and running
// past the bottom of their column into the next ones (by up to 509 pixels), most of all in the
// columns where one band of the decoding ends and the next begins.
bytes wild_columns(int width, int height, std::uint32_t seed) {
  std::uint32_t state = seed;
  const auto random = [&](std::uint32_t below) {
    // The unsigned state wraps modulo 2^32, so a seed gives the same data on each run. The low
    // bits of such a generator repeat quickly, hence the shift by 8 before the remainder.
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % below;
  };
  bytes columns;
  for (int c = 0; c < width; ++c) {
    // The first post of these columns starts at row 252 to 254 and has 253 to 255 pixels, so in a
    // low picture it crosses into later columns. The last two columns are left out.
    const bool at_an_edge = (c % 64 >= 62 || c % 1024 >= 1022) && c < width - 2;
    // The last columns mostly end the picture cleanly, so that most cases decode completely.
    const bool near_the_end = static_cast<std::int64_t>(width - c) * height < 520;
    // A post reaches at most 254 + 255 = 509 pixels from the start of its column, so only columns
    // with fewer than 520 pixels left can overflow the picture. Three in four of those stay empty.
    const std::uint32_t posts = near_the_end && random(4) != 0 ? 0 : random(at_an_edge ? 4 : 3);
    for (std::uint32_t p = 0; p < posts; ++p) {
      // The top stays below 255, because 0xFF there would be read as the end of the column. It may
      // lie up to 7 rows below the bottom edge.
      const auto top = static_cast<std::uint8_t>(
          at_an_edge && p == 0 ? 254 - random(3) : random(std::min(255, height + 8)));
      const auto count =
          static_cast<std::uint8_t>(at_an_edge && p == 0 ? 255 - random(3) : 1 + random(40));
      columns.insert(columns.end(), {top, count, 0});
      for (int k = 0; k < count; ++k) columns.push_back(static_cast<std::uint8_t>(random(256)));
      columns.push_back(0);
    }
    columns.push_back(0xFF);
  }
  return columns;
}

TEST(picture_layout, decoding_in_bands_gives_the_plain_decoding_for_any_posts) {
  quillon::palette colors;
  // Red differs for each index, and the only colour with red 0 is 0,255,0, not the transparent
  // 0,255,255. A wrong index or a wrongly covered pixel therefore shows in the comparison.
  for (int i = 0; i < 256; ++i) {
    colors[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                           static_cast<std::uint8_t>(255 - i),
                                           static_cast<std::uint8_t>(i * 7)};
  }
  // Sizes on either side of a band's 64 columns and 1024 pixels, one band and many.
  const std::pair<int, int> sizes[] = {{1, 1},    {3, 2},     {63, 17},   {64, 16},   {65, 16},
                                       {130, 3},  {200, 200}, {320, 200}, {700, 2},   {1100, 1},
                                       {2100, 1}, {64, 600},  {129, 511}, {300, 4096}};
  int complete = 0, overflowing = 0;
  for (const auto& [width, height] : sizes) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
      const bytes columns = wild_columns(width, height, seed * 7919u + width);
      const plain_decoding expected = decode_plainly(columns, width, height, colors);
      bytes graphbuf = quillon::make_graphbuf(width, height);
      qtest::memory_source source(columns);
      ASSERT_EQ(quillon::decode_columns(source, width, height, colors, graphbuf), expected.result)
          << width << "x" << height << " seed " << seed;
      if (expected.result == quillon::decode_result::complete) {
        ++complete;
        EXPECT_EQ(graphbuf, expected.raster) << width << "x" << height << " seed " << seed;
      } else {
        // Every post and column from wild_columns is whole, so a decoding that is not complete has
        // overflowed, not run out of data. Its pixels are not compared.
        ++overflowing;
      }
      // The same pixels as indices, for a PNG.
      quillon::indexed_picture picture = quillon::make_indexed_picture(width, height);
      qtest::memory_source again(columns);
      ASSERT_EQ(quillon::decode_indices(again, picture), expected.result);
      if (expected.result != quillon::decode_result::complete) continue;
      for (std::size_t n = 0; n < picture.covered.size(); ++n) {
        // All 256 indices can be real colours, so indices alone cannot mark a transparent pixel;
        // covered decides.
        const quillon::rgb shown =
            picture.covered[n] != 0 ? colors[picture.indices[n]] : quillon::transparent_color;
        ASSERT_EQ((bytes{shown.red, shown.green, shown.blue}),
                  bytes(expected.raster.begin() + 3 * n, expected.raster.begin() + 3 * n + 3))
            << width << "x" << height << " seed " << seed << " pixel " << n;
      }
    }
  }
  // Both kinds of ending are among the cases.
  EXPECT_GT(complete, 40);
  // Guards the test itself: if a change to wild_columns made nearly all of the 14 * 6 = 84 cases
  // end one way, the comparisons above would prove little.
  EXPECT_GT(overflowing, 5);
}

}  // namespace
}  // namespace qtest
