// SPDX-License-Identifier: GPL-2.0-or-later
// Speed of QUILLON's conversions on a full 320x200 picture, in memory: extraction (decoding the
// columns and writing the file) and storing (reading the file, matching its colours through a
// fresh rgbmap, encoding the columns and assembling the lump), PPM beside PNG; the colour match
// of a full-colour image, both with a palette spread evenly over the colour cube and with a game
// palette. Then whole runs of the binary, each beside our own do-nothing program (do_nothing, a C
// main that returns 0) started the same way: the start-up alone (a run with only a picture's
// name), one extraction of HELP1 to PPM and to PNG (also beside the I/O floor,
// extract_io_floor), and the extraction of every picture of Freedoom 1, one run each. Then runs
// on WADs named with -w beside DeuTex, and the whole folders of Freedoom 1's pictures, extracted
// and stored back in one run each way beside DeuTex's batch extraction and its build.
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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "color_match.h"
#include "fixtures.h"
#include "freedoom_wad.h"
#include "memory_source.h"
#include "picture.h"
#include "png_output.h"
#include "posix_wad_file.h"
#include "store_input.h"
#include "wad.h"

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

// The PPM file as the extraction makes it: header and raster in one buffer, written at once.
bool ppm_to(std::FILE* out, const quillon::picture_header& header,
            std::span<const std::uint8_t> column_data, const quillon::palette& colors) {
  const std::string text = quillon::ppm_header_text(header);
  bytes file(text.size() + 3 * static_cast<std::size_t>(header.width) * header.height);
  std::copy(text.begin(), text.end(), file.begin());
  qtest::memory_source source(column_data);
  return quillon::decode_columns(source, header.width, header.height, colors,
                                 std::span(file).subspan(text.size())) ==
             quillon::decode_result::complete &&
         std::fwrite(file.data(), 1, file.size(), out) == file.size();
}

void extract_picture(benchmark::State& state) {
  const bytes lump = sprite_lump();
  const quillon::palette colors = spread_palette();
  const auto column_data = std::span<const std::uint8_t>(lump).subspan(8 + 4 * width);
  std::FILE* sink = std::tmpfile();  // the file the extraction writes, as a real run does
  for (auto _ : state) {
    std::rewind(sink);
    benchmark::DoNotOptimize(ppm_to(sink, {width, height, 160, 0}, column_data, colors));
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
          for (int c = 0; c < width; ++c) indices[r * width + c] = picture.indices[r * width + c];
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
  return ppm_to(out, header, column_data, colors);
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
  explicit bench_game(wadtools::Bytes wad = {}) {
    if (!wad.empty()) {
      wadtools::WriteFileBytes(dir / "doom.wad", wad);
    } else if (std::filesystem::exists(qtest::freedoom1)) {
      qtest::game_wad_data game = qtest::freedoom_game_wad();
      wadtools::WriteFileBytes(dir / "doom.wad", game.bytes);
      pictures = game.pictures;
    } else {
      std::vector<std::vector<int>> rows(200, std::vector<int>(320, 40));
      wadtools::WriteFileBytes(
          dir / "doom.wad", qtest::game_wad({{"HELP2", qtest::picture_lump(rows, 0, 0)}}).Build());
      pictures = {"HELP1", "HELP2"};
    }
  }
  // Makes this game's directory the current one, where the runs find doom.wad.
  void enter() const { std::filesystem::current_path(dir.path()); }
  void remove_outputs() const {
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

// The programs beside which the runs are timed, built with the benchmark: one that does nothing
// but start and exit as every dynamically linked C program does, and one that does only the
// reads and writes of an extraction (tests/support/baselines).
const std::string do_nothing = DO_NOTHING_PATH;
const std::string io_floor = EXTRACT_IO_FLOOR_PATH;

// Commands timed side by side: each round runs every one of them once, in an order shuffled
// anew each round, so that a change in the machine's load falls on all of them alike. Each
// command makes its words from the run's number, so that output files are new every time, and
// may prepare what its run needs (an empty folder, a fresh copy of a WAD) outside the timing.
struct timed_command {
  std::string name;
  std::function<std::vector<std::string>(int)> words;
  double seconds = 0;
  std::function<void(int)> prepare = nullptr;
};

void run_side_by_side(benchmark::State& state, std::vector<timed_command>& commands,
                      const bench_game& g, int rounds_between_cleanups = 200) {
  g.enter();
  std::mt19937 shuffle(18);
  std::vector<std::size_t> order(commands.size());
  std::iota(order.begin(), order.end(), 0);
  int run = 0;
  for (auto _ : state) {
    std::shuffle(order.begin(), order.end(), shuffle);
    for (const std::size_t k : order) {
      if (commands[k].prepare) {
        state.PauseTiming();
        commands[k].prepare(run);
        state.ResumeTiming();
      }
      commands[k].seconds += timed_run(commands[k].words(run));
    }
    if (++run % rounds_between_cleanups == 0) {
      state.PauseTiming();
      g.remove_outputs();
      state.ResumeTiming();
    }
  }
  g.remove_outputs();
  const double rounds = static_cast<double>(state.iterations());
  for (const timed_command& command : commands) {
    state.counters[command.name + "_ms"] = 1000 * command.seconds / rounds;
  }
  // Every ratio is to the first command, the program under test.
  for (std::size_t k = 1; k < commands.size(); ++k) {
    state.counters["x_" + commands[k].name] = commands[0].seconds / commands[k].seconds;
  }
}

// The start-up alone: the dynamic loader, the C library's set-up, the option scan, the WAD
// opened and its palette read (a run with only a picture's name).
void start_up(benchmark::State& state) {
  std::vector<timed_command> commands{
      {"quillon",
       [](int) {
         return std::vector<std::string>{qtest::quillon_path(), "HELP1"};
       }},
      {"do_nothing", [](int) { return std::vector<std::string>{do_nothing}; }}};
  run_side_by_side(state, commands, game());
}
BENCHMARK(start_up)->Unit(benchmark::kMillisecond)->MinTime(2);

// One extraction of HELP1, a full-screen picture, beside the program that does nothing and the
// one that does the same reads and writes and nothing else.
void whole_run_help1(benchmark::State& state, const std::string& suffix) {
  std::vector<timed_command> commands{
      {"quillon",
       [&](int n) {
         return std::vector<std::string>{qtest::quillon_path(), "HELP1", "-e",
                                         "q" + std::to_string(n) + suffix};
       }},
      {"do_nothing", [](int) { return std::vector<std::string>{do_nothing}; }},
      {"io_floor", [](int n) {
         return std::vector<std::string>{io_floor, "HELP1", "f" + std::to_string(n) + ".ppm"};
       }}};
  run_side_by_side(state, commands, game());
}
BENCHMARK_CAPTURE(whole_run_help1, ppm, ".ppm")->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(whole_run_help1, png, ".png")->Unit(benchmark::kMillisecond)->MinTime(3);

// A picture of 4096 x 4096 pixels, the largest the extraction takes: in each column the rows
// that posts can reach (0 to 508) opaque, the rest transparent, a 50 MB PPM. Beside writing its
// bytes once (the reads and writes alone) and the program that does nothing.
wadtools::Bytes big_picture_wad() {
  constexpr int side = 4096;
  wadtools::Bytes lump(8 + 4 * side, 0);
  wadtools::PutLe16(lump, 0, side);
  wadtools::PutLe16(lump, 2, side);
  for (int c = 0; c < side; ++c) {
    wadtools::PutLe32(lump, 8 + 4 * static_cast<std::size_t>(c),
                      static_cast<std::uint32_t>(lump.size()));
    for (const auto& [top, count] : {std::pair{0, 254}, std::pair{254, 255}}) {
      lump.insert(lump.end(), {static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(count)});
      for (int k = -1; k <= count; ++k) {
        lump.push_back(static_cast<std::uint8_t>((c + top + std::clamp(k, 0, count - 1)) % 251));
      }
    }
    lump.push_back(0xFF);
  }
  return qtest::game_wad({{"BIG", lump}}).Build();
}

void whole_run_4096_square(benchmark::State& state) {
  static const bench_game big(big_picture_wad());
  std::vector<timed_command> commands{
      {"quillon",
       [](int n) {
         return std::vector<std::string>{qtest::quillon_path(), "BIG", "-e",
                                         "q" + std::to_string(n) + ".ppm"};
       }},
      {"io_floor", [](int n) {
         return std::vector<std::string>{io_floor, "BIG", "f" + std::to_string(n) + ".ppm"};
       }}};
  run_side_by_side(state, commands, big, 1);
}
BENCHMARK(whole_run_4096_square)->Unit(benchmark::kMillisecond)->Iterations(20);

// --- The directory scan ---------------------------------------------------------------------

// find_lump for the last picture of a WAD whose directory holds a million entries between
// HELP1 and it, on the real file, beside the floor of that scan: the same reads of the
// directory, 64 KB at a time, and one 8-byte compare of each entry's name.
void find_last_of_a_million_entries(benchmark::State& state) {
  constexpr int fillers = 1000000;
  static const bench_game wad = [] {
    wadtools::WadBuilder builder;
    builder.Add("PLAYPAL", qtest::playpal_lump()).Add("COLORMAP", qtest::colormap_lump());
    builder.Add("HELP1", qtest::two_by_three_lump());
    char name[9];
    for (int i = 0; i < fillers; ++i) {
      std::snprintf(name, sizeof name, "L%07d", i);
      builder.Add(name, {});
    }
    builder.Add("LAST", qtest::two_by_three_lump()).Add("F_END", {});
    return bench_game(builder.Build());
  }();
  const auto opened = quillon::posix_wad_file::open((wad.dir / "doom.wad").string());
  if (opened == nullptr) std::abort();
  quillon::posix_wad_file& file = *opened;
  std::uint8_t header[12];
  if (file.read_at(0, header) != sizeof header) std::abort();
  const std::uint32_t entries = le32(header + 4);
  const std::uint32_t dir_offset = le32(header + 8);
  std::uint64_t wanted = 0;
  std::memcpy(&wanted, "LAST\0\0\0\0", 8);

  double scan = 0, floor = 0;
  std::vector<std::uint8_t> block(4096 * 16);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(quillon::find_lump(file, "LAST"));
    auto middle = std::chrono::steady_clock::now();
    std::uint32_t found = entries;
    for (std::uint32_t first = 0; first < entries && found == entries; first += 4096) {
      const std::size_t read = file.read_at(dir_offset + 16 * std::uint64_t{first}, block);
      for (std::size_t at = 0; at + 16 <= read; at += 16) {
        std::uint64_t name = 0;
        std::memcpy(&name, block.data() + at + 8, 8);
        if (name == wanted) {
          found = first + static_cast<std::uint32_t>(at / 16);
          break;
        }
      }
    }
    benchmark::DoNotOptimize(found);
    auto end = std::chrono::steady_clock::now();
    scan += std::chrono::duration<double>(middle - start).count();
    floor += std::chrono::duration<double>(end - middle).count();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["find_lump_ms"] = 1000 * scan / runs;
  state.counters["floor_ms"] = 1000 * floor / runs;
  state.counters["find_lump_ns_per_entry"] = 1e9 * scan / runs / entries;
  state.counters["floor_ns_per_entry"] = 1e9 * floor / runs / entries;
  state.counters["x_floor"] = scan / floor;
}

BENCHMARK(find_last_of_a_million_entries)->Unit(benchmark::kMillisecond)->MinTime(2);

// Every picture of Freedoom 1, one run each, beside as many runs of the program that does
// nothing.
void every_picture_one_run_each(benchmark::State& state) {
  const bench_game& g = game();
  std::vector<timed_command> commands{
      {"quillon",
       [&](int n) {
         const std::size_t i = static_cast<std::size_t>(n) % g.pictures.size();
         return std::vector<std::string>{qtest::quillon_path(), g.pictures[i], "-e",
                                         "q" + std::to_string(n) + ".ppm"};
       }},
      {"do_nothing", [](int) { return std::vector<std::string>{do_nothing}; }}};
  run_side_by_side(state, commands, g, static_cast<int>(g.pictures.size()));
  const double pictures = static_cast<double>(g.pictures.size());
  state.counters["pictures"] = pictures;
  state.counters["quillon_all_s"] =
      commands[0].seconds * pictures / static_cast<double>(state.iterations());
}
BENCHMARK(every_picture_one_run_each)->Unit(benchmark::kMillisecond)->Iterations(3 * 2253);

// --- WADs named with -w ----------------------------------------------------------------------
// The listing of Freedoom 2 and of PWADs of 32,767 and 100,000 small pictures, beside DeuTex's
// listing of the same WAD (deutex -wadir, which also reads every lump to tell its kind). DeuTex
// 5.2.2 lists at most 32,767 entries: with 32,768 it ends with status 2, with more it crashes,
// so the 100,000 lumps are timed alone, per lump. One extraction with -w
// from Freedoom 2 beside the process that does nothing (do_nothing); a store that adds a lump to a PWAD of 1,000 lumps. Standard output goes to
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

// QUILLON and DeuTex, each with its arguments, one after the other each round, in the
// directory of this section.
void beside_deutex(benchmark::State& state, const std::vector<std::string>& quillon_args,
                   const std::vector<std::string>& deutex_args) {
  if (!std::filesystem::exists(freedoom2) || !std::filesystem::exists(deutex)) {
    state.SkipWithError("needs Freedoom 2 and DeuTex");
    return;
  }
  named_bench& b = named();
  std::vector<std::string> quillon_words{qtest::quillon_path()};
  quillon_words.insert(quillon_words.end(), quillon_args.begin(), quillon_args.end());
  std::vector<std::string> deutex_words{deutex.string()};
  deutex_words.insert(deutex_words.end(), deutex_args.begin(), deutex_args.end());
  double quillon = 0, peer = 0, runs = 0;
  for (auto _ : state) {
    quillon += timed_quiet_run(quillon_words, b.dir.path());
    peer += timed_quiet_run(deutex_words, b.dir.path());
    ++runs;
  }
  report_beside(state, "deutex", quillon, peer, runs);
}

void list_freedoom2(benchmark::State& state) {
  beside_deutex(state, {"-w", freedoom2.string(), "-l"}, {"-doom2", "iwad", "-wadir"});
}
BENCHMARK(list_freedoom2)->Unit(benchmark::kMillisecond)->MinTime(2);

void list_32767_lumps(benchmark::State& state) {
  beside_deutex(state, {"-w", "big32767.wad", "-l"}, {"-doom2", "iwad", "-wadir", "big32767.wad"});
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
  double quillon = 0, nothing = 0, runs = 0;
  int n = 0;
  for (auto _ : state) {
    const std::string out = (b.dir / ("t" + std::to_string(n++) + ".ppm")).string();
    const std::vector<std::string> args{"-w", freedoom2.string(), "TITLEPIC", "-e", out};
    std::vector<std::string> words{qtest::quillon_path()};
    words.insert(words.end(), args.begin(), args.end());
    quillon += timed_quiet_run(words);
    words[0] = do_nothing;
    nothing += timed_quiet_run(words);
    ++runs;
    state.PauseTiming();
    std::filesystem::remove(out);
    state.ResumeTiming();
  }
  state.counters["quillon_ms"] = 1000 * quillon / runs;
  state.counters["do_nothing_ms"] = 1000 * nothing / runs;
  state.counters["ratio_do_nothing"] = quillon / nothing;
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

// --- Whole folders --------------------------------------------------------------------------
// Every picture of Freedoom 1 in one run each way, beside DeuTex doing the same in one run: its
// batch extraction and its build of a PWAD. Both work on the same pictures: DeuTex's -graphics
// -sprites -patches select exactly the 2,253 lumps that QUILLON's listing shows. The commands,
// each run in a directory in memory that holds doom.wad, a copy of the installed Freedoom 1,
// which DeuTex takes as its IWAD (-doom .; -v0 keeps it silent, as QUILLON is):
//   quillon -w doom.wad -x qx
//   deutex -v0 -doom . -ppm -graphics -sprites -patches -dir dx -xtract
//   quillon -w doom.wad -x qx -f png
//   deutex -v0 -doom . -png -graphics -sprites -patches -dir dx -xtract
//   quillon -w store.wad -b pics
//   deutex -v0 -doom . -dir dt -build dt/wadinfo.txt out.wad
// qx and dx are made empty before each run, store.wad is copied anew from doom.wad and out.wad
// removed (DeuTex will not overwrite it), outside the timing. pics holds QUILLON's PPMs of every
// picture but PUNGB0, which is larger than 320x200 and which a store refuses; dt holds DeuTex's
// PPMs, and its wadinfo.txt, the list that the build reads, names the same 2,252 pictures. So
// both read the same pictures from PPM files, match their colours and encode their columns:
// QUILLON into the lumps of a copy of the WAD, through its journal, DeuTex into a new PWAD.

struct folder_bench {
  bench_game game{wadtools::ReadFileBytes(qtest::freedoom1)};
  folder_bench() {
    const std::filesystem::path& dir = game.dir.path();
    std::filesystem::create_directory(dir / "pics");
    timed_quiet_run({qtest::quillon_path(), "-w", "doom.wad", "-x", "pics"}, dir.string());
    std::filesystem::remove(dir / "pics" / "PUNGB0.ppm");
    std::filesystem::create_directory(dir / "dt");
    timed_quiet_run({deutex.string(), "-v0", "-doom", ".", "-ppm", "-graphics", "-sprites",
                     "-patches", "-dir", "dt", "-xtract"},
                    dir.string());
    std::ifstream list(dir / "dt" / "wadinfo.txt");
    std::string kept, line;
    int dropped = 0;
    while (std::getline(list, line)) {
      if (line.rfind("PUNGB0\t", 0) == 0 || line.rfind("PUNGB0 ", 0) == 0) {
        ++dropped;
      } else {
        kept += line + "\n";
      }
    }
    if (dropped != 1) {
      std::fprintf(stderr, "DeuTex's wadinfo.txt does not list PUNGB0 once\n");
      std::exit(1);
    }
    std::ofstream(dir / "dt" / "wadinfo.txt") << kept;
  }
};

folder_bench& folders() {
  static folder_bench instance;
  return instance;
}

// A preparation that leaves the folder `name` of the benchmark's directory empty.
std::function<void(int)> emptied(const std::filesystem::path& dir, const std::string& name) {
  return [path = dir / name](int) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directory(path);
  };
}

void extract_folder(benchmark::State& state, const std::string& format) {
  if (!std::filesystem::exists(qtest::freedoom1) || !std::filesystem::exists(deutex)) {
    state.SkipWithError("needs Freedoom 1 and DeuTex");
    return;
  }
  folder_bench& f = folders();
  const std::filesystem::path dir = f.game.dir.path();
  std::vector<std::string> quillon_words{qtest::quillon_path(), "-w", "doom.wad", "-x", "qx"};
  if (format == "png") quillon_words.insert(quillon_words.end(), {"-f", "png"});
  const std::vector<std::string> deutex_words{deutex.string(), "-v0",       "-doom",    ".",
                                              "-" + format,    "-graphics", "-sprites", "-patches",
                                              "-dir",          "dx",        "-xtract"};
  std::vector<timed_command> commands{
      {"quillon", [&](int) { return quillon_words; }, 0, emptied(dir, "qx")},
      {"deutex", [&](int) { return deutex_words; }, 0, emptied(dir, "dx")}};
  run_side_by_side(state, commands, f.game);
  state.counters["pictures"] =
      static_cast<double>(std::distance(std::filesystem::directory_iterator(dir / "qx"), {}));
  std::filesystem::remove_all(dir / "qx");
  std::filesystem::remove_all(dir / "dx");
}
BENCHMARK_CAPTURE(extract_folder, ppm, "ppm")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(extract_folder, png, "png")->Unit(benchmark::kMillisecond)->Iterations(10);

void store_folder(benchmark::State& state) {
  if (!std::filesystem::exists(qtest::freedoom1) || !std::filesystem::exists(deutex)) {
    state.SkipWithError("needs Freedoom 1 and DeuTex");
    return;
  }
  folder_bench& f = folders();
  const std::filesystem::path dir = f.game.dir.path();
  std::vector<timed_command> commands{
      {"quillon",
       [](int) {
         return std::vector<std::string>{qtest::quillon_path(), "-w", "store.wad", "-b", "pics"};
       },
       0,
       [&](int) {
         std::filesystem::copy_file(dir / "doom.wad", dir / "store.wad",
                                    std::filesystem::copy_options::overwrite_existing);
       }},
      {"deutex",
       [](int) {
         return std::vector<std::string>{deutex.string(), "-v0", "-doom",  ".",
                                         "-dir",          "dt",  "-build", "dt/wadinfo.txt",
                                         "out.wad"};
       },
       0, [&](int) { std::filesystem::remove(dir / "out.wad"); }}};
  run_side_by_side(state, commands, f.game);
  state.counters["pictures"] =
      static_cast<double>(std::distance(std::filesystem::directory_iterator(dir / "pics"), {}));
  std::filesystem::remove(dir / "store.wad");
  std::filesystem::remove(dir / "out.wad");
}
BENCHMARK(store_folder)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
