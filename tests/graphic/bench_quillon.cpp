// Speed of QUILLON's conversions on a full 320x200 picture, in memory: extraction (decoding the
// columns into graphbuf and writing the PPM), storing (encoding the columns and assembling the
// lump), and the colour match of a full-colour image through a fresh rgbmap, both with a
// palette spread evenly over the colour cube and with a game palette. Then whole runs of the
// binary, each beside a do-nothing process (/bin/true) started the same way: one extraction
// of HELP1, and the extraction of every picture of Freedoom 1, one run each.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "color_match.h"
#include "fixtures.h"
#include "freedoom_wad.h"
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

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The lump `name` of the WAD at `path`, or nothing when the file or the lump is missing.
bytes wad_lump(const char* path, const std::string& name) {
  std::FILE* wad = std::fopen(path, "rb");
  if (wad == nullptr) return {};
  bytes lump;
  std::uint8_t header[12];
  if (std::fread(header, 1, 12, wad) == 12 && std::fseek(wad, le32(header + 8), SEEK_SET) == 0) {
    for (std::uint32_t i = 0; i < le32(header + 4); ++i) {
      std::uint8_t entry[16];
      if (std::fread(entry, 1, 16, wad) != 16) break;
      const std::string entry_name(reinterpret_cast<const char*>(entry + 8),
                                   std::find(entry + 8, entry + 16, 0) - (entry + 8));
      if (entry_name != name) continue;
      lump.resize(le32(entry + 4));
      if (std::fseek(wad, le32(entry), SEEK_SET) != 0 ||
          std::fread(lump.data(), 1, lump.size(), wad) != lump.size()) {
        lump.clear();
      }
      break;
    }
  }
  std::fclose(wad);
  return lump;
}

// The working palette of Freedoom where it is installed: PLAYPAL through COLORMAP's first map.
// Elsewhere ramps as a game palette has them, most of them dark reds, browns and greys.
quillon::palette game_palette() {
  const char* const path = "/usr/share/games/doom/freedoom1.wad";
  const bytes playpal = wad_lump(path, "PLAYPAL");
  const bytes colormap = wad_lump(path, "COLORMAP");
  quillon::palette colors;
  if (playpal.size() >= 768 && colormap.size() >= 256) {
    for (int i = 0; i < 256; ++i) {
      const std::uint8_t* entry = &playpal[colormap[i] * 3];
      colors[i] = {entry[0], entry[1], entry[2]};
    }
    return colors;
  }
  const quillon::rgb ramp_tops[16] = {
      {255, 80, 80},   {255, 255, 255}, {200, 150, 110}, {230, 180, 150},
      {160, 110, 70},  {255, 30, 30},   {120, 255, 120}, {190, 130, 60},
      {220, 220, 170}, {150, 150, 150}, {110, 90, 60},   {140, 100, 90},
      {100, 100, 255}, {255, 255, 100}, {255, 160, 60},  {200, 80, 200}};
  for (int i = 0; i < 256; ++i) {
    const quillon::rgb top = ramp_tops[i / 16];
    const int step = 16 - i % 16;
    colors[i] = {static_cast<std::uint8_t>(top.red * step / 16),
                 static_cast<std::uint8_t>(top.green * step / 16),
                 static_cast<std::uint8_t>(top.blue * step / 16)};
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
  std::FILE* sink = std::tmpfile();  // the file the extraction writes, as a real run does
  for (auto _ : state) {
    bytes graphbuf = quillon::make_graphbuf(width, height);
    quillon::memory_source source(column_data);
    benchmark::DoNotOptimize(quillon::decode_columns(source, width, height, colors, graphbuf));
    std::rewind(sink);
    benchmark::DoNotOptimize(quillon::write_ppm(sink, {width, height, 160, 0}, graphbuf));
  }
  std::fclose(sink);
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
void match_full_colour_image(benchmark::State& state, const quillon::palette& colors) {
  std::vector<quillon::rgb> image;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const int n = r * width + c;
      image.push_back({static_cast<std::uint8_t>(n % 256),
                       static_cast<std::uint8_t>((n / 256) * 255 / 249),
                       static_cast<std::uint8_t>((n * 7) % 256)});
    }
  }
  for (auto _ : state) {
    quillon::color_matcher matcher(colors);
    unsigned sum = 0;
    for (const quillon::rgb& color : image) sum += matcher.match_color(color);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK_CAPTURE(match_full_colour_image, spread, spread_palette())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(match_full_colour_image, game, game_palette())->Unit(benchmark::kMicrosecond);

// The worst case for the cache: the first colours of all 32768 cells, each one searched.
void match_every_cell(benchmark::State& state, const quillon::palette& colors) {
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
BENCHMARK_CAPTURE(match_every_cell, spread, spread_palette())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(match_every_cell, game, game_palette())->Unit(benchmark::kMicrosecond);

// --- Whole runs -----------------------------------------------------------------------------

extern "C" char** environ;

// Starts the program with posix_spawn, as a shell would, and waits for it; seconds taken.
double timed_run(const std::vector<std::string>& words) {
  std::vector<std::string> copy = words;
  std::vector<char*> argv;
  for (std::string& word : copy) argv.push_back(word.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  int status = 0;
  if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
      ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "run of %s failed\n", argv[0]);
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A directory in memory holding doom.wad: Freedoom 1 in QUILLON's layout where it is installed,
// else a test WAD whose HELP1 is a full-screen picture.
struct bench_game {
  qtest::scratch_dir dir{"bench", std::filesystem::is_directory("/dev/shm")
                                      ? "/dev/shm"
                                      : std::filesystem::temp_directory_path()};
  std::vector<std::string> pictures;
  bench_game() {
    if (std::filesystem::exists(qtest::freedoom1)) {
      qtest::game_wad_data game = qtest::freedoom_game_wad();
      wadtools::WriteFileBytes(dir / "doom.wad", game.bytes);
      pictures = game.pictures;
    } else {
      std::vector<std::vector<int>> rows(200, std::vector<int>(320, 40));
      wadtools::WriteFileBytes(
          dir / "doom.wad", qtest::game_wad({{"HELP2", qtest::picture_lump(rows, 0, 0)}}).Build());
      pictures = {"HELP1", "HELP2"};
    }
    ::chdir(dir.path().c_str());
  }
  void remove_outputs() {
    for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
      if (item.path().extension() == ".ppm") std::filesystem::remove(item.path());
    }
  }
};

bench_game& game() {
  static bench_game instance;
  return instance;
}

// Reports quillon's time, /bin/true's time and their ratio, each run of quillon followed by a
// run of /bin/true with the same words.
void report(benchmark::State& state, double quillon, double truth, double runs) {
  state.counters["quillon_ms"] = 1000 * quillon / runs;
  state.counters["true_ms"] = 1000 * truth / runs;
  state.counters["ratio"] = quillon / truth;
}

void whole_run_help1(benchmark::State& state) {
  bench_game& g = game();
  double quillon = 0, truth = 0, runs = 0;
  int n = 0;
  for (auto _ : state) {
    const std::string out = "h" + std::to_string(n++) + ".ppm";
    quillon += timed_run({qtest::quillon_path(), "HELP1", "-e", out});
    truth += timed_run({"/bin/true", "HELP1", "-e", out});
    ++runs;
  }
  report(state, quillon, truth, runs);
  g.remove_outputs();
}
BENCHMARK(whole_run_help1)->Unit(benchmark::kMillisecond)->MinTime(2);

void every_picture_one_run_each(benchmark::State& state) {
  bench_game& g = game();
  double quillon = 0, truth = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < g.pictures.size(); ++i) {
      const std::string out = std::to_string(i) + ".ppm";
      quillon += timed_run({qtest::quillon_path(), g.pictures[i], "-e", out});
    }
    for (std::size_t i = 0; i < g.pictures.size(); ++i) {
      truth += timed_run({"/bin/true", g.pictures[i], "-e", std::to_string(i) + ".ppm"});
    }
    state.PauseTiming();
    g.remove_outputs();
    state.ResumeTiming();
  }
  state.counters["pictures"] = static_cast<double>(g.pictures.size());
  state.counters["quillon_s"] = quillon / static_cast<double>(state.iterations());
  state.counters["true_s"] = truth / static_cast<double>(state.iterations());
  state.counters["ratio"] = quillon / truth;
}
BENCHMARK(every_picture_one_run_each)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
