// SPDX-License-Identifier: GPL-2.0-or-later
// A game directory for the end-to-end tests: the sound editor (a link to the built binary) next
// to a WAD that the builder makes, in a scratch folder.
#pragma once

#include <cstddef>
#include <filesystem>

#include "game_wad.h"
#include "kelvane_wad.h"
#include "temp_dir.h"
#include "wad_builder.h"

namespace e2e {

inline const std::filesystem::path kKelvane = KELVANE_PATH;

// What the editor shows and writes, as the end-to-end tests wait for and check it: a text of the
// main screen's key legend, the end of the first start's backup question, the sizes of the two
// soundfiles, and the screen rows of the browser's first and last entries.
inline constexpr const char* kMainScreen = "LEFT and RIGHT";
inline constexpr const char* kProceed = "Proceed? [Y/N]:";
inline constexpr std::size_t kDatSize = 499712;
inline constexpr std::size_t kDacSize = 142336;
inline constexpr int kFirstFileRow = 3;
inline constexpr int kLastFileRow = 17;

// A game directory: the program (a link to the built binary) next to a WAD of `kind`, and an
// ORIGDOOM.DAT when `backed_up`, so that no backup question stops the start.
struct Game {
  Game(wadtools::WadKind kind, bool backed_up) {
    std::filesystem::create_symlink(kKelvane, dir.path() / "kelvane");
    wad = testing_support::GameWad(kind).bytes;
    wad_path = dir.path() / (kind == wadtools::WadKind::kCommercial ? "DOOM.WAD" : "DOOM1.WAD");
    wadtools::WriteFileBytes(wad_path, wad);
    if (backed_up) wadtools::WriteFileBytes(dir.path() / "ORIGDOOM.DAT", wadtools::Bytes(16, 1));
  }
  testing_support::TempDir dir;
  wadtools::Bytes wad;
  std::filesystem::path wad_path;
};

}  // namespace e2e
