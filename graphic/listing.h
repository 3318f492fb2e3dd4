// SPDX-License-Identifier: GPL-2.0-or-later
// The listing of -l: the picture lumps of a WAD, one line each in directory order, the fields
// separated by tabs: name, width, height, left offset, top offset, size in bytes (the entry's
// data_size). With -w every lump of the WAD that is a picture (picture_lumps.h); without it the
// pictures among the entries from HELP1 to F_END, the lumps the run could store and extract.
#pragma once

#include <cstdio>

#include "wad_directory.h"

namespace quillon {

// Writes the lines for the entries from `first` up to, not including, `end`. Returns false when
// writing to `out` fails.
bool list_pictures(wad_file& wad, const wad_directory& directory, std::size_t first,
                   std::size_t end, std::FILE* out);

}  // namespace quillon
