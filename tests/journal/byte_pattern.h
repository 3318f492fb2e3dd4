// SPDX-License-Identifier: GPL-2.0-or-later
// The WAD-like bytes that the journal's tests edit, commit and recover: no byte like its
// neighbour and none like the byte a sector (512 bytes) away, so that a byte written at the
// wrong offset, a torn sector or a lost write always changes what a test reads back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace journal_test {

using bytes = std::vector<std::uint8_t>;

// `size` bytes; another `seed` gives other bytes at the same offsets.
inline bytes pattern(std::size_t size, std::uint8_t seed = 0) {
  bytes out(size);
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = static_cast<std::uint8_t>(i * 13 + i / 251 + seed);
  }
  return out;
}

}  // namespace journal_test
