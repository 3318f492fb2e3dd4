// SPDX-License-Identifier: GPL-2.0-or-later
// The WAD's bytes as the editor reads them, and the journal storage (journal/wad_journal.h)
// through which every change of them goes. The run opens the real file as a posix_wad_file
// (posix_wad_file.h); the WAD's format code and the store and extract paths see only wad_file,
// so that they also run against a WAD held in memory.
//
// Reads return how many bytes were read; fewer than asked means the file ended there (or could
// not be read further, which the callers treat the same way).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "wad_journal.h"

namespace quillon {

class wad_file {
 public:
  virtual ~wad_file() = default;

  virtual std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  // The WAD and its journal, for a transaction and for recovery.
  virtual wad_journal::storage& storage() = 0;
};

}  // namespace quillon
