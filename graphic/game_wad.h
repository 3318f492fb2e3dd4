// SPDX-License-Identifier: GPL-2.0-or-later
// The game's WAD of a run without -w: doom.wad, else doom1.wad, in the current directory, found
// under any case of its letters, the lower-case name first.
#pragma once

#include <memory>

#include "posix_wad_file.h"

namespace quillon {

// Opens doom.wad, else doom1.wad, for reading and writing; each name is tried exactly first and
// then under any case of its letters. Only regular files that open for writing count. Throws
// fatal_error (status 3) "doom.wad or doom1.wad not found\n".
std::unique_ptr<posix_wad_file> open_wad();

}  // namespace quillon
