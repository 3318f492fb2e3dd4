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

namespace {

// One "%d" conversion: white space, an optional sign, digits. Values beyond the range of long
// saturate, which the caller's 16-bit range test then refuses.
const char* scan_decimal(const char* text, long& value) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  const char* start = text;
  if (*text == '+' || *text == '-') ++text;
  if (!std::isdigit(static_cast<unsigned char>(*text))) return nullptr;
  value = std::strtol(start, const_cast<char**>(&text), 10);
  return text;
}

bool in_int16(long value) { return value >= INT16_MIN && value <= INT16_MAX; }

}  // namespace

bool parse_insert_point(const char* text, std::int16_t& x, std::int16_t& y) {
  long value = 0;
  const char* rest = scan_decimal(text, value);
  if (rest != nullptr) {
    if (!in_int16(value)) return false;
    x = static_cast<std::int16_t>(value);
    if (*rest == ',' && (rest = scan_decimal(rest + 1, value)) != nullptr) {
      if (!in_int16(value)) return false;
      y = static_cast<std::int16_t>(value);
    }
  }
  return x != 0 && y != 0;
}

std::string upper_case(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

settings parse_options(int argc, char** argv) {
  // GNU permutation is part of the command line's contract, whatever the environment asks for.
  unsetenv("POSIXLY_CORRECT");
  optind = 0;
  opterr = 1;

  enum : int { help_option = 256, version_option };
  static const option long_options[] = {{"help", no_argument, nullptr, help_option},
                                        {"version", no_argument, nullptr, version_option},
                                        {nullptr, 0, nullptr, 0}};
  settings result;
  int letter = 0;
  while (!result.help && !result.version &&
         (letter = getopt_long(argc, argv, "e:E:s:S:i:I:lLvV", long_options, nullptr)) != -1) {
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
        if (!parse_insert_point(optarg, result.insert_x, result.insert_y)) {
          std::fputs("Invalid Insertion Point\n\n", stderr);
          result.usage_error = true;
        }
        break;
      case 'v':
      case 'V':
        result.verbose = true;
        break;
      default:  // -l, -L and whatever getopt refused
        result.usage_error = true;
        break;
    }
  }
  if (optind < argc) result.graphic_name = argv[optind];
  return result;
}

}  // namespace quillon
