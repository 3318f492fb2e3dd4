// Writing PNGs in-process, checked chunk by chunk with zlib rather than with the library that
// wrote them: the chunk order with grAb before IDAT, the RGBA samples, transparency as alpha 0,
// the insertion point's signed numbers, the file name test and a failing write.
#include "png_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "fixtures.h"
#include "png_files.h"
#include "png_input.h"

namespace qtest {
namespace {

quillon::bytes graphbuf_of(const Bytes& lump) {
  const auto width = static_cast<int>(lump[0] | lump[1] << 8);
  const auto height = static_cast<int>(lump[2] | lump[3] << 8);
  quillon::bytes graphbuf = quillon::make_graphbuf(width, height);
  quillon::memory_source source(std::span<const std::uint8_t>(lump).subspan(8 + 4 * width));
  EXPECT_EQ(quillon::decode_columns(source, width, height, working_palette(), graphbuf),
            quillon::decode_result::complete);
  return graphbuf;
}

Bytes written_png(const quillon::picture_header& header, const quillon::bytes& graphbuf) {
  std::FILE* out = std::tmpfile();
  EXPECT_TRUE(quillon::write_png(out, header, graphbuf));
  Bytes file(static_cast<std::size_t>(std::ftell(out)));
  std::rewind(out);
  EXPECT_EQ(std::fread(file.data(), 1, file.size(), out), file.size());
  std::fclose(out);
  return file;
}

TEST(png_output, the_two_by_three_picture) {
  const quillon::picture_header header{2, 3, 1, 3};
  const Bytes file = written_png(header, graphbuf_of(two_by_three_lump()));
  ASSERT_EQ(Bytes(file.begin(), file.begin() + 8), png::signature());

  const std::vector<png::chunk_record> chunks = png::chunks(file);
  std::vector<std::string> types;
  Bytes stream;
  for (const png::chunk_record& chunk : chunks) {
    EXPECT_TRUE(chunk.crc_matches) << chunk.type;
    if (types.empty() || types.back() != chunk.type) types.push_back(chunk.type);
    if (chunk.type == "IDAT") stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "grAb", "IDAT", "IEND"}));
  // 2 x 3, 8 bits, RGBA, deflate, filter method 0, not interlaced.
  EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 0, 2, 0, 0, 0, 3, 8, 6, 0, 0, 0}));
  EXPECT_EQ(chunks[1].data, (Bytes{0, 0, 0, 1, 0, 0, 0, 3}));
  EXPECT_TRUE(chunks.back().data.empty());

  const auto opaque = [](int index) {
    const quillon::rgb c = working_color(index);
    return Bytes{c.red, c.green, c.blue, 255};
  };
  const Bytes clear{0, 255, 255, 0};
  Bytes expected;
  for (const Bytes& row :
       {Bytes{0}, opaque(5), clear, Bytes{0}, opaque(6), opaque(7), Bytes{0}, clear, opaque(8)}) {
    expected.insert(expected.end(), row.begin(), row.end());
  }
  EXPECT_EQ(png::inflate(stream), expected);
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
  const quillon::bytes graphbuf = quillon::make_graphbuf(1, 1);
  for (const auto& c : cases) {
    const auto chunks = png::chunks(written_png({1, 1, c.left, c.top}, graphbuf));
    ASSERT_GE(chunks.size(), 2u);
    EXPECT_EQ(chunks[1].type, "grAb");
    EXPECT_EQ(chunks[1].data, c.grab) << c.left << "," << c.top;
  }
}

// A whole 320 x 200 picture of every palette colour and transparent runs reads back as the
// same pixels, its transparent ones with alpha 0, and the insertion point.
TEST(png_output, a_full_picture_reads_back) {
  std::vector<std::vector<int>> rows(200, std::vector<int>(320));
  for (int r = 0; r < 200; ++r) {
    for (int c = 0; c < 320; ++c) rows[r][c] = (r * 7 + c) % 23 < 4 ? -1 : (r * 320 + c) % 256;
  }
  const quillon::bytes graphbuf = graphbuf_of(picture_lump(rows, -3, 77));
  const Bytes file = written_png({320, 200, -3, 77}, graphbuf);
  std::FILE* in = ::fmemopen(const_cast<std::uint8_t*>(file.data()), file.size(), "rb");
  const quillon::png_picture image = quillon::read_png(in);
  std::fclose(in);
  EXPECT_EQ(image.grab, (std::pair<std::int16_t, std::int16_t>{-3, 77}));
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  for (int r = 0; r < 200; ++r) {
    for (int c = 0; c < 320; ++c) {
      const std::size_t n = static_cast<std::size_t>(r * 320 + c);
      ASSERT_EQ(image.invis[n], rows[r][c] < 0 ? 1 : 0) << r << "," << c;
      if (rows[r][c] >= 0) {
        ASSERT_EQ(image.pixels[n], working_color(rows[r][c])) << r << "," << c;
      }
    }
  }
}

TEST(png_output, failing_write_reports_errno) {
  std::FILE* out = std::fopen("/dev/full", "wb");
  ASSERT_NE(out, nullptr);
  std::setvbuf(out, nullptr, _IONBF, 0);
  errno = 0;
  EXPECT_FALSE(quillon::write_png(out, {2, 3, 1, 3}, graphbuf_of(two_by_three_lump())));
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
