// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the PPM to store: a binary "P6" Portable Pixel Map of at most 320 x 200 pixels.
// Header fields are words of at most 9 characters separated by white space; the numbers must be
// whole decimal words. Comments are taken where the Netpbm format allows them: from a '#'
// anywhere in the header up to the next line end, which then stands for white space. The first
// comment that holds exactly two words, both decimal integers, gives the insertion point ("# x
// y", as the extraction writes it); every other comment is passed over.
// Samples are read as the format defines them: one byte each when the largest value is below
// 256, else two bytes, most significant first; each is scaled to 0..255 (rounded to nearest)
// before the transparency test (0, 255, 255) and the palette match.
// Every refusal throws fatal_error with status 6.
#pragma once

#include <cstdint>
#include <cstdio>

#include "color_match.h"
#include "matched_image.h"
#include "picture.h"

namespace quillon {

// Reads header and raster from `in`, matching colours through `matcher`.
matched_image read_ppm(std::FILE* in, color_matcher& matcher);

}  // namespace quillon
