// SPDX-License-Identifier: GPL-2.0-or-later
// A WAD held in memory behind the editor's wad_file interface, for running a whole store
// without a disk: in the tests and the fuzzers. Its bytes and its journal are the journal's
// memory storage, which records every call of a transaction and can make any of them fail, as
// a full disk or an I/O error does, or cut the power there.
#pragma once

#include <cstdint>
#include <vector>

#include "memory_storage.h"
#include "wad_file.h"

namespace qtest {

class memory_wad_file final : public quillon::wad_file {
 public:
  explicit memory_wad_file(std::vector<std::uint8_t> bytes) : store(std::move(bytes)) {}

  const std::vector<std::uint8_t>& bytes() const { return store.wad; }

  // Reads the bytes directly, so that only the transaction's own calls are recorded and
  // numbered.
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;
  wad_journal::storage& storage() override { return store; }

  wad_journal::memory_storage store;
};

}  // namespace qtest
