// SPDX-License-Identifier: GPL-2.0-or-later
// WAD container access: the 12-byte wad_header and the 16-byte dir_entry records of the
// directory, both read and written field by field in little-endian, and find_lump, which finds
// the directory entry of a picture between HELP1 and F_END. The format is read and written
// through wad_file alone; which file holds it, and how it is opened, is the backend's
// (posix_wad_file.h, game_wad.h, named_wad.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "wad_file.h"

namespace quillon {

struct wad_header {
  std::array<std::uint8_t, 4> magic{};
  std::int32_t entry_count = 0;
  std::uint32_t dir_offset = 0;
};

struct dir_entry {
  std::uint32_t data_offset = 0;
  std::int32_t data_size = 0;
  std::array<std::uint8_t, 8> name{};
};

constexpr std::size_t wad_header_size = 12;
constexpr std::size_t dir_entry_size = 16;

// Each read returns false when the file ends before the record does.
bool read_wad_header(wad_file& wad, wad_header& header);
bool read_dir_entry(wad_file& wad, std::uint64_t at, dir_entry& entry);
std::array<std::uint8_t, dir_entry_size> entry_bytes(const dir_entry& entry);

// The entry's name as text: the bytes up to the first zero, at most 8.
std::string name_text(const dir_entry& entry);

struct found_lump {
  std::uint64_t entry_offset = 0;  // file offset of the 16-byte entry
  dir_entry entry;
};

// The first entry named `name` in the range from HELP1 to F_END. Throws fatal_error (status 8)
// with "Failed to locate start of entries\n", "Failed to locate: NAME\n" or
// "Failed to locate sprite: NAME\n". A directory that runs past the end of the file ends the
// scan as if it ended there.
found_lump find_lump(wad_file& wad, const std::string& name);

// Whether another entry of the directory points at any of the lump's bytes: one that shares
// its space (merged identical lumps) or overlaps it. Entries of 0 bytes point at nothing.
bool space_is_shared(wad_file& wad, const found_lump& lump);

}  // namespace quillon
