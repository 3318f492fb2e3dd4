// SPDX-License-Identifier: GPL-2.0-or-later
// The journal's storage in memory, for in-process tests and fuzzers of both editors: the WAD
// and its journal as byte vectors, every call recorded, and any one call made to fail with an
// errno or cut off by a simulated power cut (an exception), optionally after part of its
// bytes went in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "wad_journal.h"

namespace wad_journal {

class memory_storage final : public storage {
 public:
  enum class call {
    read,
    write,
    sync,
    truncate,
    length,
    write_journal,
    read_journal,
    remove_journal
  };
  struct record {
    call what;
    std::uint64_t offset = 0;  // read, write: where; truncate: the new length
    std::uint64_t size = 0;    // read, write, write_journal: how many bytes
    bool operator==(const record&) const = default;
  };
  // Thrown by the call that a power cut stops.
  struct power_cut : std::runtime_error {
    power_cut() : std::runtime_error("power cut") {}
  };

  memory_storage() = default;
  explicit memory_storage(std::vector<std::uint8_t> wad_bytes) : wad(std::move(wad_bytes)) {}

  std::vector<std::uint8_t> wad;
  std::optional<std::vector<std::uint8_t>> journal;
  // Every journal that write_journal was given, whole, in order.
  std::vector<std::vector<std::uint8_t>> journals_written;

  // The calls made so far, in order. Calls are numbered from 1 in this list; clear_calls
  // starts the numbering again and drops the faults not yet reached.
  const std::vector<record>& calls() const { return calls_; }
  void clear_calls();

  // Call number `nth` does nothing and returns `error` (a read returns 0 bytes). Several calls
  // may be made to fail.
  void fail_at(std::size_t nth, int error);
  // Call number `nth` takes effect and then returns `error`, as a removal whose directory sync
  // failed.
  void fail_after_at(std::size_t nth, int error);
  // Call number `nth` throws power_cut; a write or write_journal first puts in its first
  // `bytes_in` bytes (a journal then exists with them).
  void cut_power_at(std::size_t nth, std::size_t bytes_in = 0);

  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;
  int write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  int sync() override;
  int truncate(std::uint64_t length) override;
  int length(std::uint64_t& out) override;
  int write_journal(std::span<const std::uint8_t> whole_journal) override;
  int read_journal(std::optional<std::vector<std::uint8_t>>& found) override;
  int remove_journal() override;

 private:
  // Records the call and runs `effect` unless the call fails before it; returns the errno it
  // fails with, or throws for a power cut.
  template <typename Effect>
  int enter(record r, std::span<const std::uint8_t> bytes, Effect effect);
  void put(std::uint64_t offset, std::span<const std::uint8_t> bytes);

  std::vector<record> calls_;
  struct failure {
    int error;
    bool takes_effect;
  };
  std::map<std::size_t, failure> failures_;  // by call number
  std::optional<std::size_t> cut_nth_;
  std::size_t cut_bytes_ = 0;
};

}  // namespace wad_journal
