// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a PNG to store: every colour type and bit depth the format allows (palette, grey,
// grey with alpha, RGB, RGBA; 1 to 16 bits; interlaced or not) of at most 320 x 200 pixels,
// decoded with libpng. Samples are scaled to 0..255 as PPM samples are, (v * 255 + m / 2) / m
// for the largest value m of the bit depth. A pixel is transparent when its alpha (from an alpha
// channel or a tRNS chunk) is below 128; in a file with neither, when its colour is 0, 255, 255.
// A grAb chunk, before or after the image, gives the insertion point: two signed 32-bit
// big-endian numbers, left then top.
//
// Every refusal throws fatal_error with status 6, the status of an unusable PPM:
// "PNG file is damaged: WHAT\n" for a file that breaks the format (a checksum that does not
// match, a file or image stream that ends early, impossible header values, a pixel index beyond
// the palette, a grAb chunk that is not 8 bytes or not alone, image data going on past the last
// row), and messages naming the limit for a file that is sound but unusable ("PNG image must be
// at most 320x200; ..."). A grAb chunk of another size is refused at its header, whatever size it
// claims. A failed read of the stream gives "Error reading file\n", a failed allocation
// std::bad_alloc.
//
// Memory stays within a small multiple of the image's own size, whatever the file claims: the
// size in the header is checked before anything is allocated for the image; every ancillary
// chunk but tRNS and grAb (text, colour profiles, unknown ones) is read and dropped one at a
// time, at most 64 KiB of it held, a larger one passed over unread into memory; no more than
// 1 KiB of the image stream is read after the last row, so what lies past the rows is not
// inflated.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "palette.h"
#include "picture.h"
#include "png_kind.h"

namespace quillon {

struct png_picture {
  int width = 0;
  int height = 0;
  // The grAb chunk's insertion point, taken as it stands (0 included); none without the chunk.
  std::optional<std::pair<std::int16_t, std::int16_t>> grab;
  std::vector<rgb> pixels;  // raster order, scaled to 8 bits
  bytes invis;              // 1 for each transparent pixel
};

// Reads the whole file from `in`, which stands at the signature, up to and including IEND.
png_picture read_png(std::FILE* in);

}  // namespace quillon
