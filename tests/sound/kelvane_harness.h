// SPDX-License-Identifier: GPL-2.0-or-later
// Runs KELVANE in-process on fake services: game directories with WADs made by the WAD builder on
// the memory disk (or, where a test needs real files, in temporary directories), scripted keys,
// the virtual screen, and helpers that read its cells.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "current_directory.h"
#include "fakes.h"
#include "game_wad.h"
#include "kelvane.h"
#include "kelvane_wad.h"
#include "memory_disk.h"
#include "screen_text.h"
#include "temp_dir.h"
#include "text_screen.h"

namespace kelvane_test {

using wadtools::WadKind;
// The WAD of `kind` built from the synthesized content, built once per test program.
using testing_support::GameWad;

// The WAD's file name as the game ships it: DOOM1.WAD or DOOM.WAD.
std::string WadFileName(WadKind kind);

// Writes the WAD of `kind` into `dir` under `name` (the shipped name by default) and, with
// `backup`, an ORIGDOOM.DAT beside it so that the start-up finds its backup present.
void WriteGame(const std::filesystem::path& dir, WadKind kind, std::string name = {},
               bool backup = true);
using testing_support::GameDisk;
using testing_support::MemoryDisk;

// The same as WriteGame above, in the game directory of `game`.
void WriteGame(GameDisk& game, WadKind kind, std::string name = {}, bool backup = true);

// The editor on fake services: on the memory disk, started as the disk's program path, or on
// the real files and directories, started as `program_dir` + "kelvane".
struct Program {
  explicit Program(MemoryDisk& disk, std::vector<std::string> args = {});
  explicit Program(const std::string& program_dir, std::vector<std::string> args = {});

 private:
  std::unique_ptr<platform::PosixFiles> real_files_;
  std::unique_ptr<testing_support::TestDirectories> real_dirs_;

 public:
  platform::Files& files;
  platform::Directories& dirs;
  platform::TextScreen screen;
  testing_support::ScriptedKeyboard keys;
  testing_support::RecordingClock clock;
  testing_support::RecordingPortBus ports;
  kelvane::Kelvane k;

  // Runs the whole program until it asks for a key after the script has run out.
  void RunUntilKeysRunOut();
};

using testing_support::CurrentDirectory;

// The characters of `length` cells from column,row.
using testing_support::Span;

// Whether `text` stands at column,row with every cell in foreground `fg` on background `bg`.
testing::AssertionResult Painted(const platform::TextScreen& screen, int column, int row,
                                 std::string_view text, int fg, int bg = 0);

// Creates a file of `size` bytes.
void MakeFile(const std::filesystem::path& path, std::size_t size);
void MakeFile(MemoryDisk& disk, const std::filesystem::path& path, std::size_t size);

}  // namespace kelvane_test
