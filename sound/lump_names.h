// SPDX-License-Identifier: GPL-2.0-or-later
// The sound table's sounds by their lumps: which DMX sound lump of the game each of the 61
// entries of the table is (DSPISTOL is entry 1, "Pistol"). A WAD named on the command line is
// listed by its lumps, and a lump that is one of the table's sounds is shown by the table's name.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// The table's number (1 to 61) of the sound in lump `lump` (its name in any case), or 0 when
// the lump is none of the table's sounds.
int TableNumberOfLump(std::string_view lump);

// The name the sound list shows for the sound in lump `lump`: the table's name, or else the lump
// name itself.
std::string ListedName(const std::string& lump);

}  // namespace kelvane
