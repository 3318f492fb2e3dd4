// SPDX-License-Identifier: GPL-2.0-or-later
// Speed of QUILLON's conversions on a full 320x200 picture, in memory: extraction (decoding the
// columns and writing the file) and storing (reading the file, matching its colours through a
// fresh rgbmap, encoding the columns and assembling the lump), PPM beside PNG; the colour match
// of a full-colour image, both with a palette spread evenly over the colour cube and with a game
// palette. Then whole runs of the binary, each beside a do-nothing process (/bin/true) started
// the same way: the start-up alone (a run with only a picture's name, which loads libpng and
// zlib as every run does), one extraction of HELP1 to PPM and to PNG, and the extraction of every
// picture of Freedoom 1, one run each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "color_match.h"
#include "fixtures.h"
#include "freedoom_wad.h"
#include "memory_source.h"
#include "picture.h"
#include "png_output.h"
#include "store_input.h"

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
    qtest::memory_source source(column_data);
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

// --- PPM beside PNG -------------------------------------------------------------------------

// Pictures of 320 x 200 with the game's palette: Freedoom's TITLEPIC where it is installed, else
// a picture of short ramps of the stand-in palette, as dithered as a game's. "holes" adds
// transparent pixels (a few in every column), "every_index" on top of that sets the first 256
// pixels of the top row to indices 0 to 255, which leaves no index free for the transparent
// pixels of an indexed PNG.
struct format_picture {
  std::string name;
  bytes map;
  bytes invis;
  bytes lump;
};

const bytes& titlepic_map() {
  static const bytes map = [] {
    bytes indices(width * height);
    const bytes lump = wad_lump("/usr/share/games/doom/freedoom1.wad", "TITLEPIC");
    if (lump.size() > 8 + 4 * width && (lump[0] | lump[1] << 8) == width &&
        (lump[2] | lump[3] << 8) == height) {
      quillon::indexed_picture picture = quillon::make_indexed_picture(width, height);
      qtest::memory_source source(std::span<const std::uint8_t>(lump).subspan(8 + 4 * width));
      if (quillon::decode_indices(source, picture) == quillon::decode_result::complete) {
        for (int r = 0; r < height; ++r) {
          for (int c = 0; c < width; ++c) indices[r * width + c] = picture.indices[c * height + r];
        }
        return indices;
      }
    }
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) {
        indices[r * width + c] = static_cast<std::uint8_t>(16 * ((r / 25 + c / 40) % 12) +
                                                           (r * 5 + c * 3 + (r ^ c) % 3) % 16);
      }
    }
    return indices;
  }();
  return map;
}

format_picture make_format_picture(const std::string& name) {
  format_picture picture{name, titlepic_map(), bytes(width * height, 0), {}};
  if (name != "titlepic") {
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) picture.invis[r * width + c] = (r + c) % 37 < 3 ? 1 : 0;
    }
  }
  if (name == "every_index") {
    for (int c = 0; c < 256; ++c) {
      picture.map[c] = static_cast<std::uint8_t>(c);
      picture.invis[c] = 0;
    }
  }
  picture.lump = quillon::lump_bytes(
      {width, height, 160, 0}, quillon::encode_columns(picture.map, picture.invis, width, height));
  return picture;
}

const format_picture& format_picture_named(const std::string& name) {
  static const format_picture pictures[] = {make_format_picture("titlepic"),
                                            make_format_picture("holes"),
                                            make_format_picture("every_index")};
  for (const format_picture& picture : pictures) {
    if (picture.name == name) return picture;
  }
  std::abort();
}

enum class file_format { ppm, png };

// One extraction as a run does it, from the column data to the file's last byte.
bool extract_to(std::FILE* out, file_format format, const format_picture& picture,
                const quillon::palette& colors) {
  const auto column_data = std::span<const std::uint8_t>(picture.lump).subspan(8 + 4 * width);
  qtest::memory_source source(column_data);
  const quillon::picture_header header{width, height, 160, 0};
  if (format == file_format::png) {
    quillon::indexed_picture decoded = quillon::make_indexed_picture(width, height);
    return quillon::decode_indices(source, decoded) == quillon::decode_result::complete &&
           quillon::write_png(out, header, decoded, colors);
  }
  bytes graphbuf = quillon::make_graphbuf(width, height);
  return quillon::decode_columns(source, width, height, colors, graphbuf) ==
             quillon::decode_result::complete &&
         quillon::write_ppm(out, header, graphbuf);
}

bytes file_of(file_format format, const format_picture& picture) {
  std::FILE* out = std::tmpfile();
  if (!extract_to(out, format, picture, game_palette())) std::abort();
  bytes file(static_cast<std::size_t>(std::ftell(out)));
  std::rewind(out);
  if (std::fread(file.data(), 1, file.size(), out) != file.size()) std::abort();
  std::fclose(out);
  return file;
}

void extract_as(benchmark::State& state, file_format format, const std::string& name) {
  const format_picture& picture = format_picture_named(name);
  const quillon::palette colors = game_palette();
  std::FILE* sink = std::tmpfile();  // the file the extraction writes, as a real run does
  for (auto _ : state) {
    std::rewind(sink);
    benchmark::DoNotOptimize(extract_to(sink, format, picture, colors));
    std::fflush(sink);
  }
  state.counters["file_bytes"] = static_cast<double>(std::ftell(sink));
  std::fclose(sink);
}
BENCHMARK_CAPTURE(extract_as, ppm_titlepic, file_format::ppm, "titlepic")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract_as, png_titlepic, file_format::png, "titlepic")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract_as, ppm_holes, file_format::ppm, "holes")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract_as, png_holes, file_format::png, "holes")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract_as, ppm_every_index, file_format::ppm, "every_index")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract_as, png_every_index_rgba, file_format::png, "every_index")
    ->Unit(benchmark::kMicrosecond);

// The picture as GIMP or ImageMagick save it: RGBA, zlib level 9 and adaptive row filters.
bytes paint_program_png(const format_picture& picture) {
  const quillon::palette colors = game_palette();
  std::FILE* out = std::tmpfile();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_init_io(png, out);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(png, info);
  bytes row(4 * width);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const std::size_t n = static_cast<std::size_t>(r * width + c);
      const quillon::rgb color =
          picture.invis[n] != 0 ? quillon::transparent_color : colors[picture.map[n]];
      row[4 * c] = color.red;
      row[4 * c + 1] = color.green;
      row[4 * c + 2] = color.blue;
      row[4 * c + 3] = picture.invis[n] != 0 ? 0 : 255;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  bytes file(static_cast<std::size_t>(std::ftell(out)));
  std::rewind(out);
  if (std::fread(file.data(), 1, file.size(), out) != file.size()) std::abort();
  std::fclose(out);
  return file;
}

// One store as a run does it, from the file's bytes to the lump, the WAD's writes left out.
void store_from(benchmark::State& state, bytes file) {
  const quillon::palette colors = game_palette();
  for (auto _ : state) {
    std::FILE* in = ::fmemopen(file.data(), file.size(), "rb");
    quillon::color_matcher matcher(colors);
    const quillon::matched_image image = quillon::read_store_file(in, matcher);
    std::fclose(in);
    const auto columns = quillon::encode_columns(image.map, image.invis, width, height);
    bytes lump = quillon::lump_bytes({width, height, 160, 0}, columns);
    benchmark::DoNotOptimize(lump.data());
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK_CAPTURE(store_from, ppm_holes, file_of(file_format::ppm, format_picture_named("holes")))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(store_from, png_holes, file_of(file_format::png, format_picture_named("holes")))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(store_from, png_every_index_rgba,
                  file_of(file_format::png, format_picture_named("every_index")))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(store_from, png_holes_paint_program,
                  paint_program_png(format_picture_named("holes")))
    ->Unit(benchmark::kMicrosecond);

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
      const auto extension = item.path().extension();
      if (extension == ".ppm" || extension == ".png") std::filesystem::remove(item.path());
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

// The start-up alone: the dynamic loader with libpng and zlib, the C library's set-up, the
// option scan, the WAD opened and its palette read (a run with only a picture's name).
void start_up(benchmark::State& state) {
  game();
  double quillon = 0, truth = 0, runs = 0;
  for (auto _ : state) {
    quillon += timed_run({qtest::quillon_path(), "HELP1"});
    truth += timed_run({"/bin/true", "HELP1"});
    ++runs;
  }
  report(state, quillon, truth, runs);
}
BENCHMARK(start_up)->Unit(benchmark::kMillisecond)->MinTime(2);

void whole_run_help1(benchmark::State& state, const std::string& suffix) {
  bench_game& g = game();
  double quillon = 0, truth = 0, runs = 0;
  int n = 0;
  for (auto _ : state) {
    const std::string out = "h" + std::to_string(n++) + suffix;
    quillon += timed_run({qtest::quillon_path(), "HELP1", "-e", out});
    truth += timed_run({"/bin/true", "HELP1", "-e", out});
    ++runs;
  }
  report(state, quillon, truth, runs);
  g.remove_outputs();
}
BENCHMARK_CAPTURE(whole_run_help1, ppm, ".ppm")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(whole_run_help1, png, ".png")->Unit(benchmark::kMillisecond)->MinTime(2);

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

// --- WADs named with -w ----------------------------------------------------------------------
// The listing of Freedoom 2 and of PWADs of 32,767 and 100,000 small pictures, beside DeuTex's
// listing of the same WAD (deutex -wadir, which also reads every lump to tell its kind). DeuTex
// 5.2.2 lists at most 32,767 entries: with 32,768 it ends with status 2, with more it crashes,
// so the 100,000 lumps are timed alone, per lump. One extraction with -w
// from Freedoom 2 beside a process that does nothing (bench_idle, a C main that returns 0, and
// /bin/true); a store that adds a lump to a PWAD of 1,000 lumps. Standard output goes to
// /dev/null, so that the listings cost what writing them to a file costs.

const std::filesystem::path freedoom2 = "/usr/share/games/doom/freedoom2.wad";
const std::filesystem::path deutex = "/usr/games/deutex";

// As timed_run, standard output and error to /dev/null, in the directory `in` when it is given.
double timed_quiet_run(const std::vector<std::string>& words, const std::string& in = "") {
  std::vector<std::string> copy = words;
  std::vector<char*> argv;
  for (std::string& word : copy) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!in.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, in.c_str());
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  int status = 0;
  const bool ran = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                   ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                   WEXITSTATUS(status) == 0;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::posix_spawn_file_actions_destroy(&actions);
  if (!ran) {
    std::fprintf(stderr, "run of %s failed (status %d)\n", argv[0], status);
    std::exit(1);
  }
  return seconds;
}

// A directory in memory for the runs of this section, with an IWAD directory for DeuTex, which
// finds its IWAD by the name doom2.wad. DeuTex takes paths in lower case, so it runs in this
// directory and is given names relative to it.
struct named_bench {
  qtest::scratch_dir dir{"bench_named", std::filesystem::is_directory("/dev/shm")
                                            ? "/dev/shm"
                                            : std::filesystem::temp_directory_path()};
  named_bench() {
    std::filesystem::create_directories(dir / "iwad");
    std::filesystem::create_symlink(freedoom2, dir / "iwad" / "doom2.wad");
    // Small pictures: what a listing of a big PWAD costs per lump.
    const std::vector<std::vector<int>> rows(8, std::vector<int>(8, 5));
    const wadtools::Bytes picture = qtest::picture_lump(rows, 4, 8);
    for (const int count : {32767, 100000}) {
      wadtools::WadBuilder big;
      big.Magic("PWAD");
      for (int i = 0; i < count; ++i) big.Add("P" + std::to_string(i), picture);
      wadtools::WriteFileBytes(dir / ("big" + std::to_string(count) + ".wad"), big.Build());
    }
    // 1,000 lumps for the store that adds one.
    wadtools::WadBuilder pwad;
    pwad.Magic("PWAD");
    for (int i = 0; i < 1000; ++i) pwad.Add("P" + std::to_string(i), picture);
    wadtools::WriteFileBytes(dir / "pwad.wad", pwad.Build());
    wadtools::WriteFileBytes(dir / "new.ppm", qtest::ppm_of(rows));
  }
};

named_bench& named() {
  static named_bench instance;
  return instance;
}

void report_beside(benchmark::State& state, const char* peer, double quillon, double other,
                   double runs) {
  state.counters["quillon_ms"] = 1000 * quillon / runs;
  state.counters[std::string(peer) + "_ms"] = 1000 * other / runs;
  state.counters["ratio"] = quillon / other;
}

void list_freedoom2(benchmark::State& state) {
  if (!std::filesystem::exists(freedoom2) || !std::filesystem::exists(deutex)) {
    state.SkipWithError("needs Freedoom 2 and DeuTex");
    return;
  }
  named_bench& b = named();
  double quillon = 0, peer = 0, runs = 0;
  for (auto _ : state) {
    quillon += timed_quiet_run({qtest::quillon_path(), "-w", freedoom2.string(), "-l"});
    peer += timed_quiet_run({deutex.string(), "-doom2", "iwad", "-wadir"}, b.dir.path());
    ++runs;
  }
  report_beside(state, "deutex", quillon, peer, runs);
}
BENCHMARK(list_freedoom2)->Unit(benchmark::kMillisecond)->MinTime(2);

void list_32767_lumps(benchmark::State& state) {
  if (!std::filesystem::exists(freedoom2) || !std::filesystem::exists(deutex)) {
    state.SkipWithError("needs Freedoom 2 and DeuTex");
    return;
  }
  named_bench& b = named();
  double quillon = 0, peer = 0, runs = 0;
  for (auto _ : state) {
    quillon += timed_quiet_run({qtest::quillon_path(), "-w", "big32767.wad", "-l"}, b.dir.path());
    peer += timed_quiet_run({deutex.string(), "-doom2", "iwad", "-wadir", "big32767.wad"},
                            b.dir.path());
    ++runs;
  }
  report_beside(state, "deutex", quillon, peer, runs);
}
BENCHMARK(list_32767_lumps)->Unit(benchmark::kMillisecond)->MinTime(2);

void list_100000_lumps(benchmark::State& state) {
  named_bench& b = named();
  double quillon = 0, runs = 0;
  for (auto _ : state) {
    quillon += timed_quiet_run({qtest::quillon_path(), "-w", "big100000.wad", "-l"}, b.dir.path());
    ++runs;
  }
  state.counters["quillon_ms"] = 1000 * quillon / runs;
  state.counters["ns_per_lump"] = 1e9 * quillon / runs / 100000;
}
BENCHMARK(list_100000_lumps)->Unit(benchmark::kMillisecond)->MinTime(2);

void extract_from_freedoom2(benchmark::State& state) {
  if (!std::filesystem::exists(freedoom2)) {
    state.SkipWithError("needs Freedoom 2");
    return;
  }
  named_bench& b = named();
  double quillon = 0, idle = 0, truth = 0, runs = 0;
  int n = 0;
  for (auto _ : state) {
    const std::string out = (b.dir / ("t" + std::to_string(n++) + ".ppm")).string();
    const std::vector<std::string> args{"-w", freedoom2.string(), "TITLEPIC", "-e", out};
    std::vector<std::string> words{qtest::quillon_path()};
    words.insert(words.end(), args.begin(), args.end());
    quillon += timed_quiet_run(words);
    words[0] = BENCH_IDLE_PATH;
    idle += timed_quiet_run(words);
    words[0] = "/bin/true";
    truth += timed_quiet_run(words);
    ++runs;
    state.PauseTiming();
    std::filesystem::remove(out);
    state.ResumeTiming();
  }
  state.counters["quillon_ms"] = 1000 * quillon / runs;
  state.counters["idle_ms"] = 1000 * idle / runs;
  state.counters["true_ms"] = 1000 * truth / runs;
  state.counters["ratio_idle"] = quillon / idle;
  state.counters["ratio_true"] = quillon / truth;
}
BENCHMARK(extract_from_freedoom2)->Unit(benchmark::kMillisecond)->MinTime(2);

// Each run adds the lump NEW to a fresh copy of the PWAD of 1,000 lumps: the picture and the new
// directory of 1,001 entries appended, the header rewritten, through the journal (its file
// written and synced, the WAD synced, the journal removed), with -p for the palette.
void add_lump_to_1000(benchmark::State& state) {
  if (!std::filesystem::exists(freedoom2)) {
    state.SkipWithError("needs Freedoom 2");
    return;
  }
  named_bench& b = named();
  const std::string copy = (b.dir / "copy.wad").string();
  double quillon = 0, runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(b.dir / "pwad.wad", copy,
                               std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    quillon += timed_quiet_run({qtest::quillon_path(), "-w", copy, "-p", freedoom2.string(), "NEW",
                                "-s", (b.dir / "new.ppm").string()});
    ++runs;
  }
  state.counters["quillon_ms"] = 1000 * quillon / runs;
}
BENCHMARK(add_lump_to_1000)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
