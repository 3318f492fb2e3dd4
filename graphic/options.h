// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of QUILLON: "QUILLON graphic_name [-s ppm_file] [-e ppm_file]
// [-i insert_point] [-v]". parse_options scans it with glibc's getopt in GNU mode (options and
// the name in any order, "--" ends the options); getopt writes its own messages, naming argv[0],
// for unknown letters and missing arguments. A bad -i value writes "Invalid Insertion Point\n\n"
// to standard error at once. Any refused option sets usage_error; the caller then writes
// usage_text and ends with status 1. --help and --version end the scan where they stand.
//
// Beyond that command line: -w FILE names the WAD to work on (any IWAD or PWAD, read as the
// engines read it), -p IWAD the IWAD a PWAD is played with, -l lists the pictures. Each letter
// in either case. An empty file name after -s, -e, -w or -p is refused like a missing one; -p
// without -w, and -l together with -s or -e, are refused too (each with a line saying why).
//
// Whole folders, with -w only: -x DIR extracts the pictures named by the words after the
// options (every picture when none is named) into DIR, -f FORMAT ("ppm", the default, or
// "png") choosing the files' kind; -b DIR stores the folder's pictures. Either takes none of
// -s, -e, -i, -l, -v or the other; -b takes no names, -f needs -x.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillon {

struct settings {
  std::optional<std::string> graphic_name;  // the first word left after the options
  std::string store_file;                   // empty: nothing is stored
  std::string extract_file;                 // empty: nothing is extracted
  std::int16_t insert_x = 0;                // 0: not given
  std::int16_t insert_y = 0;
  std::string wad_file;   // -w; empty: doom.wad or doom1.wad
  std::string iwad_file;  // -p; empty: none
  bool verbose = false;
  bool list = false;  // -l: list the pictures instead of storing or extracting
  std::string extract_dir;           // -x; empty: no folder is extracted
  std::string store_dir;             // -b; empty: no folder is stored
  bool png_folder = false;           // -f png
  std::vector<std::string> names;    // every word left after the options
  bool usage_error = false;
  bool help = false;     // --help: the usage text to standard output, status 0
  bool version = false;  // --version: "quillon VERSION", status 0
};

// Scans argv; may be called more than once in one process (getopt is reset first).
settings parse_options(int argc, char** argv);

// Reads the -i argument into `x` and `y` as sscanf with "%d,%d" does: a value that is not there
// (no digits, no comma) leaves that variable as it was. Returns whether the point is valid:
// neither value 0, both read values within the signed 16-bit range of the insertion point.
bool parse_insert_point(const char* text, std::int16_t& x, std::int16_t& y);

extern const char usage_text[];
// What --help writes behind usage_text: the formats, the options beyond the usage line and
// where the WAD is looked for.
extern const char help_text[];

// graphic_name in upper case: only the letters a to z change.
std::string upper_case(std::string name);

}  // namespace quillon
