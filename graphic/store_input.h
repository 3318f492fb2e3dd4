// SPDX-License-Identifier: GPL-2.0-or-later
// The file given with -s: a PNG when it starts with the PNG signature, a PPM otherwise. Either
// is decoded by its own reader and every opaque pixel goes through the same colour match, so
// what the store takes from a PNG is what it would take from a PPM of the same pixels.
#pragma once

#include <cstdio>
#include <string>

#include "color_match.h"
#include "matched_image.h"
#include "png_input.h"

namespace quillon {

// The decoded PNG with its colours matched through `matcher`. Throws fatal_error (status 6)
// "Can't allocate map buffer\n" or "Can't allocate invis buffer\n".
matched_image match_png_colors(png_picture picture, color_matcher& matcher);

// Reads the PPM or PNG from `in`, which stands at its start and must be seekable.
matched_image read_store_file(std::FILE* in, color_matcher& matcher);

// Opens `path`, which must be a regular file ("Input file not found, aborting...\n", status 2,
// also for a FIFO or a device, which are never waited for), sets up the colour cache (status 2)
// and reads the image (status 6 for every refusal of its contents); the file is closed again
// before this returns.
matched_image load_store_file(const std::string& path, const palette& colors);

}  // namespace quillon
