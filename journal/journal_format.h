// SPDX-License-Identifier: GPL-2.0-or-later
// The journal file's bytes (the format is described in wad_journal.h): encoding a journal, and
// decoding one that may be cut short, damaged or made up. Both take the checksum from zlib
// (checksum.h), which the caller has made sure of.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace wad_journal {

struct old_range {
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> bytes;  // the WAD's old contents at offset; never empty

  bool operator==(const old_range&) const = default;
};

struct journal_contents {
  std::uint64_t old_length = 0;
  std::vector<old_range> ranges;  // sorted, not overlapping, inside old_length

  bool operator==(const journal_contents&) const = default;
};

std::vector<std::uint8_t> encode_journal(const journal_contents& journal);

// nullopt unless `bytes` is one whole journal: the magic and version, every field inside the
// file, the ranges sorted, not overlapping and inside old_length, the checksum right, and
// nothing after it.
std::optional<journal_contents> decode_journal(std::span<const std::uint8_t> bytes);

}  // namespace wad_journal
