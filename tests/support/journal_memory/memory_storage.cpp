// SPDX-License-Identifier: GPL-2.0-or-later
#include "memory_storage.h"

#include <algorithm>
#include <cerrno>

namespace wad_journal {

// Leaves wad, journal and journals_written as they are, so a test can set up contents first and
// then number its faults from 1.
void memory_storage::clear_calls() {
  calls_.clear();
  failures_.clear();
  cut_nth_.reset();
}

// A second fault for the same call number replaces the first, whichever of the two functions set
// it.
void memory_storage::fail_at(std::size_t nth, int error) { failures_[nth] = {error, false}; }

void memory_storage::fail_after_at(std::size_t nth, int error) { failures_[nth] = {error, true}; }

void memory_storage::cut_power_at(std::size_t nth, std::size_t bytes_in) {
  cut_nth_ = nth;
  cut_bytes_ = bytes_in;
}

template <typename Effect>
int memory_storage::enter(record r, std::span<const std::uint8_t> bytes, Effect effect) {
  // Recorded before any fault is looked up, so calls that fail or are cut also take a number. A
  // cut is checked first and wins over a failure set for the same call.
  calls_.push_back(r);
  const std::size_t number = calls_.size();
  if (cut_nth_ && number == *cut_nth_) {
    cut_nth_.reset();
    // Clamped to the call's size: a cut after 500 bytes of a 100-byte write puts in all 100 and
    // still throws.
    const std::span<const std::uint8_t> in = bytes.first(std::min(cut_bytes_, bytes.size()));
    if (r.what == call::write) put(r.offset, in);
    // A journal already present stays untouched, as in write_journal. With a cut at 0 bytes, an
    // empty journal is left, which differs from none.
    if (r.what == call::write_journal && !journal) journal.emplace(in.begin(), in.end());
    throw power_cut();
  }
  const auto found = failures_.find(number);
  if (found == failures_.end()) return effect();
  // The effect's own result is dropped; the caller sees the injected error.
  if (found->second.takes_effect) effect();
  return found->second.error;
}

void memory_storage::put(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  // Writing past the end fills the gap with zeros: 4 bytes at offset 12 of a 10-byte WAD make it
  // 16 long, with bytes 10 and 11 zero.
  if (wad.size() < offset + bytes.size())
    wad.resize(static_cast<std::size_t>(offset + bytes.size()));
  std::copy(bytes.begin(), bytes.end(), wad.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::size_t memory_storage::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t n = 0;
  const int e = enter({call::read, offset, out.size()}, {}, [&] {
    if (offset < wad.size()) {
      n = std::min<std::size_t>(out.size(), wad.size() - offset);
      std::copy_n(wad.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
    }
    return 0;
  });
  // Any error gives 0, even when the effect ran and bytes were copied to the output.
  return e ? 0 : n;
}

int memory_storage::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  return enter({call::write, offset, bytes.size()}, bytes, [&] {
    put(offset, bytes);
    return 0;
  });
}

int memory_storage::sync() {
  return enter({call::sync}, {}, [] { return 0; });
}

int memory_storage::truncate(std::uint64_t length) {
  return enter({call::truncate, length}, {}, [&] {
    wad.resize(static_cast<std::size_t>(length));
    return 0;
  });
}

int memory_storage::length(std::uint64_t& out) {
  return enter({call::length}, {}, [&] {
    out = wad.size();
    return 0;
  });
}

int memory_storage::write_journal(std::span<const std::uint8_t> whole_journal) {
  // Kept before the call can fail, be cut or be refused with EEXIST, so those attempts are listed
  // too.
  journals_written.emplace_back(whole_journal.begin(), whole_journal.end());
  return enter({call::write_journal, 0, whole_journal.size()}, whole_journal, [&] {
    if (journal) return EEXIST;
    journal.emplace(whole_journal.begin(), whole_journal.end());
    return 0;
  });
}

int memory_storage::read_journal(std::optional<std::vector<std::uint8_t>>& found) {
  // Cleared outside the effect, so a failed read leaves no earlier journal behind in the result.
  found.reset();
  return enter({call::read_journal}, {}, [&] {
    found = journal;
    return 0;
  });
}

int memory_storage::remove_journal() {
  return enter({call::remove_journal}, {}, [&] {
    journal.reset();
    return 0;
  });
}

}  // namespace wad_journal
