// Reading the PPM to store: a binary "P6" Portable Pixel Map of at most 320 x 200 pixels whose
// header may carry the one comment that extraction writes, "# x y", as the insertion point.
// Header fields are words of at most 9 characters separated by white space; the numbers must be
// whole decimal words. Samples are read as the format defines them: one byte each when the
// largest value is below 256, else two bytes, most significant first; each is scaled to 0..255
// (rounded to nearest) before the transparency test (0, 255, 255) and the palette match.
// Every refusal throws fatal_error with status 2 (cannot open, no colour cache) or 6.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "color_match.h"
#include "picture.h"

namespace quillon {

struct ppm_image {
  int width = 0;
  int height = 0;
  std::int16_t ppm_x = 0;  // insertion point from the comment; 0 when there is none
  std::int16_t ppm_y = 0;
  bytes map;    // palette index of each opaque pixel, raster order; unset where invis is 1
  bytes invis;  // 1 for each transparent pixel
};

// Reads header and raster from `in`, matching colours through `matcher`.
ppm_image read_ppm(std::FILE* in, color_matcher& matcher);

// Opens `path` ("Input file not found, aborting...\n", status 2), sets up the colour cache and
// reads the image; the file is closed again before this returns.
ppm_image load_ppm(const std::string& path, const palette& colors);

}  // namespace quillon
