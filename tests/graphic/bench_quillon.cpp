// Speed of QUILLON's conversions on a full 320x200 picture, in memory: extraction (decoding the
// columns into graphbuf and assembling the PPM), storing (encoding the columns and assembling
// the lump), and the colour match of a full-colour image through a fresh rgbmap.
#include <benchmark/benchmark.h>

#include "color_match.h"
#include "picture.h"

namespace {

using quillon::bytes;
constexpr int width = 320;
constexpr int height = 200;

// A palette spread over the whole colour cube, as a game palette is.
quillon::palette spread_palette() {
  quillon::palette colors;
  for (int i = 0; i < 256; ++i) {
    colors[i] = {static_cast<std::uint8_t>((i * 37) % 256),
                 static_cast<std::uint8_t>((i * 101) % 256),
                 static_cast<std::uint8_t>((i * 59 + 13) % 256)};
  }
  return colors;
}

// A sprite-like image: opaque but for a few transparent holes per column.
void sprite_buffers(bytes& map, bytes& invis) {
  map.assign(width * height, 0);
  invis.assign(width * height, 0);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      map[r * width + c] = static_cast<std::uint8_t>(r * 3 + c * 7);
      invis[r * width + c] = (r + c) % 37 < 3 ? 1 : 0;
    }
  }
}

bytes sprite_lump() {
  bytes map, invis;
  sprite_buffers(map, invis);
  const auto columns = quillon::encode_columns(map, invis, width, height);
  return quillon::lump_bytes({width, height, 160, 0}, columns);
}

void extract_picture(benchmark::State& state) {
  const bytes lump = sprite_lump();
  const quillon::palette colors = spread_palette();
  const auto column_data = std::span<const std::uint8_t>(lump).subspan(8 + 4 * width);
  for (auto _ : state) {
    bytes graphbuf = quillon::make_graphbuf(width, height);
    quillon::memory_source source(column_data);
    benchmark::DoNotOptimize(quillon::decode_columns(source, width, height, colors, graphbuf));
    bytes ppm = quillon::ppm_bytes({width, height, 160, 0}, graphbuf);
    benchmark::DoNotOptimize(ppm.data());
  }
}
BENCHMARK(extract_picture)->Unit(benchmark::kMicrosecond);

void store_picture(benchmark::State& state) {
  bytes map, invis;
  sprite_buffers(map, invis);
  for (auto _ : state) {
    const auto columns = quillon::encode_columns(map, invis, width, height);
    bytes lump = quillon::lump_bytes({width, height, 160, 0}, columns);
    benchmark::DoNotOptimize(lump.data());
  }
}
BENCHMARK(store_picture)->Unit(benchmark::kMicrosecond);

// Every pixel a different colour (7168 cells of rgbmap searched).
void match_full_colour_image(benchmark::State& state) {
  std::vector<quillon::rgb> image;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const int n = r * width + c;
      image.push_back({static_cast<std::uint8_t>(n % 256),
                       static_cast<std::uint8_t>((n / 256) * 255 / 249),
                       static_cast<std::uint8_t>((n * 7) % 256)});
    }
  }
  const quillon::palette colors = spread_palette();
  for (auto _ : state) {
    quillon::color_matcher matcher(colors);
    unsigned sum = 0;
    for (const quillon::rgb& color : image) sum += matcher.match_color(color);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(match_full_colour_image)->Unit(benchmark::kMicrosecond);

// The worst case for the cache: the first colours of all 32768 cells, each one searched.
void match_every_cell(benchmark::State& state) {
  const quillon::palette colors = spread_palette();
  for (auto _ : state) {
    quillon::color_matcher matcher(colors);
    unsigned sum = 0;
    for (int key = 0; key < 32768; ++key) {
      sum += matcher.match_color({static_cast<std::uint8_t>((key >> 10) * 8 + 3),
                                  static_cast<std::uint8_t>((key >> 5 & 31) * 8 + 5),
                                  static_cast<std::uint8_t>((key & 31) * 8 + 1)});
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(match_every_cell)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
