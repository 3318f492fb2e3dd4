// PNG beside PPM on a full 320x200 picture, in process: extraction (decoding the columns into
// graphbuf and writing the file) and storing (reading the file, matching its colours through a
// fresh rgbmap, encoding the columns and assembling the lump). The picture is Freedoom's
// TITLEPIC with its palette where the freedoom package is installed, else a sprite-like
// picture with transparent holes on a spread palette. Stored PNGs are QUILLON's own and the
// same picture as a paint program saves it (zlib level 9, adaptive row filters).
#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <stdexcept>

#include "color_match.h"
#include "picture.h"
#include "png_input.h"
#include "png_output.h"
#include "ppm_input.h"
#include "wad_reader.h"

namespace {

using quillon::bytes;
// Buffers, headers and column offsets are all computed from these two constants, not from a lump's
// own header, so a picture of another size does not fit this benchmark.
constexpr int width = 320;
constexpr int height = 200;

struct test_picture {
  quillon::palette colors;
  bytes lump;
  std::string name;
};

test_picture sprite_picture() {
  test_picture picture;
  picture.name = "sprite";
  // Each multiplier is odd, so each channel takes every value from 0 to 255 once and no two
  // entries share a colour. Entry 7 has red 259 % 256 = 3.
  for (int i = 0; i < 256; ++i) {
    picture.colors[i] = {static_cast<std::uint8_t>((i * 37) % 256),
                         static_cast<std::uint8_t>((i * 101) % 256),
                         static_cast<std::uint8_t>((i * 59 + 13) % 256)};
  }
  bytes map(width * height), invis(width * height);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      map[r * width + c] = static_cast<std::uint8_t>(r * 3 + c * 7);
      // Transparent pixels form diagonal bands, three out of every 37 along a row or column.
      // Column 0 has holes at rows 0 to 2, 37 to 39 and so on, which splits it into several opaque
      // runs.
      invis[r * width + c] = (r + c) % 37 < 3 ? 1 : 0;
    }
  }
  picture.lump = quillon::lump_bytes({width, height, 160, 0},
                                     quillon::encode_columns(map, invis, width, height));
  return picture;
}

test_picture real_or_sprite_picture() {
  try {
    const auto wad = wadtools::WadReader::FromFile("/usr/share/games/doom/freedoom1.wad");
    const auto playpal = wad.Find("PLAYPAL");
    const auto colormap = wad.Find("COLORMAP");
    const auto titlepic = wad.Find("TITLEPIC");
    // The sizes cover the reads below: a colormap byte of 255 leads to playpal bytes 765 to 767,
    // the last of the 768.
    if (playpal && colormap && titlepic && playpal->size() >= 768 && colormap->size() >= 256) {
      test_picture picture;
      picture.name = "TITLEPIC";
      for (int i = 0; i < 256; ++i) {
        // Colours pass through the first 256 bytes of COLORMAP. If byte i is 10, colour i comes
        // from PLAYPAL bytes 30, 31 and 32.
        const std::uint8_t* entry = playpal->data() + 3 * (*colormap)[i];
        picture.colors[i] = {entry[0], entry[1], entry[2]};
      }
      picture.lump = *titlepic;
      return picture;
    }
  } catch (const std::runtime_error&) {
    // Not installed: the made-up picture stands in.
  }
  // Reached after a runtime_error and also when a lump is absent or a palette lump is too short.
  return sprite_picture();
}

// The choice is made once, on the first call, so all benchmarks work on the same picture. They
// make that call before their timed loops, which keeps the loading out of the results.
const test_picture& picture() {
  static const test_picture chosen = real_or_sprite_picture();
  return chosen;
}

bytes decoded_graphbuf() {
  const test_picture& p = picture();
  bytes graphbuf = quillon::make_graphbuf(width, height);
  // Skips the 8-byte header and the table of 320 four-byte column offsets, so decoding starts at
  // byte 1288.
  quillon::memory_source source(std::span<const std::uint8_t>(p.lump).subspan(8 + 4 * width));
  if (quillon::decode_columns(source, width, height, p.colors, graphbuf) !=
      quillon::decode_result::complete) {
    throw std::runtime_error("picture does not decode");
  }
  return graphbuf;
}

bytes file_bytes(bool (*write)(std::FILE*, const quillon::picture_header&, const bytes&)) {
  std::FILE* out = std::tmpfile();
  write(out, {width, height, 160, 0}, decoded_graphbuf());
  // The writer leaves the position at the end of the file, so it gives the length. It has to be
  // read before the rewind.
  bytes file(static_cast<std::size_t>(std::ftell(out)));
  std::rewind(out);
  if (std::fread(file.data(), 1, file.size(), out) != file.size()) throw std::runtime_error("read");
  std::fclose(out);
  return file;
}

// The picture as GIMP or ImageMagick save it: zlib level 9 and adaptive row filters.
bytes paint_program_png() {
  const bytes own = file_bytes(quillon::write_png);
  std::FILE* in = ::fmemopen(const_cast<std::uint8_t*>(own.data()), own.size(), "rb");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  bytes pixels;
  if (png_image_begin_read_from_stdio(&image, in) == 0) throw std::runtime_error("png");
  // Set after the header is read, because that call fills in the file's own format. PNG_IMAGE_SIZE
  // depends on it: four bytes a pixel make 320 * 200 * 4 = 256000 bytes.
  image.format = PNG_FORMAT_RGBA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 packs the rows without padding, as the row writing below expects with its
  // 1280 bytes a row.
  png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
  std::fclose(in);

  std::FILE* out = std::tmpfile();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handlers given, libpng reports a failure by jumping back here, so this must
  // precede the writing calls.
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png");
  png_init_io(png, out);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(png, info);
  for (int r = 0; r < height; ++r) png_write_row(png, pixels.data() + 4 * width * r);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  bytes file(static_cast<std::size_t>(std::ftell(out)));
  std::rewind(out);
  if (std::fread(file.data(), 1, file.size(), out) != file.size()) throw std::runtime_error("read");
  std::fclose(out);
  return file;
}

void extract(benchmark::State& state,
             bool (*write)(std::FILE*, const quillon::picture_header&, const bytes&)) {
  const test_picture& p = picture();
  const auto column_data = std::span<const std::uint8_t>(p.lump).subspan(8 + 4 * width);
  std::FILE* sink = std::tmpfile();  // the file the extraction writes, as a real run does
  for (auto _ : state) {
    bytes graphbuf = quillon::make_graphbuf(width, height);
    quillon::memory_source source(column_data);
    benchmark::DoNotOptimize(quillon::decode_columns(source, width, height, p.colors, graphbuf));
    // Each round overwrites the same file, so it does not grow and the final position is the size
    // of one picture.
    std::rewind(sink);
    benchmark::DoNotOptimize(write(sink, {width, height, 160, 0}, graphbuf));
    // Without the flush, bytes still in the stdio buffer would be written during the next round's
    // rewind or after the loop.
    std::fflush(sink);
  }
  state.counters["file_bytes"] = static_cast<double>(std::ftell(sink));
  state.SetLabel(p.name);
  std::fclose(sink);
}
BENCHMARK_CAPTURE(extract, ppm, quillon::write_ppm)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract, png, quillon::write_png)->Unit(benchmark::kMicrosecond);

void encode(benchmark::State& state, const bytes& map, const bytes& invis) {
  bytes lump = quillon::lump_bytes({width, height, 160, 0},
                                   quillon::encode_columns(map, invis, width, height));
  // Exposing the pointer keeps the compiler from dropping the lump, which nothing else reads.
  benchmark::DoNotOptimize(lump.data());
  static_cast<void>(state);
}

void store_ppm(benchmark::State& state) {
  bytes file = file_bytes(quillon::write_ppm);
  for (auto _ : state) {
    // Reading uses up the stream, so each round opens a new one over the same bytes.
    std::FILE* in = ::fmemopen(file.data(), file.size(), "rb");
    // A matcher kept between rounds could answer from matches it already holds, and later rounds
    // would look cheaper than a real store.
    quillon::color_matcher matcher(picture().colors);
    const quillon::ppm_image image = quillon::read_ppm(in, matcher);
    std::fclose(in);
    encode(state, image.map, image.invis);
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
  state.SetLabel(picture().name);
}
BENCHMARK(store_ppm)->Unit(benchmark::kMicrosecond);

void store_png(benchmark::State& state, bytes (*make_file)()) {
  bytes file = make_file();
  bytes map(width * height);
  for (auto _ : state) {
    std::FILE* in = ::fmemopen(file.data(), file.size(), "rb");
    quillon::color_matcher matcher(picture().colors);
    const quillon::png_picture image = quillon::read_png(in);
    std::fclose(in);
    for (std::size_t n = 0; n < map.size(); ++n) {
      // read_png takes no matcher, unlike read_ppm, so the matching is done here. Transparent
      // pixels are skipped and keep the 0 that map started with.
      if (image.invis[n] == 0) map[n] = matcher.match_color(image.pixels[n]);
    }
    encode(state, map, image.invis);
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
  state.SetLabel(picture().name);
}
// store_png wants a function without arguments, so a lambda without captures, which converts to a
// plain pointer, supplies the writer.
BENCHMARK_CAPTURE(store_png, own, [] {
  return file_bytes(quillon::write_png);
})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(store_png, paint_program, paint_program_png)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
