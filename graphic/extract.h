// SPDX-License-Identifier: GPL-2.0-or-later
// The extract path: writes the picture lump graphic_name as a binary PPM whose comment line
// carries the insertion point and whose uncovered pixels have the transparent colour, or, when
// the file's name ends in ".png", as a PNG with the insertion point in a grAb chunk and those
// pixels transparent (png_output.h). It never
// overwrites, and the name holds nothing or the whole file (output_file.h); the file is only
// begun after the whole picture has been decoded, so a failed extraction leaves no file. The
// WAD is only read.
#pragma once

#include <string>

#include "palette.h"
#include "picture.h"
#include "wad.h"

namespace quillon {

// find_lump for `name`, then its picture header. Throws fatal_error: find_lump's failures;
// status 3 "Graphic NAME is not a picture: its lump has N bytes\n" for a lump smaller than the
// picture header (a marker such as S_START), or "WAD ends inside the graphic NAME\n".
picture_header read_picture_header(wad_file& wad, const std::string& name, found_lump& lump);

// The run refuses an -e file that exists before anything else happens (before it stores,
// decodes or writes); the file's naming refuses one that appeared since with the same message.
// Throws fatal_error ("File NAME exists, will not overwrite\n", status 5) when it exists.
void refuse_existing_output(const std::string& extract_file);

// Throws fatal_error: 5 (output exists), 8 (not found), 3 (graphbuf, broken picture, a width or
// height outside 1 to 4096), 10 ("Graphbuf overflow\n" on standard output), 11 (output cannot
// be created or written).
void extract_picture(wad_file& wad, const std::string& graphic_name,
                     const std::string& extract_file, const palette& colors);

// The same extraction of the lump `lump`, whose picture header the caller has read, and whose
// file the caller has refused already if it existed (refuse_existing_output).
void extract_lump(wad_file& wad, const std::string& graphic_name, const found_lump& lump,
                  const picture_header& header, const std::string& extract_file,
                  const palette& colors);

}  // namespace quillon
