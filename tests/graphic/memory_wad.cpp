// SPDX-License-Identifier: GPL-2.0-or-later
#include "memory_wad.h"

#include <algorithm>
#include <cerrno>

namespace qtest {

namespace {

// Far more than any test WAD; a store that would grow the bytes beyond it fails as a full disk.
constexpr std::uint64_t largest_length = std::uint64_t{1} << 28;

}  // namespace

std::size_t memory_wad_file::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t count = std::min<std::uint64_t>(out.size(), bytes_.size() - offset);
  std::copy_n(bytes_.begin() + static_cast<long>(offset), count, out.begin());
  return count;
}

int memory_wad_file::write_at(std::uint64_t offset, std::span<const std::uint8_t> data) {
  std::size_t count = data.size();
  int result = 0;
  if (failing()) {
    result = error_;
    count = partial_ ? count / 2 : 0;
  }
  if (offset + data.size() > largest_length) return changed(ENOSPC);
  if (count > 0) {
    if (offset + count > bytes_.size()) bytes_.resize(offset + count, 0);
    std::copy_n(data.begin(), count, bytes_.begin() + static_cast<long>(offset));
  }
  return changed(result);
}

int memory_wad_file::sync() { return changed(failing() ? error_ : 0); }

int memory_wad_file::truncate(std::uint64_t length) {
  if (failing()) return changed(error_);
  if (length > largest_length) return changed(EFBIG);
  bytes_.resize(length, 0);
  return changed(0);
}

int memory_wad_file::changed(int result) {
  if (after_change) after_change(bytes_);
  return result;
}

}  // namespace qtest
