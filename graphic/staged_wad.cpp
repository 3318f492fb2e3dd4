// SPDX-License-Identifier: GPL-2.0-or-later
#include "staged_wad.h"

#include <algorithm>

namespace quillon {

staged_wad::staged_wad(wad_file& wad) : wad_(wad) {
  length_error_ = wad_.storage().length(base_length_);
  kept_ = base_length_;
  length_ = base_length_;
}

std::size_t staged_wad::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset >= length_) return 0;
  const std::size_t count =
      static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), length_ - offset));
  const std::uint64_t end = offset + count;
  // The real WAD's bytes where they still show, zeros where it was cut and grown again.
  const std::size_t from_wad =
      offset < kept_ ? static_cast<std::size_t>(std::min<std::uint64_t>(end, kept_) - offset) : 0;
  if (from_wad > 0 && wad_.read_at(offset, out.first(from_wad)) != from_wad) return 0;
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(from_wad),
            out.begin() + static_cast<std::ptrdiff_t>(count), std::uint8_t{0});
  // Then the changes over them.
  auto it = changes_.upper_bound(offset);
  if (it != changes_.begin()) --it;
  for (; it != changes_.end() && it->first < end; ++it) {
    const std::uint64_t begin = std::max(offset, it->first);
    const std::uint64_t stop = std::min(end, it->first + it->second.size());
    if (begin >= stop) continue;
    std::copy(it->second.begin() + static_cast<std::ptrdiff_t>(begin - it->first),
              it->second.begin() + static_cast<std::ptrdiff_t>(stop - it->first),
              out.begin() + static_cast<std::ptrdiff_t>(begin - offset));
  }
  return count;
}

int staged_wad::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return 0;
  const std::uint64_t end = offset + bytes.size();
  // The new range swallows every range it overlaps, so that the ranges never overlap; ranges
  // that only abut stay apart, so that appending picture after picture copies none of them.
  std::vector<std::uint8_t> merged;
  std::uint64_t start = offset;
  auto it = changes_.upper_bound(offset);
  if (it != changes_.begin() && std::prev(it)->first + std::prev(it)->second.size() > offset) {
    --it;
  }
  std::uint64_t stop = end;
  auto first = it;
  for (; it != changes_.end() && it->first < end; ++it) {
    start = std::min(start, it->first);
    stop = std::max(stop, it->first + it->second.size());
  }
  merged.resize(static_cast<std::size_t>(stop - start));
  for (auto old = first; old != it; ++old) {
    std::copy(old->second.begin(), old->second.end(),
              merged.begin() + static_cast<std::ptrdiff_t>(old->first - start));
  }
  std::copy(bytes.begin(), bytes.end(), merged.begin() + static_cast<std::ptrdiff_t>(offset - start));
  changes_.erase(first, it);
  changes_.emplace(start, std::move(merged));
  length_ = std::max(length_, end);
  return 0;
}

int staged_wad::truncate(std::uint64_t length) {
  if (length < length_) {
    kept_ = std::min(kept_, length);
    for (auto it = changes_.lower_bound(length); it != changes_.end();) it = changes_.erase(it);
    if (!changes_.empty()) {
      auto& [at, bytes] = *changes_.rbegin();
      if (at + bytes.size() > length) bytes.resize(static_cast<std::size_t>(length - at));
    }
  }
  length_ = length;
  return 0;
}

int staged_wad::length(std::uint64_t& out) {
  out = length_;
  return length_error_;
}

wad_journal::commit_result staged_wad::commit() {
  wad_journal::transaction change(wad_.storage());
  // Bytes of the WAD that a cut removed and a later growth brought back read as zeros.
  if (const std::uint64_t shown = std::min(length_, base_length_); kept_ < shown) {
    change.write(kept_, std::vector<std::uint8_t>(static_cast<std::size_t>(shown - kept_)));
  }
  for (const auto& [at, bytes] : changes_) change.write(at, bytes);
  if (length_ != base_length_ || kept_ != base_length_) change.set_length(length_);
  changes_.clear();
  return change.commit();
}

}  // namespace quillon
