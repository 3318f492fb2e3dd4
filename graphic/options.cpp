// SPDX-License-Identifier: GPL-2.0-or-later
#include "options.h"

#include <getopt.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace quillon {

// Line 2 of the text is empty like lines 1 and 3, so that the command line stands on line 5.
const char usage_text[] =
    "\n"
    "\n"
    "\n"
    "Usage:\n"
    "QUILLON graphic_name [-s ppm_file] [-e ppm_file] [-i insert_point] [-v]\n"
    "\n"
    "graphic_name:   Graphic name from DOOM directory\n"
    "-s          :   Store ppm_file into DOOM WAD\n"
    "                Input files must be in Portable Pixel Map format (PPM);\n"
    "                resolution of 320x200 or less\n"
    "-e          :   Extract graphic from DOOM WAD\n"
    "                in PPM format.  Will not\n"
    "                overwrite existing file\n"
    "-i          :   Insertion point (x,y).  Default is middle of bottom line\n"
    "                (x/2,y)\n"
    "-v          :   Verbose list of graphic size, insertion point, allocation\n"
    "\n"
    "\n";

// The rules told here are enforced by parse_options, so a change to an option there needs the same
// change in this text.
const char help_text[] =
    "QUILLON -w wad [-p iwad] graphic_name [-s file] [-e file] [-i x,y] [-v]\n"
    "QUILLON [-w wad] -l\n"
    "QUILLON -w wad [-p iwad] -x dir [-f png] [graphic_name...]\n"
    "QUILLON -w wad [-p iwad] -b dir\n"
    "\n"
    "-s, -e      :   PNG or PPM: -s reads a PNG when the file starts with the\n"
    "                PNG signature, else a binary PPM (P6); -e writes a PNG\n"
    "                when the name ends in .png (any case), else a PPM\n"
    "                The insertion point travels in the PNG's grAb chunk or\n"
    "                the PPM's \"# x y\" comment; a file with neither keeps\n"
    "                the point of the picture it replaces (for a new lump,\n"
    "                of -p's) when the size is the same\n"
    "-w wad      :   Work on wad, any IWAD or PWAD: lumps by name, the last\n"
    "                of a name wins; -s into a name the WAD lacks adds the\n"
    "                lump (a sprite between S_START and S_END), into a wad\n"
    "                that does not exist makes a new PWAD\n"
    "-p iwad     :   With -w: the IWAD the PWAD is played with, for PLAYPAL\n"
    "                and COLORMAP, sprites and insertion points\n"
    "-l          :   List the pictures, one a line, separated by tabs:\n"
    "                name, width, height, left and top offset, size\n"
    "-x dir      :   Extract the named pictures, or every picture -l lists,\n"
    "                into dir as NAME.ppm, or NAME.png with -f png; writes\n"
    "                nothing when any of the files exists\n"
    "-b dir      :   Store every dir/NAME.ppm and dir/NAME.png into the lump\n"
    "                NAME, adding the lumps the WAD lacks: all of them in one\n"
    "                change of the WAD, or, when any file is refused, none\n"
    "--help      :   This text\n"
    "--version   :   The program's version\n"
    "\n"
    "Without -w the WAD is doom.wad, else doom1.wad, in the current directory\n"
    "(any case of the letters), opened for reading and writing; its pictures\n"
    "are the lumps from HELP1 to F_END. With -w, the runs that only read (-e,\n"
    "-v, -l) open wad and iwad read-only.\n";

namespace {

// One "%d" conversion: white space, an optional sign, digits. Values beyond the range of long
// saturate, which the caller's 16-bit range test then refuses.
const char* scan_decimal(const char* text, long& value) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  // Kept in front of the sign, so that strtol reads the sign as part of the number.
  const char* start = text;
  if (*text == '+' || *text == '-') ++text;
  // Without this test strtol would give 0 for a text with no digits, and a missing value could not
  // be told from a zero. The null return leaves `value` untouched.
  if (!std::isdigit(static_cast<unsigned char>(*text))) return nullptr;
  // strtol also moves `text` behind the last digit, where the caller looks for the comma. Base 10
  // is fixed, so "010" is ten.
  value = std::strtol(start, const_cast<char**>(&text), 10);
  return text;
}

bool in_int16(long value) { return value >= INT16_MIN && value <= INT16_MAX; }

}  // namespace

// "160,199" sets both values and is valid. "160" sets x alone, so the result hangs on the y the
// caller passed in: 0 makes it invalid, a value from an earlier -i makes it valid. Text behind the
// second number is ignored. A refused point may already have changed x, as in "160,40000".
bool parse_insert_point(const char* text, std::int16_t& x, std::int16_t& y) {
  long value = 0;
  const char* rest = scan_decimal(text, value);
  if (rest != nullptr) {
    if (!in_int16(value)) return false;
    x = static_cast<std::int16_t>(value);
    // The comma must follow the first number directly, while white space behind the comma is
    // skipped: "160, 199" gives both values, "160 ,199" only x.
    if (*rest == ',' && (rest = scan_decimal(rest + 1, value)) != nullptr) {
      if (!in_int16(value)) return false;
      y = static_cast<std::int16_t>(value);
    }
  }
  // Tests the variables as they now stand, whether they were read from this text or kept from
  // before.
  return x != 0 && y != 0;
}

// The explicit range keeps the result the same in every locale, which toupper would not.
std::string upper_case(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// Works in two steps: the scan fills the settings, then the checks on combinations run once every
// option is known, so that the options' order does not matter. A refusal only sets usage_error and
// the work goes on, so one call can report several mistakes.
settings parse_options(int argc, char** argv) {
  // GNU permutation is part of the command line's contract, whatever the environment asks for.
  unsetenv("POSIXLY_CORRECT");
  // For glibc 0, unlike 1, means a full restart, in which POSIXLY_CORRECT is looked up again; the
  // variable must therefore be gone by now.
  optind = 0;
  opterr = 1;

  // Values from 256 up cannot collide with an option letter or with the '?' getopt returns for a
  // refusal.
  enum : int { help_option = 256, version_option };
  static const option long_options[] = {{"help", no_argument, nullptr, help_option},
                                        {"version", no_argument, nullptr, version_option},
                                        {nullptr, 0, nullptr, 0}};
  settings result;
  // Kept until the scan is over, because -f may stand before the -x it needs.
  std::string format;
  int letter = 0;
  // The two flags are tested before getopt_long is called again, so nothing behind --help or
  // --version is read or complained about.
  while (!result.help && !result.version &&
         (letter = getopt_long(argc, argv, "e:E:s:S:i:I:lLvVw:W:p:P:x:X:b:B:f:F:", long_options, nullptr)) !=
             -1) {
    // An empty file name names no file; taken as it stands it would mean "nothing to do".
    if (optarg != nullptr && *optarg == '\0' && letter != 'i' && letter != 'I') {
      std::fprintf(stderr, "Empty file name after -%c\n\n", letter);
      result.usage_error = true;
      // Skips the switch, so a file name given earlier with the same option stays. An empty -i is
      // let through instead, as parse_insert_point judges it.
      continue;
    }
    switch (letter) {
      case help_option:
        result.help = true;
        break;
      case version_option:
        result.version = true;
        break;
      case 's':
      case 'S':
        result.store_file = optarg;
        break;
      case 'e':
      case 'E':
        result.extract_file = optarg;
        break;
      case 'i':
      case 'I':
        // The fields themselves are passed in, so a repeated -i that lacks a value keeps the one
        // read before: "-i 5,6 -i 7" ends as 7,6.
        if (!parse_insert_point(optarg, result.insert_x, result.insert_y)) {
          std::fputs("Invalid Insertion Point\n\n", stderr);
          result.usage_error = true;
        }
        break;
      case 'v':
      case 'V':
        result.verbose = true;
        break;
      case 'w':
      case 'W':
        result.wad_file = optarg;
        break;
      case 'p':
      case 'P':
        result.iwad_file = optarg;
        break;
      case 'l':
      case 'L':
        result.list = true;
        break;
      case 'x':
      case 'X':
        result.extract_dir = optarg;
        break;
      case 'b':
      case 'B':
        result.store_dir = optarg;
        break;
      case 'f':
      case 'F':
        format = upper_case(optarg);
        if (format != "PNG" && format != "PPM") {
          std::fprintf(stderr, "Unknown format %s after -f: ppm or png\n\n", optarg);
          result.usage_error = true;
        }
        break;
      // The scan goes on after a refusal, so later mistakes are reported as well.
      default:  // whatever getopt refused
        result.usage_error = true;
        break;
    }
  }
  // Returns before the checks, with graphic_name and names still empty. usage_error may be set
  // already, as in "-i 0,0 --help", so a caller can meet both flags at once.
  if (result.help || result.version) return result;
  if (!result.iwad_file.empty() && result.wad_file.empty()) {
    std::fputs("Option -p needs -w: the IWAD is the one the WAD named with -w is played with\n\n",
               stderr);
    result.usage_error = true;
  }
  if (result.list && (!result.store_file.empty() || !result.extract_file.empty())) {
    std::fputs("Option -l only lists: it takes neither -s nor -e\n\n", stderr);
    result.usage_error = true;
  }
  const bool folder = !result.extract_dir.empty() || !result.store_dir.empty();
  if (folder && result.wad_file.empty()) {
    std::fputs("Options -x and -b need -w\n\n", stderr);
    result.usage_error = true;
  }
  // Each option in use adds 1 and the folder option itself accounts for one, so a sum above 1 is a
  // clash: "-x out" gives 1, "-x out -v" gives 2, as does -x with -b. The insertion point counts
  // once, whichever of its values is set.
  if (folder && (!result.extract_dir.empty() + !result.store_dir.empty() + result.list +
                     !result.store_file.empty() + !result.extract_file.empty() + result.verbose +
                     (result.insert_x != 0 || result.insert_y != 0) >
                 1)) {
    std::fputs("Options -x and -b work on a whole folder: each takes none of -s, -e, -i, -l, -v "
               "or the other\n\n",
               stderr);
    result.usage_error = true;
  }
  if (!format.empty() && result.extract_dir.empty()) {
    std::fputs("Option -f chooses the files of -x\n\n", stderr);
    result.usage_error = true;
  }
  // Stays false without -f, which makes PPM the default.
  result.png_folder = format == "PNG";
  // The finished scan has moved the options to the front of argv, so optind is the index of the
  // first plain word, or argc when there is none.
  if (!result.store_dir.empty() && optind < argc) {
    std::fputs("Option -b stores every picture of its folder: it takes no names\n\n", stderr);
    result.usage_error = true;
  }
  // The optional stays unset when no word is left, which keeps a missing name apart from an empty
  // one.
  if (optind < argc) result.graphic_name = argv[optind];
  // The first word stands here as well as in graphic_name. "quillon HELP1 -v" is reordered to
  // "quillon -v HELP1", so optind is 2 and names holds HELP1 alone.
  result.names.assign(argv + optind, argv + argc);
  return result;
}

}  // namespace quillon
