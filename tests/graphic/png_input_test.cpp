// SPDX-License-Identifier: GPL-2.0-or-later
// Reading PNGs in-process: every colour type and bit depth scaled to 8 bits as PPM samples are,
// transparency from alpha, tRNS or the transparent colour, interlaced files, the grAb chunk,
// the size limit, and the table of damaged files with their refusals.
#include "png_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "failure.h"
#include "png_files.h"

namespace qtest {
namespace {

using png::Bytes;
using png::samples;
using quillon::rgb;

// Presents a byte vector as a read-only stdio stream, the form read_png takes. fmemopen reads
// straight from the buffer it is given, so the vector has to live as long as the stream: the
// destructor body closes the stream first, and the member copy is destroyed after it. The bytes
// are copied in because fmemopen wants a pointer to non-const data.
struct memory_file {
  explicit memory_file(const Bytes& bytes) : copy(bytes) {
    stream = ::fmemopen(copy.data(), copy.size(), "rb");
  }
  ~memory_file() { std::fclose(stream); }
  Bytes copy;
  std::FILE* stream;
};

// For files that must be read. A refusal is recorded with its message, then thrown on so that the
// calling test stops instead of checking a picture that does not exist.
quillon::png_picture read(const Bytes& file) {
  memory_file in(file);
  try {
    return quillon::read_png(in.stream);
  } catch (const quillon::fatal_error& failure) {
    ADD_FAILURE() << "refused: " << failure.message();
    throw;
  }
}

// The message of the refusal, or "" when the file is read.
std::string refusal(const Bytes& file) {
  memory_file in(file);
  try {
    quillon::read_png(in.stream);
  } catch (const quillon::fatal_error& failure) {
    // The status is checked here, so the tests built on tables of messages check it for their
    // refusals too.
    EXPECT_EQ(failure.status(), quillon::status_ppm) << failure.message();
    return failure.message();
  }
  return "";
}

// The colour type codes of the PNG header. They are sums of 1 for a palette, 2 for colour and 4
// for alpha: indexed is 1 + 2, truecolor_alpha is 2 + 4.
constexpr int grey = 0, truecolor = 2, indexed = 3, grey_alpha = 4, truecolor_alpha = 6;

// One kind of PNG and what reading it must give. The samples are the raw values at the file's own
// bit depth, several to a pixel when there are several channels; pixels and invis have one entry
// for each pixel, and 1 in invis marks a transparent one.
struct colour_case {
  std::string name;
  samples image;  // one row
  int color_type;
  Bytes chunks;  // PLTE, tRNS
  std::vector<rgb> pixels;
  Bytes invis;
};

// Two rules decide the expected invis. If the file carries alpha, by channel or tRNS, a pixel is
// transparent below 128: 127 gives 1 and 128 gives 0. If it carries none, the exact colour 0, 255,
// 255 is the transparent one, so 0, 255, 254 stays visible. That is why p1 is transparent under
// the plain palettes.
std::vector<colour_case> colour_cases() {
  const Bytes palette = png::chunk("PLTE", {10, 20, 30, 0, 255, 255, 200, 100, 50, 1, 2, 3});
  const Bytes two_colours = png::chunk("PLTE", {10, 20, 30, 0, 255, 255});  // all 1 bit holds
  const Bytes palette_and_alpha = [&] {
    Bytes both = palette;
    // Under these alphas entry 1 is transparent with 0 and entry 2 with 127, just below the
    // threshold, which gives 0, 1, 1, 0 for the four entries.
    const Bytes alpha = png::chunk("tRNS", {255, 0, 127});  // entry 3 has no alpha: opaque
    both.insert(both.end(), alpha.begin(), alpha.end());
    return both;
  }();
  // The PLTE entries again as colours, in the same order; a change to the palette bytes has to be
  // made here too.
  const rgb p0{10, 20, 30}, p1{0, 255, 255}, p2{200, 100, 50}, p3{1, 2, 3};
  const auto g = [](std::uint8_t v) { return rgb{v, v, v}; };
  // Grey samples scale so that the largest value of the depth becomes 255: 2-bit values are
  // multiplied by 85, 4-bit ones by 17, so 7 gives 119. 16-bit values are divided by 257 and
  // rounded, so 0x00FF, which is 255, gives 1 and not the 0 that dropping the low byte would give.
  // Palette samples are indices and are not scaled.
  return {
      {"grey 1 bit", {3, 1, 1, 1, {{0, 1, 0}}}, grey, {}, {g(0), g(255), g(0)}, {0, 0, 0}},
      {"grey 2 bits",
       {4, 1, 1, 2, {{0, 1, 2, 3}}},
       grey,
       {},
       {g(0), g(85), g(170), g(255)},
       {0, 0, 0, 0}},
      {"grey 4 bits", {3, 1, 1, 4, {{0, 7, 15}}}, grey, {}, {g(0), g(119), g(255)}, {0, 0, 0}},
      {"grey 8 bits", {2, 1, 1, 8, {{77, 255}}}, grey, {}, {g(77), g(255)}, {0, 0}},
      // Most significant byte first: 0x00FF is 1 and 0xFF00 is 254, 0x8080 is 128.
      {"grey 16 bits",
       {4, 1, 1, 16, {{0x00FF, 0xFF00, 0x8080, 0xFFFF}}},
       grey,
       {},
       {g(1), g(254), g(128), g(255)},
       {0, 0, 0, 0}},
      {"grey with tRNS",
       {2, 1, 1, 8, {{77, 78}}},
       grey,
       png::chunk("tRNS", {0, 77}),
       {g(77), g(78)},
       {1, 0}},
      {"grey 8 bits, alpha",
       {3, 1, 2, 8, {{5, 127, 6, 128, 7, 0}}},
       grey_alpha,
       {},
       {g(5), g(6), g(7)},
       {1, 0, 1}},
      // 16-bit alpha scales first: 0x7F7F is 127, 0x8000 is 128.
      {"grey 16 bits, alpha",
       {2, 1, 2, 16, {{0x0505, 0x7F7F, 0x0606, 0x8000}}},
       grey_alpha,
       {},
       {g(5), g(6)},
       {1, 0}},
      {"RGB 8 bits",
       {2, 1, 3, 8, {{0, 255, 255, 0, 255, 254}}},
       truecolor,
       {},
       {{0, 255, 255}, {0, 255, 254}},
       {1, 0}},
      {"RGB 16 bits",
       {2, 1, 3, 16, {{0, 0xFFFF, 0xFFFF, 0x00FF, 0xFF00, 0xFF00}}},
       truecolor,
       {},
       {{0, 255, 255}, {1, 254, 254}},
       {1, 0}},
      // With a tRNS colour the file has alpha: the transparent colour is opaque there.
      {"RGB with tRNS",
       {2, 1, 3, 8, {{1, 2, 3, 0, 255, 255}}},
       truecolor,
       png::chunk("tRNS", {0, 1, 0, 2, 0, 3}),
       {{1, 2, 3}, {0, 255, 255}},
       {1, 0}},
      {"RGBA 8 bits",
       {3, 1, 4, 8, {{0, 255, 255, 255, 10, 20, 30, 127, 40, 50, 60, 128}}},
       truecolor_alpha,
       {},
       {{0, 255, 255}, {10, 20, 30}, {40, 50, 60}},
       {0, 1, 0}},
      {"RGBA 16 bits",
       {2, 1, 4, 16, {{0x0A0A, 0x1414, 0x1E1E, 0x7F7F, 0, 0xFFFF, 0xFFFF, 0x8000}}},
       truecolor_alpha,
       {},
       {{10, 20, 30}, {0, 255, 255}},
       {1, 0}},
      {"palette 1 bit", {2, 1, 1, 1, {{1, 0}}}, indexed, two_colours, {p1, p0}, {1, 0}},
      {"palette 2 bits",
       {4, 1, 1, 2, {{3, 2, 1, 0}}},
       indexed,
       palette,
       {p3, p2, p1, p0},
       {0, 0, 1, 0}},
      {"palette 4 bits", {2, 1, 1, 4, {{2, 3}}}, indexed, palette, {p2, p3}, {0, 0}},
      {"palette 8 bits", {2, 1, 1, 8, {{0, 2}}}, indexed, palette, {p0, p2}, {0, 0}},
      {"palette with tRNS",
       {4, 1, 1, 8, {{0, 1, 2, 3}}},
       indexed,
       palette_and_alpha,
       {p0, p1, p2, p3},
       {0, 1, 1, 0}},
  };
}

TEST(png_input, every_colour_type_and_bit_depth) {
  for (const colour_case& c : colour_cases()) {
    // Failures recorded inside read() do not know the case; the trace adds its name to them.
    SCOPED_TRACE(c.name);
    const quillon::png_picture image = read(png::file(c.image, c.color_type, false, c.chunks));
    EXPECT_EQ(image.width, c.image.width) << c.name;
    EXPECT_EQ(image.height, 1) << c.name;
    EXPECT_EQ(image.invis, c.invis) << c.name;
    // The loop below indexes image.pixels by the expected count, so a size mismatch has to stop
    // the test here.
    ASSERT_EQ(image.pixels.size(), c.pixels.size()) << c.name;
    for (std::size_t n = 0; n < c.pixels.size(); ++n) {
      if (c.invis[n] == 1) continue;  // the colour of a transparent pixel is not used
      EXPECT_EQ(image.pixels[n], c.pixels[n]) << c.name << ", pixel " << n;
    }
  }
}

// Interlaced files of every kind give what the same samples give without interlacing; the
// sizes leave some of the seven passes empty and cut others short.
TEST(png_input, interlaced_files_read_as_the_plain_ones) {
  // In a 3x2 picture, for example, the second, third and fifth passes hold no pixels, and in a 1x1
  // picture the first pass alone holds one. At 9x10 the first pass, which takes every eighth
  // pixel, has two columns and two rows.
  for (const auto& [width, height] :
       {std::pair{1, 1}, std::pair{3, 2}, std::pair{9, 10}, std::pair{320, 200}}) {
    for (const colour_case& c : colour_cases()) {
      samples image = c.image;
      image.width = width;
      image.height = height;
      image.rows.clear();
      // This refers to the row of the case, not to the copy whose rows were just cleared.
      const auto& values = c.image.rows[0];
      const std::size_t per_pixel = static_cast<std::size_t>(c.image.channels);
      // The number of pixels in the case's row: 12 values in 4 channels make 3 choices.
      const std::size_t choices = values.size() / per_pixel;
      for (int y = 0; y < height; ++y) {
        std::vector<std::uint16_t> row;
        for (int x = 0; x < width; ++x) {
          // Spreads the case's pixels over the larger picture. The cases have 2, 3 or 4 choices,
          // and 7 is a multiple of none of these, so neighbours in a row always differ and a pixel
          // put in the wrong column shows up.
          const std::size_t pick = static_cast<std::size_t>(x * 7 + y * 3) % choices;
          row.insert(row.end(), values.begin() + static_cast<std::ptrdiff_t>(pick * per_pixel),
                     values.begin() + static_cast<std::ptrdiff_t>((pick + 1) * per_pixel));
        }
        image.rows.push_back(row);
      }
      const auto plain = read(png::file(image, c.color_type, false, c.chunks));
      const auto interlaced = read(png::file(image, c.color_type, true, c.chunks));
      const std::string label = c.name + " " + std::to_string(width) + "x" + std::to_string(height);
      ASSERT_EQ(interlaced.width, width) << label;
      ASSERT_EQ(interlaced.height, height) << label;
      EXPECT_EQ(interlaced.invis, plain.invis) << label;
      EXPECT_EQ(interlaced.pixels, plain.pixels) << label;
      // Agreement between the two files would not reveal an error they share, so the plain picture
      // is also held against the table.
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const std::size_t n = static_cast<std::size_t>(y * width + x);
          // Has to be the same formula as the one that built the rows, or the expected pixel is
          // not the one written.
          const std::size_t pick = static_cast<std::size_t>(x * 7 + y * 3) % choices;
          ASSERT_EQ(plain.invis[n], c.invis[pick]) << label << " at " << x << "," << y;
          if (c.invis[pick] == 0) {
            ASSERT_EQ(plain.pixels[n], c.pixels[pick]) << label;
          }
        }
      }
    }
  }
}

TEST(png_input, grab_chunk_gives_the_insertion_point_as_it_stands) {
  const samples image{1, 1, 3, 8, {{1, 2, 3}}};
  struct grab_case {
    std::string name;
    Bytes before_idat, after_idat;
    std::optional<std::pair<std::int16_t, std::int16_t>> grab;
  };
  // The chunk stores 32-bit numbers while the result holds 16-bit ones; the "extremes" case uses
  // both ends of the 16-bit range.
  const auto grab = [](std::int32_t x, std::int32_t y) {
    return png::chunk("grAb", png::grab(x, y));
  };
  const grab_case cases[] = {
      {"no grAb", {}, {}, std::nullopt},
      {"zero", grab(0, 0), {}, std::pair<std::int16_t, std::int16_t>{0, 0}},
      {"signed", grab(-5, 300), {}, std::pair<std::int16_t, std::int16_t>{-5, 300}},
      {"extremes", grab(-32768, 32767), {}, std::pair<std::int16_t, std::int16_t>{-32768, 32767}},
      {"after IDAT", {}, grab(7, -8), std::pair<std::int16_t, std::int16_t>{7, -8}},
      {"beside other chunks", png::chunk("tEXt", {'a', 0, 'b'}), grab(3, 4),
       std::pair<std::int16_t, std::int16_t>{3, 4}},
  };
  for (const grab_case& c : cases) {
    EXPECT_EQ(read(png::file(image, truecolor, false, c.before_idat, c.after_idat)).grab, c.grab)
        << c.name;
  }
}

TEST(png_input, sizes_up_to_320_by_200) {
  // The largest picture, the smallest, and each limit reached while the other side is 1.
  for (const auto& [width, height] :
       {std::pair{320, 200}, std::pair{1, 1}, std::pair{320, 1}, std::pair{1, 200}}) {
    samples image{width, height, 1, 8, {}};
    image.rows.assign(static_cast<std::size_t>(height),
                      std::vector<std::uint16_t>(static_cast<std::size_t>(width), 9));
    const auto read_image = read(png::file(image, grey, false));
    EXPECT_EQ(read_image.width, width);
    EXPECT_EQ(read_image.height, height);
    EXPECT_EQ(read_image.pixels.size(), static_cast<std::size_t>(width * height));
  }
}

// Chunks beside the image beyond what libpng is let hold (2 MB of text inflated from a zTXt
// chunk of 2 KB, an unknown chunk of 2 MB) are passed over; the picture is read.
TEST(png_input, oversized_chunks_beside_the_image_are_passed_over) {
  // A zTXt chunk starts with its keyword, a zero byte that ends it and a zero for the compression
  // method; the deflated text follows.
  Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  const Bytes compressed = png::deflate(Bytes(2 << 20, 'a'));
  text.insert(text.end(), compressed.begin(), compressed.end());
  const Bytes zTXt = png::chunk("zTXt", text);
  // The lower-case first letter marks the chunk as ancillary, which lets a decoder that does not
  // know it carry on.
  const Bytes private_chunk = png::chunk("prVt", Bytes(2 << 20, 7));
  for (const Bytes& extra : {zTXt, private_chunk}) {
    // The grAb chunk comes after the image, so finding its numbers shows that reading went on to
    // the end of the file past the large chunk.
    const auto image = read(png::file({1, 1, 3, 8, {{1, 2, 3}}}, truecolor, false, extra,
                                      png::chunk("grAb", png::grab(4, 5))));
    EXPECT_EQ(image.pixels, (std::vector<rgb>{{1, 2, 3}}));
    EXPECT_EQ(image.grab, (std::pair<std::int16_t, std::int16_t>{4, 5}));
  }
}

TEST(png_input, damaged_files_are_refused) {
  for (const png::damaged_case& c : png::damaged_cases()) {
    EXPECT_LT(c.file.size(), 4096u) << c.name;
    EXPECT_EQ(refusal(c.file), c.message) << c.name;
  }
}

TEST(png_input, hostile_files_are_read_or_refused) {
  // refusal() gives "" for a file that is read, so one comparison covers both outcomes.
  for (const png::damaged_case& c : png::hostile_cases()) {
    EXPECT_EQ(refusal(c.file), c.message) << c.name;
  }
}

// The end of the compressed stream may come after the last row, in IDAT chunks of its own; an
// empty IDAT chunk may follow too. Such files are read, not taken for data past the image.
TEST(png_input, the_image_stream_may_end_after_the_last_row) {
  const samples image{3, 2, 3, 8, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}}};
  for (const bool interlaced : {false, true}) {
    const Bytes stream = png::deflate(png::scanlines(image, interlaced));
    // A zlib stream ends with a 4-byte checksum. A tail of 1 splits the checksum, 4 moves exactly
    // the checksum into the second chunk, and 6 takes the last two bytes of compressed data along
    // with it.
    for (const std::size_t tail : {std::size_t{1}, std::size_t{4}, std::size_t{6}}) {
      Bytes file = png::signature();
      const Bytes parts[] = {
          png::ihdr(3, 2, 8, truecolor, interlaced ? 1 : 0),
          png::chunk("IDAT", Bytes(stream.begin(), stream.end() - static_cast<std::ptrdiff_t>(tail))),
          png::chunk("IDAT", Bytes(stream.end() - static_cast<std::ptrdiff_t>(tail), stream.end())),
          png::chunk("IDAT", {}), png::chunk("IEND", {})};
      for (const Bytes& part : parts) file.insert(file.end(), part.begin(), part.end());
      const auto read_image = read(file);
      EXPECT_EQ(read_image.pixels[0], (rgb{1, 2, 3})) << interlaced << " " << tail;
      // Pixel 5 is the last one, row 1 and column 2 of a picture 3 wide, so the final row is known
      // to have arrived whole.
      EXPECT_EQ(read_image.pixels[5], (rgb{3, 2, 1})) << interlaced << " " << tail;
    }
  }
}

// A whole file cut shorter, at every length, is refused, never read past its end.
TEST(png_input, every_prefix_of_a_file_is_refused) {
  const Bytes file =
      png::file({2, 2, 4, 8, {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}}},
                truecolor_alpha, true, png::chunk("grAb", png::grab(1, 2)));
  // The uncut file has to be readable, or the refusals below would say nothing about the cutting.
  ASSERT_EQ(refusal(file), "");
  // Starts with the 8 bytes of the signature alone and ends one byte short of the whole file, so a
  // cut inside the closing IEND chunk counts as well.
  for (std::size_t size = 8; size < file.size(); ++size) {
    const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(refusal(prefix), "PNG file is damaged: the file ends early\n") << size;
  }
}

// A stream that fails part-way through, as a disk can.
TEST(png_input, read_failure) {
  struct cookie {
    Bytes data;
    std::size_t position = 0;
  } state{png::file({1, 1, 3, 8, {{1, 2, 3}}}, truecolor, false)};
  cookie_io_functions_t io{};
  io.read = [](void* c, char* buffer, std::size_t size) -> ssize_t {
    auto* s = static_cast<cookie*>(c);
    // 20 bytes are the signature, the length and type of the IHDR chunk and the first 4 bytes of
    // its data, so the error falls inside the header.
    if (s->position >= 20) {
      errno = EIO;
      // -1 marks the stream as failed, where 0 would mean end of file. The message expected below
      // is therefore the one for a read error, not the one for a file that ends early.
      return -1;
    }
    // Never hands out more than what is left of the 20 bytes, so the failure comes at the same
    // place whatever size stdio asks for.
    const std::size_t n = std::min(size, std::size_t{20} - s->position);
    std::memcpy(buffer, s->data.data() + s->position, n);
    s->position += n;
    return static_cast<ssize_t>(n);
  };
  std::FILE* in = ::fopencookie(&state, "rb", io);
  ASSERT_NE(in, nullptr);
  try {
    quillon::read_png(in);
    ADD_FAILURE() << "read";
  } catch (const quillon::fatal_error& failure) {
    EXPECT_EQ(failure.status(), quillon::status_ppm);
    EXPECT_EQ(failure.message(), "Error reading file\n");
  }
  std::fclose(in);
}

TEST(png_input, signature_test_leaves_the_stream_at_its_start) {
  const Bytes png_start = png::signature();
  const struct {
    Bytes start;
    bool png;
  } cases[] = {
      {png_start, true},
      {Bytes(png_start.begin(), png_start.end() - 1), false},
      {[&] {
         Bytes b = png_start;
         b[6] = '\n';  // a line end converted on the way
         return b;
       }(),
       false},
      {{'P', '6', ' ', '1', ' ', '1', ' ', '2', '5', '5', '\n', 0, 0, 0}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    Bytes data = c.start;
    // One more byte keeps the buffer from being empty and gives getc something to return in the
    // empty case. It also brings the shortened signature back to 8 bytes, so that case is told
    // apart by its last byte and not by its length.
    data.push_back(0x42);
    memory_file in(data);
    EXPECT_EQ(quillon::starts_with_png_signature(in.stream), c.png);
    EXPECT_EQ(std::ftell(in.stream), 0);
    // The first byte must still be readable, even where the file is a single byte and the test of
    // the signature ran into its end.
    EXPECT_EQ(std::getc(in.stream), data[0]);
  }
}

}  // namespace
}  // namespace qtest
