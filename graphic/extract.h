// The extract path: writes the picture lump graphic_name as a binary PPM whose comment line
// carries the insertion point and whose uncovered pixels have the transparent colour. It never
// overwrites: the file is created exclusively, and only after the whole picture has been
// decoded, so a failed extraction leaves no file. A write that fails removes the partial file.
// The WAD is only read.
#pragma once

#include <cstdio>
#include <string>

#include "palette.h"
#include "picture.h"
#include "wad.h"

namespace quillon {

// find_lump for `name`, then its dir_entry (into `entry`) and its picture header; the stream
// is left just behind the header. Throws fatal_error: find_lump's failures, or status 3
// "WAD ends inside the graphic NAME\n".
picture_header read_picture_header(std::FILE* wad, const std::string& name, dir_entry& entry);

// Throws fatal_error: 5 (output exists), 8 (not found), 3 (graphbuf, broken picture),
// 10 ("Graphbuf overflow\n" on standard output), 11 (output cannot be created or written).
void extract_picture(std::FILE* wad, const std::string& graphic_name,
                     const std::string& extract_file, const palette& colors);

}  // namespace quillon
