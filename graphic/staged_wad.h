// SPDX-License-Identifier: GPL-2.0-or-later
// A WAD whose changes are held in memory, for the store of a whole folder: each picture is
// stored through it by the same code that stores one picture, its transactions committing into
// memory only (no journal is written), and every later read sees the changes so far. Then
// commit() writes everything that changed into the WAD as one transaction of the WAD's journal,
// so that the folder is stored whole or not at all; a picture refused half-way through leaves
// the WAD untouched.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "wad_file.h"
#include "wad_journal.h"

namespace quillon {

class staged_wad final : public wad_file, private wad_journal::storage {
 public:
  // `wad` is read through and, by commit() only, written; the caller holds its exclusive lock
  // and has recovered its journal.
  explicit staged_wad(wad_file& wad);

  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;
  wad_journal::storage& storage() override { return *this; }

  // Where the real WAD ended when staging began: whatever lies at or past it was written through
  // the staged WAD only, and no reader of the real WAD has seen it. UINT64_MAX when the length
  // could not be read.
  std::uint64_t staged_from() const { return length_error_ != 0 ? UINT64_MAX : base_length_; }

  // The held changes as one transaction of the real WAD; the changes are gone afterwards.
  wad_journal::commit_result commit();

 private:
  // wad_journal::storage on the held changes. The journal calls succeed without a file: the
  // real journal is written by commit().
  int write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  int sync() override { return 0; }
  int truncate(std::uint64_t length) override;
  int length(std::uint64_t& out) override;
  int write_journal(std::span<const std::uint8_t>) override { return 0; }
  int read_journal(std::optional<std::vector<std::uint8_t>>& journal) override {
    journal.reset();
    return 0;
  }
  int remove_journal() override { return 0; }

  wad_file& wad_;
  int length_error_ = 0;
  std::uint64_t base_length_ = 0;  // the real WAD's length when staging began
  std::uint64_t kept_ = 0;         // of the real WAD's bytes, those below this still show
  std::uint64_t length_ = 0;       // the staged length
  // Changed bytes by offset; the ranges never overlap.
  std::map<std::uint64_t, std::vector<std::uint8_t>> changes_;
};

}  // namespace quillon
