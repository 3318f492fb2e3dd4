// SPDX-License-Identifier: GPL-2.0-or-later
#include "wad.h"

#include <algorithm>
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

// The directory read a block of entries at a time; an entry that the file does not hold whole
// ends it.
class directory_reader {
 public:
  directory_reader(wad_file& wad, std::uint32_t dir_offset) : wad_(wad), dir_offset_(dir_offset) {}

  bool entry(std::int64_t index, dir_entry& out) {
    if (index < first_ || index >= first_ + count_) {
      first_ = index;
      const std::uint64_t at = dir_offset_ + dir_entry_size * static_cast<std::uint64_t>(index);
      count_ = static_cast<std::int64_t>(wad_.read_at(at, block_) / dir_entry_size);
      if (count_ == 0) return false;
    }
    out = parse_entry(block_.data() + dir_entry_size * static_cast<std::size_t>(index - first_));
    return true;
  }

  std::uint64_t offset_of(std::int64_t index) const {
    return dir_offset_ + dir_entry_size * static_cast<std::uint64_t>(index);
  }

 private:
  wad_file& wad_;
  std::uint64_t dir_offset_;
  std::array<std::uint8_t, 512 * dir_entry_size> block_{};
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
  std::int64_t index = 0;
  dir_entry entry;
  bool found_start = false;
  while (index < header.entry_count && directory.entry(index, entry)) {
    if (name_text(entry) == "HELP1") {
      found_start = true;
      break;
    }
    ++index;
  }
  if (!found_start) throw fatal_error(status_not_found, "Failed to locate start of entries\n");

  while (index < header.entry_count && directory.entry(index, entry)) {
    const std::string text = name_text(entry);
    if (text == name) return found_lump{directory.offset_of(index), entry};
    if (text == "F_END") {
      throw fatal_error(status_not_found, format_message("Failed to locate: %s\n", name.c_str()));
    }
    ++index;
  }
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
  dir_entry entry;
  for (std::int64_t index = 0; index < header.entry_count && directory.entry(index, entry);
       ++index) {
    if (directory.offset_of(index) == lump.entry_offset || entry.data_size == 0) continue;
    const std::uint64_t other_begin = entry.data_offset;
    const std::uint64_t other_end = other_begin + static_cast<std::uint32_t>(entry.data_size);
    if (other_begin < end && begin < other_end) return true;
  }
  return false;
}

}  // namespace quillon
