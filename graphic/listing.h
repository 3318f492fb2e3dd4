// SPDX-License-Identifier: GPL-2.0-or-later
// The listing of -l: the picture lumps of a WAD, one line each in directory order, the fields
// separated by tabs: name, width, height, left offset, top offset, size in bytes (the entry's
// data_size). Each name is listed once, for the entry that the name gives: with -w the last one
// of every lump of the WAD that is a picture (picture_lumps.h); without -w the first one among
// the entries from HELP1 to F_END, the lumps the run could store and extract. A listed name
// that is not a picture where the name leads is left out.
#pragma once

#include <cstdio>

#include "wad_directory.h"

namespace quillon {

enum class name_wins { first, last };

// Writes the lines for the entries from `first` up to, not including, `end`. Returns false when
// writing to `out` fails.
bool list_pictures(wad_file& wad, const wad_directory& directory, std::size_t first,
                   std::size_t end, name_wins wins, std::FILE* out);

}  // namespace quillon
