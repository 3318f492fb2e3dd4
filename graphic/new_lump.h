// SPDX-License-Identifier: GPL-2.0-or-later
// Adding a lump to a WAD named with -w. The lump's data go at the end of the file, the new
// directory (the old one with the new entry in its place) right behind them, and the 12-byte
// header is rewritten to point at the new directory: one transaction of the WAD's journal
// (wad_journal.h), so that a power cut or a kill leaves the old WAD or the whole new one. The
// old directory stays in the file where it was, no longer pointed at; only a directory that the
// same run wrote, which no other reader has seen, is written over (add_lump's `own_from`), so
// that a folder's store leaves one directory of its own however many lumps it adds.
//
// A sprite goes between the PWAD's S_START (or SS_START) and S_END (or SS_END) markers, right
// before the end marker; a PWAD without them gets S_START, the sprite and S_END at the end of
// its directory, so that an engine merging the PWAD's sprites finds it. Any other lump goes at
// the end of the directory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "wad_directory.h"
#include "wad_journal.h"

namespace quillon {

enum class lump_kind { other, sprite };

// The directory with the new entry `name` (its data at `data_offset`, `data_size` bytes) put in
// its place, and the markers a sprite needs when the directory lacks them.
std::vector<dir_entry> directory_with(const wad_directory& directory, const std::string& name,
                                      std::uint32_t data_offset, std::int32_t data_size,
                                      lump_kind kind);

// Adds the lump through `storage`, the WAD's journaled storage, whose WAD `directory` was read
// from. A directory that lies at or past `own_from` and ends the file was written by the run
// that adds this lump: the lump's data go where it starts and the new directory behind them.
// Any other directory stays where it is; by default none is written over, as a single store
// leaves the WAD. Throws fatal_error: status 3 when the WAD would grow beyond the 32-bit offsets
// of its directory; status 12 when the change cannot be made, the message naming the step and
// saying whether the WAD is as it was (it is, unless rolling back failed too; a journal left
// behind is then rolled back by the next run).
void add_lump(wad_journal::storage& storage, const wad_directory& directory,
              const std::string& name, std::span<const std::uint8_t> data, lump_kind kind,
              std::uint64_t own_from = UINT64_MAX);

}  // namespace quillon
