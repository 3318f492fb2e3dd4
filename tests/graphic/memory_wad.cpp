// SPDX-License-Identifier: GPL-2.0-or-later
#include "memory_wad.h"

#include <algorithm>

namespace qtest {

// Copies the store's current bytes straight into out; a read across the end is cut short, and the
// count tells.
std::size_t memory_wad_file::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  const std::vector<std::uint8_t>& wad = store.wad;
  // Past the end, the unsigned subtraction below would wrap round to a huge length.
  if (offset >= wad.size()) return 0;
  const std::size_t count = std::min<std::uint64_t>(out.size(), wad.size() - offset);
  std::copy_n(wad.begin() + static_cast<long>(offset), count, out.begin());
  return count;
}

}  // namespace qtest
