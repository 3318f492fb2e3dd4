// SPDX-License-Identifier: GPL-2.0-or-later
#include "wad.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "byte_order.h"
#include "failure.h"

namespace quillon {

namespace {

dir_entry parse_entry(const std::uint8_t* bytes) {
  dir_entry entry;
  entry.data_offset = load_le32(bytes);
  entry.data_size = static_cast<std::int32_t>(load_le32(bytes + 4));
  std::copy(bytes + 8, bytes + 16, entry.name.begin());
  return entry;
}

// A wanted name as the directory's scan tests it: one masked compare of an entry's 8 name bytes.
// The text of an entry's name ends at its first zero byte, so it equals a wanted name of n < 8
// characters when its first n bytes are those characters and byte n is zero, whatever follows;
// the mask covers those n + 1 bytes (all 8 for a name of 8). A name of more than 8 characters
// matches nothing.
class name_pattern {
 public:
  explicit name_pattern(const std::string& name) {
    if (name.size() > 8 || name.find('\0') != std::string::npos) {
      value_ = 1;  // under an empty mask: never equal
      return;
    }
    std::uint8_t value[8] = {};
    std::uint8_t mask[8] = {};
    std::copy(name.begin(), name.end(), value);
    std::fill(mask, mask + std::min<std::size_t>(name.size() + 1, 8), 0xFF);
    std::memcpy(&value_, value, 8);
    std::memcpy(&mask_, mask, 8);
  }
  bool matches(const std::uint8_t* name) const {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, name, 8);
    return (bytes & mask_) == value_;
  }

 private:
  std::uint64_t value_ = 0;
  std::uint64_t mask_ = 0;
};

// The directory read a block of entries at a time; an entry that the file does not hold whole
// ends it.
class directory_reader {
 public:
  directory_reader(wad_file& wad, std::uint32_t dir_offset) : wad_(wad), dir_offset_(dir_offset) {}

  // The entries from `index` on that the block read holds, at most `most`: their 16-byte records
  // one after another; none past the end of the file.
  std::span<const std::uint8_t> entries_from(std::int64_t index, std::int64_t most) {
    if (static_cast<std::uint64_t>(index - first_) >= static_cast<std::uint64_t>(count_)) {
      // No more than the directory holds, so that its end costs no read that finds nothing.
      const std::size_t wanted = static_cast<std::size_t>(
          std::min<std::int64_t>(most, static_cast<std::int64_t>(block_.size() / dir_entry_size)));
      first_ = index;
      count_ = most <= 0 ? 0
                         : static_cast<std::int64_t>(
                               wad_.read_at(offset_of(index),
                                            std::span(block_).first(wanted * dir_entry_size)) /
                               dir_entry_size);
    }
    const std::int64_t count = std::min(first_ + count_ - index, most);
    if (count <= 0) return {};
    return std::span<const std::uint8_t>(block_).subspan(
        dir_entry_size * static_cast<std::size_t>(index - first_),
        dir_entry_size * static_cast<std::size_t>(count));
  }

  std::uint64_t offset_of(std::int64_t index) const {
    return dir_offset_ + dir_entry_size * static_cast<std::uint64_t>(index);
  }

 private:
  wad_file& wad_;
  std::uint64_t dir_offset_;
  // 64 KB: the directory of a large WAD goes in few reads, that of a small one in one. Left
  // uninitialised: only what a read filled is looked at, and zeroing it would touch pages of
  // the stack that a small directory never needs.
  std::array<std::uint8_t, 4096 * dir_entry_size> block_;
  std::int64_t first_ = 0;
  std::int64_t count_ = 0;
};

}  // namespace

bool read_wad_header(wad_file& wad, wad_header& header) {
  std::uint8_t bytes[wad_header_size];
  if (wad.read_at(0, bytes) != sizeof bytes) return false;
  std::copy(bytes, bytes + 4, header.magic.begin());
  header.entry_count = static_cast<std::int32_t>(load_le32(bytes + 4));
  header.dir_offset = load_le32(bytes + 8);
  return true;
}

bool read_dir_entry(wad_file& wad, std::uint64_t at, dir_entry& entry) {
  std::uint8_t bytes[dir_entry_size];
  if (wad.read_at(at, bytes) != sizeof bytes) return false;
  entry = parse_entry(bytes);
  return true;
}

std::array<std::uint8_t, dir_entry_size> entry_bytes(const dir_entry& entry) {
  std::array<std::uint8_t, dir_entry_size> bytes{};
  store_le32(bytes.data(), entry.data_offset);
  store_le32(bytes.data() + 4, static_cast<std::uint32_t>(entry.data_size));
  std::copy(entry.name.begin(), entry.name.end(), bytes.begin() + 8);
  return bytes;
}

std::string name_text(const dir_entry& entry) {
  const auto end = std::find(entry.name.begin(), entry.name.end(), 0);
  return std::string(entry.name.begin(), end);
}

found_lump find_lump(wad_file& wad, const std::string& name) {
  wad_header header;
  if (!read_wad_header(wad, header)) {
    throw fatal_error(status_not_found, "Failed to locate start of entries\n");
  }
  // The index is wider than the directory can be, so a directory of more than 32,767 entries
  // is scanned to its end instead of wrapping.
  directory_reader directory(wad, header.dir_offset);
  const name_pattern start("HELP1");
  const name_pattern end("F_END");
  const name_pattern wanted(name);
  bool started = false;
  std::int64_t index = 0;
  for (;;) {
    const auto entries = directory.entries_from(index, header.entry_count - index);
    if (entries.empty()) break;
    for (std::size_t at = 0; at < entries.size(); at += dir_entry_size, ++index) {
      const std::uint8_t* entry = entries.data() + at;
      if (!started) {
        started = start.matches(entry + 8);
        if (!started) continue;
      }
      if (wanted.matches(entry + 8))
        return found_lump{directory.offset_of(index), parse_entry(entry)};
      if (end.matches(entry + 8)) {
        throw fatal_error(status_not_found, format_message("Failed to locate: %s\n", name.c_str()));
      }
    }
  }
  if (!started) throw fatal_error(status_not_found, "Failed to locate start of entries\n");
  throw fatal_error(status_not_found,
                    format_message("Failed to locate sprite: %s\n", name.c_str()));
}

bool space_is_shared(wad_file& wad, const found_lump& lump) {
  wad_header header;
  if (!read_wad_header(wad, header)) return false;
  // Sizes are taken as unsigned: a negative one then reaches far, and counts as shared.
  const std::uint64_t begin = lump.entry.data_offset;
  const std::uint64_t end = begin + static_cast<std::uint32_t>(lump.entry.data_size);
  directory_reader directory(wad, header.dir_offset);
  std::int64_t index = 0;
  for (;;) {
    const auto entries = directory.entries_from(index, header.entry_count - index);
    if (entries.empty()) return false;
    for (std::size_t at = 0; at < entries.size(); at += dir_entry_size, ++index) {
      const dir_entry entry = parse_entry(entries.data() + at);
      if (directory.offset_of(index) == lump.entry_offset || entry.data_size == 0) continue;
      const std::uint64_t other_begin = entry.data_offset;
      const std::uint64_t other_end = other_begin + static_cast<std::uint32_t>(entry.data_size);
      if (other_begin < end && begin < other_end) return true;
    }
  }
}

}  // namespace quillon
