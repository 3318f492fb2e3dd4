// SPDX-License-Identifier: GPL-2.0-or-later
// The picture layout both ways, in memory: encoding from map/invis and decoding into graphbuf.
#include "picture.h"

#include <gtest/gtest.h>

#include "failure.h"
#include "fixtures.h"
#include "memory_source.h"

namespace qtest {
namespace {

using quillon::bytes;

struct image {
  int width, height;
  bytes map, invis;  // raster order
};

image image_of(const std::vector<std::vector<int>>& rows) {
  image im{static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), {}, {}};
  for (const auto& row : rows) {
    for (const int index : row) {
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
  for (int i = 0; i < 256; ++i) identity[i] = {static_cast<std::uint8_t>(i), 0, 0};
  bytes graphbuf = quillon::make_graphbuf(width, height);
  qtest::memory_source source(
      std::span<const std::uint8_t>(lump).subspan(8 + 4 * static_cast<std::size_t>(width)));
  EXPECT_EQ(quillon::decode_columns(source, width, height, identity, graphbuf),
            quillon::decode_result::complete);
  std::vector<std::vector<int>> rows(height, std::vector<int>(width));
  for (int c = 0; c < width; ++c) {
    for (int r = 0; r < height; ++r) {
      const std::uint8_t* t = graphbuf.data() + 3 * (c * height + r);
      rows[r][c] = t[1] == 255 ? -1 : t[0];
    }
  }
  return rows;
}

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
  EXPECT_EQ(column1 - column0, 100 * 5 + 1u);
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
  EXPECT_EQ(wadtools::GetLe32(lump, 8 + 4 * 10), 8 + 44 + 10u);
  EXPECT_EQ(decode(lump), rows);
}

TEST(picture_layout, decoding_stops_at_the_end_of_the_data_or_of_graphbuf) {
  const quillon::palette colors = working_palette();
  bytes graphbuf = quillon::make_graphbuf(2, 3);
  const bytes lump = two_by_three_lump();
  for (std::size_t cut = 16; cut < lump.size(); ++cut) {
    qtest::memory_source source(std::span<const std::uint8_t>(lump).subspan(16, cut - 16));
    EXPECT_EQ(quillon::decode_columns(source, 2, 3, colors, graphbuf),
              quillon::decode_result::truncated)
        << cut;
  }
  const bytes over{0xFF, 1, 3, 9, 9, 9, 9, 9, 0xFF};  // column 1: rows 1 to 3 of 3
  qtest::memory_source source(over);
  EXPECT_EQ(quillon::decode_columns(source, 2, 3, colors, graphbuf),
            quillon::decode_result::graphbuf_overflow);
}

TEST(picture_layout, compbuf_overflow_is_reported_before_the_column_that_may_not_fit) {
  std::vector<std::vector<int>> rows(200, std::vector<int>(320, 3));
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

}  // namespace
}  // namespace qtest
