// SPDX-License-Identifier: GPL-2.0-or-later
#include "fixtures.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "whole_file.h"

namespace qtest {

using testing_support::ReadText;

// The 256 indices give 256 different colours: 37 is column 5 of row 1, so red 44 and green 36.
// Indices must stay within 0 to 255, as green wraps at 256 and gives index 0's colour again.
quillon::rgb raw_color(int index) {
  return {static_cast<std::uint8_t>(8 * (index % 32) + 4),
          static_cast<std::uint8_t>(32 * (index / 32) + 4), 100};
}

// Must mirror the first map in colormap_lump; if one changes alone, ppm_of no longer yields the
// indices it was given.
quillon::rgb working_color(int index) { return raw_color(255 - index); }

quillon::palette working_palette() {
  quillon::palette colors;
  for (int i = 0; i < 256; ++i) colors[static_cast<std::size_t>(i)] = working_color(i);
  return colors;
}

Bytes playpal_lump() {
  Bytes lump;
  for (int i = 0; i < 256; ++i) {
    const quillon::rgb c = raw_color(i);
    lump.insert(lump.end(), {c.red, c.green, c.blue});
  }
  // The second palette is a single grey, so reading the wrong palette shows at once.
  lump.resize(2 * 768, 0x11);
  return lump;
}

Bytes colormap_lump() {
  Bytes lump;
  for (int i = 0; i < 256; ++i) lump.push_back(static_cast<std::uint8_t>(255 - i));
  lump.resize(2 * 256, 0);
  return lump;
}

// Writes an 8-byte header, a table of one 32-bit offset per column, then the columns. Rows must be
// non-empty and equally long. A column 5, 6, transparent becomes the bytes 0 2 5 5 6 6 255: start
// row, length, padding, two pixels, padding, end mark. Start rows and lengths are single bytes, so
// a start row must stay below 255, the end mark, and a run below 256 pixels.
Bytes picture_lump(const std::vector<std::vector<int>>& rows, std::int16_t left, std::int16_t top) {
  const int height = static_cast<int>(rows.size());
  const int width = static_cast<int>(rows.at(0).size());
  Bytes lump(8 + 4 * static_cast<std::size_t>(width), 0);
  wadtools::PutLe16(lump, 0, static_cast<std::uint16_t>(width));
  wadtools::PutLe16(lump, 2, static_cast<std::uint16_t>(height));
  wadtools::PutLe16(lump, 4, static_cast<std::uint16_t>(left));
  wadtools::PutLe16(lump, 6, static_cast<std::uint16_t>(top));
  for (int c = 0; c < width; ++c) {
    // The lump's size at this moment is where the column will begin; for two columns the first
    // offset is 8 + 4 * 2 = 16.
    wadtools::PutLe32(lump, 8 + 4 * static_cast<std::size_t>(c),
                      static_cast<std::uint32_t>(lump.size()));
    for (int r = 0; r < height;) {
      if (rows[r][c] < 0) {
        ++r;
        continue;
      }
      // An index and not a pointer, since the lump may move in memory as it grows.
      const std::size_t post = lump.size();
      // The length starts at 0 and is counted up below for each pixel; the third byte is padding
      // that repeats the first pixel.
      lump.insert(lump.end(),
                  {static_cast<std::uint8_t>(r), 0, static_cast<std::uint8_t>(rows[r][c])});
      for (; r < height && rows[r][c] >= 0; ++r) {
        ++lump[post + 1];
        lump.push_back(static_cast<std::uint8_t>(rows[r][c]));
      }
      lump.push_back(lump.back());
    }
    // A column with no opaque pixel consists of this byte alone.
    lump.push_back(0xFF);
  }
  return lump;
}

rows_t full_screen(int seed) {
  rows_t rows(200, std::vector<int>(320));
  // 13 is odd, so the first 256 columns of any row already run through all 256 indices. The seed
  // must not be negative: -1 would make the first pixel -1, which means transparent. Seeds that
  // differ by 256 give the same picture.
  for (int r = 0; r < 200; ++r) {
    for (int c = 0; c < 320; ++c) rows[r][c] = (r * 7 + c * 13 + seed) % 256;
  }
  return rows;
}

Bytes two_by_three_lump() {
  return {0x02, 0x00, 0x03, 0x00, 0x01, 0x00, 0x03, 0x00, 0x10, 0x00, 0x00, 0x00, 0x17, 0x00, 0x00,
          0x00, 0x00, 0x02, 0x05, 0x05, 0x06, 0x06, 0xFF, 0x01, 0x02, 0x07, 0x07, 0x08, 0x08, 0xFF};
}

wadtools::WadBuilder game_wad(const std::vector<std::pair<std::string, Bytes>>& pictures) {
  wadtools::WadBuilder wad;
  // The order of the calls fixes the entry numbers: BEFORE is 2, HELP1 is 3, and the extra
  // pictures start at 4.
  wad.Add("PLAYPAL", playpal_lump()).Add("COLORMAP", colormap_lump());
  wad.Add("BEFORE", two_by_three_lump()).Add("HELP1", two_by_three_lump());
  for (const auto& [name, lump] : pictures) wad.Add(name, lump);
  wad.Add("F_END", {}).Add("AFTER", two_by_three_lump());
  return wad;
}

// Header and raster are joined unchecked, so a test can also build a file whose raster is too
// short or too long for its header.
Bytes ppm_file(const std::string& header, const Bytes& raster) {
  Bytes file(header.begin(), header.end());
  file.insert(file.end(), raster.begin(), raster.end());
  return file;
}

Bytes ppm_of(const std::vector<std::vector<int>>& rows, const std::string& comment) {
  const std::size_t height = rows.size();
  const std::size_t width = rows.at(0).size();
  Bytes raster;
  for (const auto& row : rows) {
    for (const int index : row) {
      const quillon::rgb c = index < 0 ? quillon::transparent_color : working_color(index);
      raster.insert(raster.end(), {c.red, c.green, c.blue});
    }
  }
  // The comment goes between the magic number and the width and must bring its own line end: "# 1
  // 1\n" is fine, but without the "\n" it would swallow the dimensions.
  return ppm_file(
      "P6\n" + comment + std::to_string(width) + " " + std::to_string(height) + " 255\n", raster);
}

std::string quillon_path() { return QUILLON_PATH; }

start_gate::start_gate() {
  int ends[2];
  // Close-on-exec keeps both ends out of the started programs; one that inherited the writing end
  // would hold the gate shut for the other runs.
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  read_end_ = ends[0];
  write_end_ = ends[1];
}

start_gate::~start_gate() {
  // Opening first releases children that still wait when the gate goes away.
  open();
  ::close(read_end_);
}

void start_gate::open() {
  // A second close could hit an unrelated descriptor that has been given the same number since.
  if (!opened_) ::close(write_end_);
  opened_ = true;
}

void start_gate::wait_in_child() const {
  // The child's own copy, if it has one; a number the parent reused since is this child's
  // unrelated descriptor, and closing it before exec harms nothing that the run needs.
  ::close(write_end_);
  char byte;
  // Nothing is ever written to the pipe: the read returns 0 once the last copy of the writing end
  // is closed. Only an interrupted read is repeated.
  while (::read(read_end_, &byte, 1) < 0 && errno == EINTR) {
  }
}

run_result run_quillon(const std::filesystem::path& dir, const std::vector<std::string>& args,
                       const run_options& options) {
  std::vector<std::string> words = options.wrapper;
  words.push_back(quillon_path());
  words.insert(words.end(), args.begin(), args.end());
  run_options without_wrapper = options;
  // The wrapper is already in `words`, and run_program would put it in front a second time.
  without_wrapper.wrapper.clear();
  return run_program(dir, words, without_wrapper);
}

injected_result run_quillon_injected(const std::filesystem::path& dir,
                                     const std::vector<std::string>& args,
                                     const std::vector<std::string>& inject) {
  scratch_dir report_dir("report");
  run_options options;
  // The report has a directory of its own, so it never appears among the names a test lists in
  // `dir`.
  options.wrapper = {FAULT_INJECT_PATH, "--report", (report_dir / "report").string()};
  options.wrapper.insert(options.wrapper.end(), inject.begin(), inject.end());
  options.wrapper.push_back("--");
  injected_result run;
  run.result = run_quillon(dir, args, options);
  run.report = ReadText(report_dir / "report");
  return run;
}

run_result run_program(const std::filesystem::path& dir, std::vector<std::string> words,
                       const run_options& options) {
  // The streams are captured outside the scratch directory, so they never show in its listing.
  scratch_dir streams("streams");
  const std::string out_path = (streams / "out").string();
  const std::string err_path = (streams / "err").string();
  words.insert(words.begin(), options.wrapper.begin(), options.wrapper.end());
  std::vector<char*> argv;
  // argv points into the strings of `words`, which must not change from here on. It is built
  // before the vfork because the child shares the parent's memory and must not allocate.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // vfork: the tests that hold a whole game WAD in memory start thousands of runs, and a fork
  // would copy the page tables of that memory each time. The child only makes system calls
  // before it executes the program.
  const pid_t child = ::vfork();
  if (child < 0) throw std::runtime_error("vfork");
  if (child == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = ::open("/dev/null", O_RDONLY);
    // The output files are opened before the chdir, so a relative path to them still counts from
    // the parent's directory. _exit skips the parent's exit handlers and stream buffers, which
    // exit would run in the shared memory. Status 127 therefore stands for a failed set-up as well
    // as a failed exec.
    if (out < 0 || err < 0 || null < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::dup2(null, 0) < 0 || ::chdir(dir.c_str()) != 0) {
      ::_exit(127);
    }
    // An ignored signal stays ignored across exec, so a parent that ignores SIGXFSZ would
    // otherwise pass that on.
    std::signal(SIGXFSZ, SIG_DFL);
    // A limit without a value is left as inherited. One that is set holds for the wrapper too, and
    // both soft and hard limit get it, so an unprivileged program cannot raise it again.
    for (const auto& [resource, value] : {std::pair{RLIMIT_FSIZE, options.file_size_limit},
                                          std::pair{RLIMIT_AS, options.address_space_limit}}) {
      const rlimit limit{value.value_or(RLIM_INFINITY), value.value_or(RLIM_INFINITY)};
      if (value && ::setrlimit(resource, &limit) != 0) ::_exit(127);
    }
    // The calling thread stays suspended in vfork until the child executes the program, so a gate
    // must be opened from another thread.
    if (options.gate != nullptr) options.gate->wait_in_child();
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int wait_status = 0;
  if (::waitpid(child, &wait_status, 0) != child) throw std::runtime_error("waitpid");
  run_result result;
  // A death by signal is reported as a shell does it: SIGKILL, 9, gives 137. With a wrapper, this
  // is the wrapper's status.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  result.out = ReadText(out_path);
  result.err = ReadText(err_path);
  return result;
}

}  // namespace qtest
