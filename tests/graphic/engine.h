// SPDX-License-Identifier: GPL-2.0-or-later
// chocolate-doom run headless for QUILLON's tests: SDL's dummy video and audio drivers, its
// configuration in the scratch directory, its output gathered in a file there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"

namespace qtest {

inline const std::filesystem::path chocolate_doom = "/usr/games/chocolate-doom";

struct engine_run {
  int status = -1;  // -1: still running when it was stopped
  std::string output;
};

// chocolate-doom with -iwad `iwad`, without sound or music, then `args`, in `dir`. With
// `until_drawn`, the run is stopped 3 s after the engine has set up its status bar, the last
// step before it draws its first frame; otherwise it must end by itself within 5 minutes.
engine_run run_engine(const scratch_dir& dir, const std::filesystem::path& iwad,
                      const std::vector<std::string>& args, bool until_drawn);

}  // namespace qtest
