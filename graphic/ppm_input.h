// Reading the PPM to store: a binary "P6" Portable Pixel Map of at most 320 x 200 pixels.
// Header fields are words of at most 9 characters separated by white space; the numbers must be
// whole decimal words. Comments are taken where the Netpbm format allows them: from a '#'
// anywhere in the header up to the next line end, which then stands for white space. The first
// comment that holds exactly two words, both decimal integers, gives the insertion point ("# x
// y", as the extraction writes it); every other comment is passed over.
// Samples are read as the format defines them: one byte each when the largest value is below
// 256, else two bytes, most significant first; each is scaled to 0..255 (rounded to nearest)
// before the transparency test (0, 255, 255) and the palette match.
// Every refusal throws fatal_error with status 2 (cannot open, no colour cache) or 6.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "color_match.h"
#include "picture.h"

namespace quillon {

struct ppm_image {
  int width = 0;
  int height = 0;
  // The insertion point from the header's comment, when it has one.
  std::optional<std::pair<std::int16_t, std::int16_t>> ppm_point;
  bytes map;    // palette index of each opaque pixel, raster order; unset where invis is 1
  bytes invis;  // 1 for each transparent pixel
};

// Reads header and raster from `in`, matching colours through `matcher`.
ppm_image read_ppm(std::FILE* in, color_matcher& matcher);

// Opens `path`, which must be a regular file ("Input file not found, aborting...\n", status 2,
// also for a FIFO or a device, which are never waited for), sets up the colour cache and reads
// the image; the file is closed again before this returns.
ppm_image load_ppm(const std::string& path, const palette& colors);

}  // namespace quillon
