// SPDX-License-Identifier: GPL-2.0-or-later
#include "wad_edit.h"

#include <algorithm>
#include <stdexcept>

namespace qtest {

// Walks the 16-byte directory entries and returns the first match, so a later duplicate name is
// never reached. With the directory at 100, entry 1 is at 116 and its name at 124 to 131.
std::size_t entry_at(const wadtools::Bytes& wad, const std::string& name) {
  const std::uint32_t count = wadtools::GetLe32(wad, 4);
  const std::uint32_t dir = wadtools::GetLe32(wad, 8);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = dir + 16 * static_cast<std::size_t>(i);
    std::string entry_name(wad.begin() + static_cast<long>(at) + 8,
                           wad.begin() + static_cast<long>(at) + 16);
    // A name of eight characters has no zero byte, so nothing is erased then.
    entry_name.erase(std::find(entry_name.begin(), entry_name.end(), '\0'), entry_name.end());
    if (entry_name == name) return at;
  }
  // Throwing lets callers use the offset unchecked.
  throw std::logic_error("no entry " + name);
}

wadtools::Bytes lump_of(const wadtools::Bytes& wad, const std::string& name) {
  const std::size_t at = entry_at(wad, name);
  return wadtools::Slice(wad, wadtools::GetLe32(wad, at), wadtools::GetLe32(wad, at + 4));
}

void rename_entry(wadtools::Bytes& wad, const std::string& from, const std::string& to) {
  const std::size_t at = entry_at(wad, from);
  // Zeros overwrite the old name's tail: NEXT renamed to PIC keeps no T. Characters past the
  // eighth are dropped.
  for (std::size_t i = 0; i < 8; ++i) wad[at + 8 + i] = i < to.size() ? to[i] : 0;
}

void set_entry_count(wadtools::Bytes& wad, std::uint32_t count) {
  wadtools::PutLe32(wad, 4, count);
}

void move_to_end(wadtools::Bytes& wad, const std::string& name, const wadtools::Bytes& data) {
  const std::size_t at = entry_at(wad, name);
  // The size must be read before the insert, while it is still the offset where the data will
  // start.
  wadtools::PutLe32(wad, at, static_cast<std::uint32_t>(wad.size()));
  wadtools::PutLe32(wad, at + 4, static_cast<std::uint32_t>(data.size()));
  wad.insert(wad.end(), data.begin(), data.end());
}

}  // namespace qtest
