// SPDX-License-Identifier: GPL-2.0-or-later
#include "staged_wad.h"

#include <algorithm>
#include <iterator>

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
  length_ = std::max(length_, end);
  auto it = changes_.upper_bound(offset);
  if (it != changes_.begin() && std::prev(it)->first + std::prev(it)->second.size() > offset) {
    --it;
  }
  // A write inside one change goes into it.
  if (it != changes_.end() && it->first <= offset && it->first + it->second.size() >= end) {
    std::copy(bytes.begin(), bytes.end(),
              it->second.begin() + static_cast<std::ptrdiff_t>(offset - it->first));
    return 0;
  }
  // Otherwise the write becomes a change of its own, and the changes it overlaps keep only what
  // lies outside it: a lump added where the directory of the lump added before it starts cuts
  // that directory off the change that holds it without copying the data in front of it.
  while (it != changes_.end() && it->first < end) {
    std::vector<std::uint8_t>& old = it->second;
    const std::uint64_t at = it->first;
    if (at < offset) {
      old.resize(static_cast<std::size_t>(offset - at));
      // The cut-off part would otherwise stay allocated until the commit.
      if (old.capacity() / 2 > old.size()) old.shrink_to_fit();
      ++it;
    } else if (at + old.size() > end) {
      std::vector<std::uint8_t> rest(old.begin() + static_cast<std::ptrdiff_t>(end - at),
                                     old.end());
      it = changes_.erase(it);
      it = changes_.emplace_hint(it, end, std::move(rest));
      break;
    } else {
      it = changes_.erase(it);
    }
  }
  changes_.emplace_hint(it, offset, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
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
