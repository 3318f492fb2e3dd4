// SPDX-License-Identifier: GPL-2.0-or-later
#include "journal_format.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "checksum.h"

namespace wad_journal {
namespace {

// Turns a journal into its file bytes and back. Encoding appends the fields to one vector and
// closes it with a checksum of all that precedes it. Decoding compares that checksum first, then
// takes the fields in the same order through a reader and checks how the ranges lie. Both
// directions depend on the same field order and size constants, so a change of layout has to be
// made in both, with a new version number.
constexpr char kMagic[8] = {'W', 'A', 'D', 'J', 'O', 'U', 'R', 'N'};
constexpr std::uint32_t kVersion = 1;
// magic, version, old_length, range_count; each range's offset and length; the checksum.
constexpr std::size_t kHeaderSize = 8 + 4 + 8 + 4;
constexpr std::size_t kRangeHeaderSize = 8 + 4;
constexpr std::size_t kChecksumSize = 4;

// Lowest byte first: 0x0102 in 4 bytes becomes 02 01 00 00. Higher bits are dropped silently, so a
// range's size must fit 32 bits; commit() keeps it so with kMaxRange.
void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads little-endian fields front to back; any read past the end marks the reader failed.
class reader {
 public:
  explicit reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // A failed take gives 0, which is also a valid field value, so failed() has to be asked before
  // the value is relied on.
  std::uint64_t take(int size) {
    if (!fits(static_cast<std::size_t>(size))) return 0;
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) value |= std::uint64_t{bytes_[at_ + i]} << (8 * i);
    at_ += static_cast<std::size_t>(size);
    return value;
  }
  std::span<const std::uint8_t> take_bytes(std::uint64_t size) {
    if (size > bytes_.size() || !fits(static_cast<std::size_t>(size))) return {};
    std::span<const std::uint8_t> out = bytes_.subspan(at_, static_cast<std::size_t>(size));
    at_ += static_cast<std::size_t>(size);
    return out;
  }
  bool failed() const { return failed_; }
  std::size_t position() const { return at_; }
  std::size_t left() const { return bytes_.size() - at_; }

 private:
  bool fits(std::size_t size) {
    // at_ never passes the end, so this subtraction cannot wrap, while at_ + size could. The flag
    // is never cleared, so one failed() check covers a series of takes.
    if (failed_ || size > bytes_.size() - at_) failed_ = true;
    return !failed_;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace

std::vector<std::uint8_t> encode_journal(const journal_contents& journal) {
  // The exact final size, so the vector is allocated once: one range of 5 bytes gives 24 + 4 + 12
  // + 5 = 45.
  std::size_t size = kHeaderSize + kChecksumSize;
  for (const old_range& range : journal.ranges) size += kRangeHeaderSize + range.bytes.size();
  std::vector<std::uint8_t> out;
  out.reserve(size);
  for (char c : kMagic) out.push_back(static_cast<std::uint8_t>(c));
  put_le(out, kVersion, 4);
  put_le(out, journal.old_length, 8);
  put_le(out, journal.ranges.size(), 4);
  for (const old_range& range : journal.ranges) {
    put_le(out, range.offset, 8);
    put_le(out, range.bytes.size(), 4);
    out.insert(out.end(), range.bytes.begin(), range.bytes.end());
  }
  // The argument is computed before put_le appends anything, so the checksum does not cover
  // itself.
  put_le(out, checksum(out), 4);
  return out;
}

std::optional<journal_contents> decode_journal(std::span<const std::uint8_t> bytes) {
  // At least 28 bytes: this keeps first(), last() and the memcmp of the magic inside the buffer,
  // and refuses an empty file.
  if (bytes.size() < kHeaderSize + kChecksumSize) return std::nullopt;
  const std::span<const std::uint8_t> covered = bytes.first(bytes.size() - kChecksumSize);
  reader stored(bytes.last(kChecksumSize));
  if (stored.take(4) != checksum(covered)) return std::nullopt;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;

  reader in(covered.subspan(sizeof kMagic));
  if (in.take(4) != kVersion) return std::nullopt;
  journal_contents journal;
  journal.old_length = in.take(8);
  const std::uint64_t count = in.take(4);
  // Each range needs its header and a byte: a count that cannot fit is refused before any
  // memory is taken for it.
  if (in.failed() || count > in.left() / (kRangeHeaderSize + 1)) return std::nullopt;
  // With 100 bytes left, at most 100 / 13 = 7 ranges get this far.
  journal.ranges.reserve(static_cast<std::size_t>(count));
  std::uint64_t end_of_previous = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t offset = in.take(8);
    const std::uint64_t length = in.take(4);
    const std::span<const std::uint8_t> old = in.take_bytes(length);
    // offset is held against old_length before the subtraction, which therefore cannot wrap. With
    // old_length 100, offset 90 passes with length 10 but not 11. A range may start exactly where
    // the previous one ended.
    if (in.failed() || length == 0 || offset < end_of_previous || offset > journal.old_length ||
        length > journal.old_length - offset)
      return std::nullopt;
    end_of_previous = offset + length;
    // Copies the bytes, since `old` only views the caller's buffer.
    journal.ranges.push_back({offset, {old.begin(), old.end()}});
  }
  if (in.left() != 0) return std::nullopt;
  return journal;
}

}  // namespace wad_journal
