// Writing an extracted picture as PNG, encoded with libpng: 8-bit RGBA (colour type 6), not
// interlaced, with the insertion point in a grAb chunk right behind IHDR, before IDAT, as two
// signed 32-bit big-endian numbers (left, then top), where SLADE and DeuTex put it and look for
// it. Pixels of the transparent colour get alpha 0 and keep that colour, so that a tool that
// drops the alpha channel still shows them as a PPM extraction does; all others alpha 255. So a
// picture extracted to PNG and to PPM gives the same pixels.
#pragma once

#include <cstdio>
#include <string>

#include "picture.h"

namespace quillon {

// Whether an extraction's file name asks for PNG: it ends in ".png", in any case of the letters.
bool names_png_file(const std::string& path);

// Writes the whole PNG file for a decoded picture (graphbuf as decode_columns fills it) to `out`,
// a row at a time (no second copy of the image). Returns false when a write fails, with errno
// telling why.
bool write_png(std::FILE* out, const picture_header& header, const bytes& graphbuf);

}  // namespace quillon
