// SPDX-License-Identifier: GPL-2.0-or-later
// Writing an extracted picture as PNG, encoded with libpng, not interlaced, with the insertion
// point in a grAb chunk right behind IHDR, before IDAT, as two signed 32-bit big-endian numbers
// (left, then top), where SLADE and DeuTex put it and look for it.
//
// The file is indexed (colour type 3, 8 bits) with the working palette as its PLTE, all 256
// entries, so that a paint program offers the game's colours and a pixel keeps its index. When
// the picture has uncovered pixels, they take an index that no covered pixel uses: its PLTE
// entry is the transparent colour 0, 255, 255 and its tRNS alpha 0, every other alpha 255. Only
// a picture that uses all 256 indices and has uncovered pixels is written as 8-bit RGBA
// (colour type 6) instead: uncovered pixels 0, 255, 255 with alpha 0, the others their palette
// colour with alpha 255. Either way a tool that drops transparency shows the uncovered pixels
// in the transparent colour, so a picture extracted to PNG and to PPM gives the same pixels.
#pragma once

#include <cstdio>
#include <string>

#include "palette.h"
#include "picture.h"
#include "png_kind.h"

namespace quillon {

enum class png_layout { indexed, rgba };

// The layout write_png chooses for `picture`, and for an indexed one the index that uncovered
// pixels take (the lowest index no covered pixel uses; -1 when every pixel is covered).
struct png_choice {
  png_layout layout = png_layout::indexed;
  int transparent_index = -1;
};
png_choice choose_png_layout(const indexed_picture& picture);

// The whole PNG file of a decoded picture, encoded in memory. Throws std::bad_alloc when memory
// runs out.
bytes encode_png(const picture_header& header, const indexed_picture& picture,
                 const palette& colors);

// encode_png's file written to `out` in one write. Returns false when the write fails, with
// errno telling why.
bool write_png(std::FILE* out, const picture_header& header, const indexed_picture& picture,
               const palette& colors);

}  // namespace quillon
