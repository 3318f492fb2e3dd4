// SPDX-License-Identifier: GPL-2.0-or-later
// Writing PNGs in-process, checked chunk by chunk with zlib rather than with the library that
// wrote them: the chunk order with grAb before IDAT, the indexed layout with the working palette
// and the transparent index, the RGBA layout of a picture that uses every index, the insertion
// point's signed numbers, the file name test and a failing write.
#include "png_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "fixtures.h"
#include "memory_source.h"
#include "png_files.h"
#include "png_input.h"

namespace qtest {
namespace {

quillon::indexed_picture decoded(const Bytes& lump) {
  const auto width = static_cast<int>(lump[0] | lump[1] << 8);
  const auto height = static_cast<int>(lump[2] | lump[3] << 8);
  quillon::indexed_picture picture = quillon::make_indexed_picture(width, height);
  qtest::memory_source source(std::span<const std::uint8_t>(lump).subspan(8 + 4 * width));
  EXPECT_EQ(quillon::decode_indices(source, picture), quillon::decode_result::complete);
  return picture;
}

Bytes written_png(const quillon::picture_header& header, const quillon::indexed_picture& picture) {
  std::FILE* out = std::tmpfile();
  EXPECT_TRUE(quillon::write_png(out, header, picture, working_palette()));
  Bytes file(static_cast<std::size_t>(std::ftell(out)));
  std::rewind(out);
  EXPECT_EQ(std::fread(file.data(), 1, file.size(), out), file.size());
  std::fclose(out);
  return file;
}

struct parsed_png {
  std::vector<std::string> types;  // in order, runs of IDAT as one
  std::vector<png::chunk_record> chunks;
  Bytes raster;  // the inflated image stream

  const png::chunk_record* find(const std::string& type) const {
    for (const png::chunk_record& chunk : chunks) {
      if (chunk.type == type) return &chunk;
    }
    return nullptr;
  }
};

parsed_png parse(const Bytes& file) {
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), png::signature());
  parsed_png parsed;
  parsed.chunks = png::chunks(file);
  Bytes stream;
  for (const png::chunk_record& chunk : parsed.chunks) {
    EXPECT_TRUE(chunk.crc_matches) << chunk.type;
    if (parsed.types.empty() || parsed.types.back() != chunk.type) {
      parsed.types.push_back(chunk.type);
    }
    if (chunk.type == "IDAT") stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
  }
  parsed.raster = png::inflate(stream);
  return parsed;
}

Bytes ihdr_data(int width, int height, int color_type) {
  return Bytes{0,
               0,
               static_cast<std::uint8_t>(width >> 8),
               static_cast<std::uint8_t>(width),
               0,
               0,
               static_cast<std::uint8_t>(height >> 8),
               static_cast<std::uint8_t>(height),
               8,
               static_cast<std::uint8_t>(color_type),
               0,
               0,
               0};
}

// The working palette as PLTE data, with the entry `transparent` (when not -1) 0, 255, 255.
Bytes plte_data(int transparent) {
  Bytes data;
  for (int i = 0; i < 256; ++i) {
    const quillon::rgb c = i == transparent ? quillon::transparent_color : working_color(i);
    data.insert(data.end(), {c.red, c.green, c.blue});
  }
  return data;
}

// The 2 x 3 picture uses indices 5 to 8, so index 0 is the transparent one: PLTE entry 0 is
// 0, 255, 255, tRNS holds that one alpha of 0, the rows hold the picture's own indices.
TEST(png_output, the_two_by_three_picture_indexed) {
  const parsed_png png = parse(written_png({2, 3, 1, 3}, decoded(two_by_three_lump())));
  EXPECT_EQ(png.types, (std::vector<std::string>{"IHDR", "grAb", "PLTE", "tRNS", "IDAT", "IEND"}));
  EXPECT_EQ(png.find("IHDR")->data, ihdr_data(2, 3, 3));
  EXPECT_EQ(png.find("grAb")->data, (Bytes{0, 0, 0, 1, 0, 0, 0, 3}));
  EXPECT_EQ(png.find("PLTE")->data, plte_data(0));
  EXPECT_EQ(png.find("tRNS")->data, (Bytes{0}));
  EXPECT_TRUE(png.chunks.back().data.empty());
  // Each row: filter type 0, then the indices.
  EXPECT_EQ(png.raster, (Bytes{0, 5, 0, 0, 6, 7, 0, 0, 8}));
}

// The transparent index is the lowest one the picture leaves unused, whatever the pixels'
// order; tRNS ends at it. A picture without uncovered pixels has no tRNS.
TEST(png_output, the_transparent_index_is_the_lowest_unused_one) {
  const struct {
    const char* name;
    rows_t rows;
    int transparent;  // -1: no tRNS
  } cases[] = {
      {"indices 0 to 2 used", {{0, 1, -1}, {2, 9, 4}}, 3},
      {"index 0 used last", {{-1, 7}, {3, 0}}, 1},
      {"no uncovered pixel", {{0, 1}, {2, 3}}, -1},
  };
  for (const auto& c : cases) {
    const auto width = static_cast<std::int16_t>(c.rows[0].size());
    const auto height = static_cast<std::int16_t>(c.rows.size());
    const parsed_png png =
        parse(written_png({width, height, 0, 0}, decoded(picture_lump(c.rows, 0, 0))));
    EXPECT_EQ(png.find("IHDR")->data, ihdr_data(width, height, 3)) << c.name;
    EXPECT_EQ(png.find("PLTE")->data, plte_data(c.transparent)) << c.name;
    if (c.transparent < 0) {
      EXPECT_EQ(png.find("tRNS"), nullptr) << c.name;
    } else {
      Bytes alpha(static_cast<std::size_t>(c.transparent + 1), 255);
      alpha.back() = 0;
      ASSERT_NE(png.find("tRNS"), nullptr) << c.name;
      EXPECT_EQ(png.find("tRNS")->data, alpha) << c.name;
    }
    Bytes expected;
    for (const auto& row : c.rows) {
      expected.push_back(0);
      for (const int index : row) {
        expected.push_back(static_cast<std::uint8_t>(index < 0 ? c.transparent : index));
      }
    }
    EXPECT_EQ(png.raster, expected) << c.name;
  }
}

// A picture that uses all 256 indices and has an uncovered pixel has no index left for it: it
// is written as RGBA, uncovered pixels 0, 255, 255 with alpha 0.
TEST(png_output, every_index_used_with_transparency_gives_rgba) {
  rows_t rows(2, std::vector<int>(129));
  for (int n = 0; n < 258; ++n) rows[n / 129][n % 129] = n < 256 ? n : -1;
  const parsed_png png = parse(written_png({129, 2, 0, 0}, decoded(picture_lump(rows, 0, 0))));
  EXPECT_EQ(png.types, (std::vector<std::string>{"IHDR", "grAb", "IDAT", "IEND"}));
  EXPECT_EQ(png.find("IHDR")->data, ihdr_data(129, 2, 6));
  Bytes expected;
  for (const auto& row : rows) {
    expected.push_back(0);
    for (const int index : row) {
      const quillon::rgb c = index < 0 ? quillon::transparent_color : working_color(index);
      expected.insert(expected.end(), {c.red, c.green, c.blue, std::uint8_t(index < 0 ? 0 : 255)});
    }
  }
  EXPECT_EQ(png.raster, expected);

  // Every index used and nothing uncovered: indexed, no tRNS.
  rows[1][127] = 3;
  rows[1][128] = 4;
  const parsed_png full = parse(written_png({129, 2, 0, 0}, decoded(picture_lump(rows, 0, 0))));
  EXPECT_EQ(full.find("IHDR")->data, ihdr_data(129, 2, 3));
  EXPECT_EQ(full.find("tRNS"), nullptr);
}

TEST(png_output, insertion_point_as_signed_big_endian_numbers) {
  const struct {
    std::int16_t left, top;
    Bytes grab;
  } cases[] = {
      {-5, 10, {0xFF, 0xFF, 0xFF, 0xFB, 0, 0, 0, 10}},
      {0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {-32768, 32767, {0xFF, 0xFF, 0x80, 0x00, 0, 0, 0x7F, 0xFF}},
      {320, -1, {0, 0, 0x01, 0x40, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  const quillon::indexed_picture picture = quillon::make_indexed_picture(1, 1);
  for (const auto& c : cases) {
    const auto chunks = png::chunks(written_png({1, 1, c.left, c.top}, picture));
    ASSERT_GE(chunks.size(), 2u);
    EXPECT_EQ(chunks[1].type, "grAb");
    EXPECT_EQ(chunks[1].data, c.grab) << c.left << "," << c.top;
  }
}

// Whole 320 x 200 pictures, one indexed (200 indices used) and one RGBA (all 256 used), read
// back as the same pixels, their uncovered ones transparent, and the insertion point.
TEST(png_output, full_pictures_read_back) {
  for (const int colors : {200, 256}) {
    rows_t rows(200, std::vector<int>(320));
    for (int r = 0; r < 200; ++r) {
      for (int c = 0; c < 320; ++c) {
        rows[r][c] = (r * 7 + c) % 23 < 4 ? -1 : (r * 320 + c) % colors;
      }
    }
    const Bytes file = written_png({320, 200, -3, 77}, decoded(picture_lump(rows, -3, 77)));
    EXPECT_EQ(parse(file).find("IHDR")->data[9], colors == 256 ? 6 : 3);
    std::FILE* in = ::fmemopen(const_cast<std::uint8_t*>(file.data()), file.size(), "rb");
    const quillon::png_picture image = quillon::read_png(in);
    std::fclose(in);
    EXPECT_EQ(image.grab, (std::pair<std::int16_t, std::int16_t>{-3, 77}));
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    for (int r = 0; r < 200; ++r) {
      for (int c = 0; c < 320; ++c) {
        const std::size_t n = static_cast<std::size_t>(r * 320 + c);
        ASSERT_EQ(image.invis[n], rows[r][c] < 0 ? 1 : 0) << colors << ": " << r << "," << c;
        const quillon::rgb color =
            rows[r][c] < 0 ? quillon::transparent_color : working_color(rows[r][c]);
        ASSERT_EQ(image.pixels[n], color) << colors << ": " << r << "," << c;
      }
    }
  }
}

TEST(png_output, failing_write_reports_errno) {
  std::FILE* out = std::fopen("/dev/full", "wb");
  ASSERT_NE(out, nullptr);
  std::setvbuf(out, nullptr, _IONBF, 0);
  errno = 0;
  EXPECT_FALSE(
      quillon::write_png(out, {2, 3, 1, 3}, decoded(two_by_three_lump()), working_palette()));
  EXPECT_EQ(errno, ENOSPC);
  std::fclose(out);
}

TEST(png_output, file_names_that_ask_for_png) {
  for (const char* name : {"help1.png", "HELP1.PNG", "x.Png", "dir.ppm/a.pNg", ".png"}) {
    EXPECT_TRUE(quillon::names_png_file(name)) << name;
  }
  for (const char* name : {"help1.ppm", "png", "help1png", "a.png.ppm", "a.png ", "a.pn", ""}) {
    EXPECT_FALSE(quillon::names_png_file(name)) << name;
  }
}

}  // namespace
}  // namespace qtest
