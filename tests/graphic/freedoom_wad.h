// SPDX-License-Identifier: GPL-2.0-or-later
// Freedoom 1 laid out for QUILLON, for the tests and benchmarks that run it on real data:
// PLAYPAL and COLORMAP become entries 0 and 1, and the pictures that stand before HELP1
// (TITLEPIC, M_DOOM, INTERPIC) move right behind it, so that all 2,253 pictures lie between
// HELP1 and F_END. The order of everything else, which the engine relies on (maps, markers),
// stays.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "wad_builder.h"

namespace qtest {

inline const std::filesystem::path freedoom1 = "/usr/share/games/doom/freedoom1.wad";

struct game_wad_data {
  wadtools::Bytes bytes;
  std::vector<std::string> pictures;  // between HELP1 and F_END, in picture layout
};

// Reads freedoom1; throws std::runtime_error when it cannot be read.
game_wad_data freedoom_game_wad();

}  // namespace qtest
