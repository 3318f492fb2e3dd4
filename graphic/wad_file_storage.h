// SPDX-License-Identifier: GPL-2.0-or-later
// The WAD journal's storage over QUILLON's wad_file: the WAD's bytes through wad_file, the
// journal beside the WAD on disk ("<WAD path>-journal"). A change of a WAD named with -w is one
// journaled transaction on it.
#pragma once

#include <string>

#include "posix_storage.h"
#include "wad_file.h"
#include "wad_journal.h"

namespace quillon {

class wad_file_storage final : public wad_journal::storage {
 public:
  wad_file_storage(wad_file& wad, const std::string& wad_path) : wad_(wad), journal_(wad_path) {}

  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    return wad_.read_at(offset, out);
  }
  int write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    return wad_.write_at(offset, bytes);
  }
  int sync() override { return wad_.sync(); }
  int truncate(std::uint64_t length) override { return wad_.truncate(length); }
  // wad_file gives 0 for a length it cannot find out; a WAD here always holds its 12-byte
  // header, so 0 is that failure, never a length to journal or to roll back to.
  int length(std::uint64_t& out) override {
    out = wad_.length();
    return out == 0 ? EIO : 0;
  }
  int write_journal(std::span<const std::uint8_t> whole_journal) override {
    return journal_.write(whole_journal);
  }
  int read_journal(std::optional<std::vector<std::uint8_t>>& journal) override {
    return journal_.read(journal);
  }
  int remove_journal() override { return journal_.remove(); }

 private:
  wad_file& wad_;
  wad_journal::posix_journal journal_;
};

// Rolls back a journal that an interrupted change of the WAD left beside it (the caller holds the
// WAD's exclusive lock and has read nothing yet), and says so in one line on standard error.
// Throws fatal_error (status 3) when the journal can be neither rolled back nor removed.
void recover_wad(wad_journal::storage& storage, const std::string& wad_path);

}  // namespace quillon
