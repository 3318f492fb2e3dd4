// SPDX-License-Identifier: GPL-2.0-or-later
// Fixtures for QUILLON's tests: game WADs built with the shared WAD builder (PLAYPAL entry 0,
// COLORMAP entry 1, pictures between HELP1 and F_END), picture lumps and PPM files made by
// hand, scratch directories, and a runner for the real quillon binary.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "palette.h"
#include "temp_dir.h"
#include "wad_builder.h"

namespace qtest {

using wadtools::Bytes;

// PLAYPAL's first palette: every entry in a cell of the colour cache of its own, none of them
// the transparent colour, so that an extracted picture stores back to the same indices.
quillon::rgb raw_color(int index);
// COLORMAP's first map reverses the indices, so the working palette's entry i is raw 255 - i.
quillon::rgb working_color(int index);
quillon::palette working_palette();

Bytes playpal_lump();   // two palettes, the second one different
Bytes colormap_lump();  // two maps, the second one different

// A picture's pixels, row by row: working palette indices, -1 transparent.
using rows_t = std::vector<std::vector<int>>;

// A picture as the editor would write it, from rows of pixels (-1 transparent).
Bytes picture_lump(const rows_t& rows, std::int16_t left, std::int16_t top);
// A 320x200 picture that holds every index of the working palette, with no pixel transparent;
// each `seed` shifts the indices to another picture.
rows_t full_screen(int seed = 0);
// The exact 30-byte picture: column 0 holds 5, 6 in rows 0, 1; column 1 holds 7, 8 in rows 1, 2.
Bytes two_by_three_lump();

// Lumps HELP1 (the 2x3 picture), the named extras, then F_END, behind PLAYPAL and COLORMAP.
// Entry "BEFORE" stands before HELP1 and "AFTER" behind F_END, both holding pictures too.
wadtools::WadBuilder game_wad(const std::vector<std::pair<std::string, Bytes>>& pictures = {});

// A binary PPM of the given header text and raster.
Bytes ppm_file(const std::string& header, const Bytes& raster);
// A P6 PPM with maximum 255 whose pixels are working palette colours (-1 transparent).
Bytes ppm_of(const std::vector<std::vector<int>>& rows, const std::string& comment = "");

// A fresh directory, quillon-LABEL-XXXXXX, removed again with everything in it; Names() lists
// its entries, sorted.
class scratch_dir : public testing_support::TempDir {
 public:
  explicit scratch_dir(const std::string& label,
                       const std::filesystem::path& base = std::filesystem::temp_directory_path())
      : TempDir("quillon-" + label, base) {}
};

struct run_result {
  int status = -1;
  std::string out;
  std::string err;
};

struct run_options {
  // The run's files cannot grow beyond that many bytes (RLIMIT_FSIZE); SIGXFSZ keeps its default
  // action, so the program itself must ignore it.
  std::optional<rlim_t> file_size_limit{};
  // RLIMIT_AS, for runs that must not take memory in proportion to their input.
  std::optional<rlim_t> address_space_limit{};
  // Words before quillon's path, e.g. the fault injector and its options.
  std::vector<std::string> wrapper{};
  // With a gate, the run starts only when the gate opens, so that several runs start together.
  const class start_gate* gate = nullptr;
};

// A pipe that runs wait on until open() closes its writing end.
class start_gate {
 public:
  start_gate();
  ~start_gate();
  start_gate(const start_gate&) = delete;
  start_gate& operator=(const start_gate&) = delete;
  void open();
  // In a child between fork and exec: waits until the gate opens.
  void wait_in_child() const;

 private:
  int read_end_ = -1;
  // The writing end's number, kept after open() closes it: a child made before open() holds a
  // copy of that end in its own table, and must close the copy whatever the parent did since,
  // or its read never sees the end of the pipe.
  int write_end_ = -1;
  bool opened_ = false;
};

// Runs quillon in `dir` with argv[0] = its path (behind the wrapper's words, if any), standard
// input from /dev/null.
run_result run_quillon(const std::filesystem::path& dir, const std::vector<std::string>& args,
                       const run_options& options = {});

// Runs the program at the path words[0] with the other words as its arguments, in the same way.
run_result run_program(const std::filesystem::path& dir, std::vector<std::string> words,
                       const run_options& options = {});

// Runs quillon in `dir` under the fault injector, whose options `inject` say which call fails
// and how; `report` is the injector's report ("matched=N injected=0|1").
struct injected_result {
  run_result result;
  std::string report;
};
injected_result run_quillon_injected(const std::filesystem::path& dir,
                                     const std::vector<std::string>& args,
                                     const std::vector<std::string>& inject);

std::string quillon_path();

}  // namespace qtest
