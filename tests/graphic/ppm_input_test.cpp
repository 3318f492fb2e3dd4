// SPDX-License-Identifier: GPL-2.0-or-later
// Reading PPM headers and samples in-process: the accepted header forms, and samples of 8 and
// 16 bits scaled to 0..255 before the transparency test and the match.
#include "ppm_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"

namespace qtest {
namespace {

quillon::matched_image read(const Bytes& file, const quillon::palette& colors = working_palette()) {
  Bytes copy = file;
  std::FILE* in = ::fmemopen(copy.data(), copy.size(), "rb");
  quillon::color_matcher matcher(colors);
  struct closer {
    std::FILE* f;
    ~closer() { std::fclose(f); }
  } close_at_end{in};
  return quillon::read_ppm(in, matcher);
}

Bytes raster_of(std::initializer_list<quillon::rgb> colors) {
  Bytes raster;
  for (const auto& c : colors) raster.insert(raster.end(), {c.red, c.green, c.blue});
  return raster;
}

TEST(ppm_input, header_forms_and_comments) {
  const Bytes raster(18, 0);
  using point = std::optional<std::pair<std::int16_t, std::int16_t>>;
  struct form {
    std::string header;
    point expected;
  };
  const std::string long_text(5000, 'x');
  const form forms[] = {
      {"P6 2 3 255\n", std::nullopt},
      {"P6\t 2\n\n 3   255 ", std::nullopt},
      {"P6\n# 1 3\n2 3 255\n", point{{1, 3}}},
      // Values from the comment are taken as they stand, 0 included.
      {"P6\n# 0 0\n2 3 255\n", point{{0, 0}}},
      {"P6\n#\t-1  +3 \n2 3 255\n", point{{-1, 3}}},
      // ImageMagick keeps the comment and adds an empty one; GIMP writes its own.
      {"P6\n# -138 -104\n#\n2 3\n255\n", point{{-138, -104}}},
      {"P6\n# Created by GIMP version 2.10.34 PNM plug-in\n2 3\n255\n", std::nullopt},
      {"P6\n# Created by GIMP\n# 4 5\n2 3\n255\n", point{{4, 5}}},
      // The first comment of exactly two integers counts; others are passed over.
      {"P6\n# 1 3\n# 2 2\n2 3 255\n", point{{1, 3}}},
      {"P6\n# 1 2 3\n# 7\n# 8 x\n2 3 255\n", std::nullopt},
      {"P6\n# 1 2 3\n# 9 -9\n2 3 255\n", point{{9, -9}}},
      // A comment may stand wherever white space may, and ends a word it is joined to.
      {"P6#c\n2#c\n3 # 7 8\n255\n", point{{7, 8}}},
      {"P6 2 3 255# 9 9\n", point{{9, 9}}},
      {"P6\r# 5 6\r2 3 255\r", point{{5, 6}}},
      {"P6\n# " + long_text + "\n2 3 255\n", std::nullopt},
  };
  for (const form& f : forms) {
    const quillon::matched_image image = read(ppm_file(f.header, raster));
    EXPECT_EQ(image.width, 2) << f.header;
    EXPECT_EQ(image.height, 3) << f.header;
    EXPECT_EQ(image.file_point, f.expected) << f.header;
  }
}

TEST(ppm_input, raster_begins_right_after_the_header) {
  // The comment behind the largest value ends the header with its line end; the raster's first
  // byte is '#' and '\n' bytes, which must not be taken for header text.
  const quillon::rgb c = working_color(3);
  const Bytes raster{'#', '\n', 12, c.red, c.green, c.blue};
  const auto image = read(ppm_file("P6 2 1 255#x\n", raster));
  EXPECT_EQ(image.invis, (Bytes{0, 0}));
  EXPECT_EQ(image.map[1], 3);
}

TEST(ppm_input, eight_bit_samples_are_taken_as_they_are) {
  const quillon::rgb c9 = working_color(9);
  const auto image = read(ppm_file("P6 3 1 255\n", raster_of({c9, {0, 255, 255}, {0, 255, 254}})));
  EXPECT_EQ(image.invis, (Bytes{0, 1, 0}));
  EXPECT_EQ(image.map[0], 9);
}

TEST(ppm_input, sixteen_bit_samples_are_big_endian_and_scaled) {
  const quillon::rgb c = working_color(200);
  // 65535 scales to 255, 257 * v to v; most significant byte first: 0x00FF is 1 and 0xFF00
  // is 254, so (0x00FF, 0xFF00, 0xFF00) is opaque (1, 254, 254).
  Bytes raster{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  for (const std::uint8_t v : {c.red, c.green, c.blue}) raster.insert(raster.end(), {v, v});
  raster.insert(raster.end(), {0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00});
  const auto image = read(ppm_file("P6 3 1 65535\n", raster));
  EXPECT_EQ(image.invis, (Bytes{1, 0, 0}));
  EXPECT_EQ(image.map[1], 200);
  quillon::color_matcher matcher(working_palette());
  EXPECT_EQ(image.map[2], matcher.match_color({1, 254, 254}));
}

TEST(ppm_input, small_largest_values_scale_with_rounding) {
  // With 15 as the largest value, 15 is 255 and 7 is (7 * 255 + 7) / 15 = 119.
  const auto transparent = read(ppm_file("P6 1 1 15\n", {0, 15, 15}));
  EXPECT_EQ(transparent.invis[0], 1);
  const quillon::rgb c{0, 119, 17};  // 1 -> 17
  quillon::color_matcher matcher(working_palette());
  const auto image = read(ppm_file("P6 1 1 15\n", {0, 7, 1}));
  EXPECT_EQ(image.invis[0], 0);
  EXPECT_EQ(image.map[0], matcher.match_color(c));
  // 256 as the largest value already takes two bytes a sample.
  const auto wide = read(ppm_file("P6 1 1 256\n", {0, 0, 1, 0, 1, 0}));
  EXPECT_EQ(wide.invis[0], 1);
}

// Every pixel takes what one matcher, asked pixel by pixel, gives it, with 8-bit and with 16-bit
// samples. The matcher's cache makes the answer depend on what came before: (1, 1, 1) matches
// index 0 until (5, 5, 5), of the same cell of rgbmap, has put index 1 there.
TEST(ppm_input, each_pixel_takes_what_the_matcher_gives_in_turn) {
  quillon::palette colors;
  colors.fill({200, 100, 50});
  colors[0] = {0, 0, 0};
  colors[1] = {6, 6, 6};
  const quillon::rgb a{1, 1, 1}, b{5, 5, 5}, exact{6, 6, 6};
  const std::vector<quillon::rgb> pixels{
      a, a, b, a, quillon::transparent_color, a, exact, a, b, b, {200, 100, 50}, a};
  quillon::color_matcher matcher(colors);
  Bytes expected;
  for (const quillon::rgb& c : pixels) {
    expected.push_back(c == quillon::transparent_color ? 0 : matcher.match_color(c));
  }
  ASSERT_EQ(expected[0], 0);
  ASSERT_EQ(expected[3], 1);
  const std::string size = std::to_string(pixels.size()) + " 1 ";
  Bytes eight, sixteen;
  for (const quillon::rgb& c : pixels) {
    for (const std::uint8_t v : {c.red, c.green, c.blue}) {
      eight.push_back(v);
      sixteen.insert(sixteen.end(), {v, v});  // 257 * v scales back to v
    }
  }
  for (const auto& [label, file] :
       {std::pair{"8-bit", ppm_file("P6 " + size + "255\n", eight)},
        std::pair{"16-bit", ppm_file("P6 " + size + "65535\n", sixteen)}}) {
    const auto image = read(file, colors);
    EXPECT_EQ(image.map, expected) << label;
    EXPECT_EQ(image.invis, (Bytes{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})) << label;
  }
}

}  // namespace
}  // namespace qtest
