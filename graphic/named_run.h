// SPDX-License-Identifier: GPL-2.0-or-later
// The run on a WAD named with -w: any IWAD or PWAD, read as the engines read it (lumps by name,
// the last of a name winning; PLAYPAL and COLORMAP by name, from -p's IWAD when the WAD lacks
// them), the named lump refused unless it is a picture. Then, as the run on doom.wad goes: the
// store (into the lump, or a new lump when the WAD lacks the name, into a new PWAD when FILE
// does not exist), the extraction, the verbose report; or the listing of -l.
//
// What the run takes from -p's IWAD (its palette and light map, whether the name is one of its
// sprites, its picture of that name) is read under a shared lock before the WAD is locked, and
// the IWAD is closed again, so that two runs never wait on each other's locks.
#pragma once

#include "options.h"

namespace quillon {

// Returns the exit status (0) or throws fatal_error with the failure's status and message.
int run_on_named_wad(const settings& options);

// -l without -w: the pictures from HELP1 to F_END of doom.wad or doom1.wad.
int list_game_wad();

}  // namespace quillon
