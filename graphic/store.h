// The store path's second half: encodes the image read from the PPM into a picture lump and
// writes it into the WAD under graphic_name. A picture no larger than the lump's data_size is
// written over the old data and the directory entry stays as it is; a larger one is appended
// to the end of the file, flushed to disk, and only then is the entry rewritten to point at it,
// so the entry never points at data that were not completely written. The header and the
// number of entries never change.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "ppm_input.h"

namespace quillon {

// The picture's insertion point: -i before the PPM's comment, each coordinate on its own;
// missing (0) values default to the middle of the bottom line, and 320 and 200 stand for 0.
std::pair<std::int16_t, std::int16_t> insertion_point(std::int16_t insert_x, std::int16_t insert_y,
                                                      const ppm_image& image);

// Throws fatal_error: 9 (compbuf overflow) and 8 (not found) before anything is written;
// 12 when a write into the WAD fails (an appended picture is then cut off again and its entry
// is left unchanged); 3 when the WAD has grown beyond 32-bit offsets.
void store_picture(std::FILE* wad, const std::string& graphic_name, const ppm_image& image,
                   std::int16_t insert_x, std::int16_t insert_y);

}  // namespace quillon
