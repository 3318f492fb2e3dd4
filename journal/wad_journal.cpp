// SPDX-License-Identifier: GPL-2.0-or-later
#include "wad_journal.h"

#include <algorithm>
#include <cerrno>

#include "checksum.h"
#include "journal_format.h"

namespace wad_journal {
namespace {

// Two changed runs closer than this are journaled and written as one: a range's header in the
// journal costs 12 bytes, and one write call fewer is worth a few unchanged bytes.
constexpr std::uint64_t kJoinGap = 16;
// Old bytes go into ranges of at most this size, well inside a range's 32-bit length.
constexpr std::uint64_t kMaxRange = std::uint64_t{1} << 30;

struct segment {
  std::uint64_t offset;
  std::vector<std::uint8_t> bytes;
};

// The queued writes as sorted, disjoint segments of the final contents, cut at `length`.
template <typename Pending>
std::vector<segment> final_segments(const std::vector<Pending>& writes, std::uint64_t length) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;  // [begin, end)
  for (const Pending& w : writes) {
    const std::uint64_t end = std::min(length, w.offset + w.bytes.size());
    if (w.offset < end) spans.emplace_back(w.offset, end);
  }
  std::sort(spans.begin(), spans.end());
  std::vector<segment> segments;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
  for (const auto& s : spans) {
    if (!merged.empty() && s.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, s.second);
    else
      merged.push_back(s);
  }
  for (const auto& [begin, end] : merged)
    segments.push_back({begin, std::vector<std::uint8_t>(static_cast<std::size_t>(end - begin))});
  // In queue order, so that a later write wins.
  for (const Pending& w : writes) {
    const std::uint64_t end = std::min(length, w.offset + w.bytes.size());
    if (w.offset >= end) continue;
    auto it = std::upper_bound(segments.begin(), segments.end(), w.offset,
                               [](std::uint64_t at, const segment& s) { return at < s.offset; });
    segment& into = *std::prev(it);
    std::copy(w.bytes.begin(), w.bytes.begin() + static_cast<std::ptrdiff_t>(end - w.offset),
              into.bytes.begin() + static_cast<std::ptrdiff_t>(w.offset - into.offset));
  }
  return segments;
}

// A range of the WAD that the commit writes: its new bytes, and its old ones where it lies
// inside the old length.
struct change {
  std::uint64_t offset;
  std::vector<std::uint8_t> new_bytes;
};

int read_exactly(storage& wad, std::uint64_t offset, std::span<std::uint8_t> out) {
  return wad.read_at(offset, out) == out.size() ? 0 : EIO;
}

// Writes the old bytes back and the old length, then syncs: the rollback, from a journal or from
// memory. Idempotent.
commit_result roll_back(storage& wad, const journal_contents& journal) {
  for (const old_range& range : journal.ranges)
    if (int e = wad.write_at(range.offset, range.bytes)) return {step::write_wad, e, false};
  if (int e = wad.truncate(journal.old_length)) return {step::truncate_wad, e, false};
  if (int e = wad.sync()) return {step::sync_wad, e, false};
  return {};
}

// The journal made durable, replacing one that an earlier writer left incomplete: a complete
// one is never replaced, since the WAD may still need it.
int put_journal(storage& wad, std::span<const std::uint8_t> bytes) {
  int e = wad.write_journal(bytes);
  if (e != EEXIST) return e;
  std::optional<std::vector<std::uint8_t>> found;
  if (int read_error = wad.read_journal(found)) return read_error;
  if (found && decode_journal(*found)) return EEXIST;
  if (int remove_error = wad.remove_journal()) return remove_error;
  return wad.write_journal(bytes);
}

}  // namespace

void transaction::write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) writes_.push_back({offset, {bytes.begin(), bytes.end()}});
}

void transaction::set_length(std::uint64_t length) { length_ = length; }

commit_result transaction::commit() {
  std::vector<pending> writes = std::move(writes_);
  writes_.clear();
  const std::optional<std::uint64_t> wanted_length = length_;
  length_.reset();

  std::uint64_t old_length = 0;
  if (int e = wad_.length(old_length)) return {step::read_wad, e, true};
  std::uint64_t written_end = 0;
  for (const pending& w : writes) written_end = std::max(written_end, w.offset + w.bytes.size());
  const std::uint64_t new_length = wanted_length.value_or(std::max(old_length, written_end));

  // Compare the new bytes with the old ones inside the old length: only the runs that differ
  // are journaled and written. Past the old length every byte is new.
  journal_contents journal{old_length, {}};
  std::vector<change> changes;
  std::uint64_t changed = 0;
  for (segment& s : final_segments(writes, new_length)) {
    const std::uint64_t end = s.offset + s.bytes.size();
    const std::uint64_t inside_end = std::min(end, old_length);
    if (s.offset < inside_end) {
      std::vector<std::uint8_t> old(static_cast<std::size_t>(inside_end - s.offset));
      if (int e = read_exactly(wad_, s.offset, old)) return {step::read_wad, e, true};
      std::size_t i = 0;
      while (i < old.size()) {
        if (old[i] == s.bytes[i]) {
          ++i;
          continue;
        }
        // The run goes on while the next differing byte is at most kJoinGap bytes away.
        std::size_t last_diff = i;
        for (std::size_t j = i + 1; j < old.size() && j - last_diff <= kJoinGap; ++j)
          if (old[j] != s.bytes[j]) last_diff = j;
        std::size_t run_end = last_diff + 1;
        run_end = std::min(run_end, i + static_cast<std::size_t>(kMaxRange));
        const auto from = static_cast<std::ptrdiff_t>(i), to = static_cast<std::ptrdiff_t>(run_end);
        journal.ranges.push_back({s.offset + i, {old.begin() + from, old.begin() + to}});
        changes.push_back({s.offset + i, {s.bytes.begin() + from, s.bytes.begin() + to}});
        changed += run_end - i;
        i = run_end;
      }
    }
    if (end > inside_end) {
      const auto skip = static_cast<std::ptrdiff_t>(std::max(inside_end, s.offset) - s.offset);
      changes.push_back(
          {s.offset + static_cast<std::uint64_t>(skip), {s.bytes.begin() + skip, s.bytes.end()}});
      changed += end - std::max(inside_end, s.offset);
    }
  }
  // A cut removes the old bytes past the new length: they all go into the journal.
  for (std::uint64_t at = new_length; at < old_length; at += kMaxRange) {
    std::vector<std::uint8_t> old(static_cast<std::size_t>(std::min(kMaxRange, old_length - at)));
    if (int e = read_exactly(wad_, at, old)) return {step::read_wad, e, true};
    journal.ranges.push_back({at, std::move(old)});
  }
  if (changes.empty() && new_length == old_length) return {};

  // Without zlib the journal cannot be written: nothing is touched.
  if (!checksum_ready()) return {step::write_journal, ELIBACC, true};
  const std::vector<std::uint8_t> bytes = encode_journal(journal);
  commit_result result;
  result.bytes_changed = changed;
  result.journal_size = bytes.size();
  auto failed = [&](step at, int error) {
    result.failed = at;
    result.error = error;
    return result;
  };
  if (int e = put_journal(wad_, bytes)) {
    // The WAD was not touched. A journal this commit left partly written is removed; one that
    // stays is found incomplete, or complete with the WAD's own bytes, by the next recovery.
    if (e != EEXIST) wad_.remove_journal();
    return failed(step::write_journal, e);
  }

  // From here on the journal protects the WAD: a failure rolls back from memory, then removes
  // the journal.
  auto undo = [&](step at, int error) {
    failed(at, error);
    commit_result back = roll_back(wad_, journal);
    result.wad_unchanged = back.committed();
    if (result.wad_unchanged) wad_.remove_journal();  // a journal left now matches the WAD
    return result;
  };
  std::uint64_t end_written = 0;
  for (const change& c : changes) {
    if (int e = wad_.write_at(c.offset, c.new_bytes)) return undo(step::write_wad, e);
    end_written = std::max(end_written, c.offset + c.new_bytes.size());
  }
  if (new_length < old_length || new_length > std::max(old_length, end_written)) {
    if (int e = wad_.truncate(new_length)) return undo(step::truncate_wad, e);
  }
  if (int e = wad_.sync()) return undo(step::sync_wad, e);
  if (int e = wad_.remove_journal()) {
    // The removal may have taken effect without being durable: the rollback is only safe with
    // the journal known to be there.
    std::optional<std::vector<std::uint8_t>> found;
    if (wad_.read_journal(found) != 0 || (!found && wad_.write_journal(bytes) != 0)) {
      failed(step::remove_journal, e);
      result.wad_unchanged = false;
      return result;
    }
    return undo(step::remove_journal, e);
  }
  return result;
}

recover_result recover(storage& wad) {
  std::optional<std::vector<std::uint8_t>> found;
  if (int e = wad.read_journal(found)) return {recovery::none, step::read_journal, e};
  if (!found) return {};
  // Without zlib a journal cannot be told complete from cut off: it stays for a run that can.
  if (!checksum_ready()) return {recovery::none, step::read_journal, ELIBACC};
  const std::optional<journal_contents> journal = decode_journal(*found);
  if (!journal) {
    if (int e = wad.remove_journal())
      return {recovery::discarded_incomplete, step::remove_journal, e};
    return {recovery::discarded_incomplete};
  }
  const commit_result back = roll_back(wad, *journal);
  if (!back.committed()) return {recovery::rolled_back, back.failed, back.error};
  if (int e = wad.remove_journal()) return {recovery::rolled_back, step::remove_journal, e};
  return {recovery::rolled_back};
}

}  // namespace wad_journal
