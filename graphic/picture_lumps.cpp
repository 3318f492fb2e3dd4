// SPDX-License-Identifier: GPL-2.0-or-later
#include "picture_lumps.h"

#include <array>
#include <set>
#include <string_view>

#include "failure.h"

namespace quillon {

namespace {

std::uint32_t le32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool is_map_lump(const std::string& name) {
  static const std::set<std::string, std::less<>> names{
      "THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",    "SSECTORS", "NODES",  "SECTORS",
      "REJECT", "BLOCKMAP", "BEHAVIOR", "SCRIPTS",  "TEXTMAP", "ZNODES",   "ENDMAP", "DIALOGUE"};
  return names.contains(name);
}

}  // namespace

std::optional<picture_header> picture_in(std::span<const std::uint8_t> lump) {
  if (lump.size() < picture_header_size) return std::nullopt;
  std::uint8_t raw[picture_header_size];
  std::copy(lump.begin(), lump.begin() + picture_header_size, raw);
  const picture_header header = parse_picture_header(raw);
  if (header.width < 1 || header.height < 1 || header.width > largest_picture_side ||
      header.height > largest_picture_side) {
    return std::nullopt;
  }
  const std::size_t table_end = picture_header_size + 4 * static_cast<std::size_t>(header.width);
  if (table_end > lump.size()) return std::nullopt;
  for (int column = 0; column < header.width; ++column) {
    std::size_t at = le32(lump.data() + picture_header_size + 4 * static_cast<std::size_t>(column));
    if (at < table_end) return std::nullopt;
    for (;;) {
      if (at >= lump.size()) return std::nullopt;
      if (lump[at] == end_of_column) break;
      if (at + 1 >= lump.size()) return std::nullopt;
      at += 4 + std::size_t{lump[at + 1]};  // top row, count, copy, pixels, copy
    }
  }
  return header;
}

std::vector<bool> never_pictures(const wad_directory& directory) {
  std::vector<bool> never(directory.entries.size());
  bool in_flats = false;
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    const std::string name = upper_name(directory.entries[i]);
    if (name == "F_START" || name == "FF_START") in_flats = true;
    never[i] = in_flats || is_map_lump(name) || directory.entries[i].data_size <= 0;
    if (name == "F_END" || name == "FF_END") in_flats = false;
  }
  return never;
}

std::optional<picture_header> picture_at(wad_file& wad, const wad_directory& directory,
                                         const std::vector<bool>& never, std::size_t index) {
  if (never[index]) return std::nullopt;
  const dir_entry& entry = directory.entries[index];
  // Most lumps that are not pictures fail on their first 8 bytes; only those that pass are read
  // whole.
  std::uint8_t raw[picture_header_size];
  if (static_cast<std::size_t>(entry.data_size) < picture_header_size ||
      wad.read_at(entry.data_offset, raw) != sizeof raw) {
    return std::nullopt;
  }
  const picture_header header = parse_picture_header(raw);
  if (header.width < 1 || header.height < 1 || header.width > largest_picture_side ||
      header.height > largest_picture_side ||
      picture_header_size + 4 * static_cast<std::size_t>(header.width) >
          static_cast<std::size_t>(entry.data_size)) {
    return std::nullopt;
  }
  bytes lump(static_cast<std::size_t>(entry.data_size));
  if (wad.read_at(entry.data_offset, lump) != lump.size()) return std::nullopt;
  return picture_in(lump);
}

named_picture find_picture(wad_file& wad, const wad_directory& directory, const std::string& name,
                           const std::string& label) {
  const std::optional<std::size_t> index = directory.find(name);
  if (!index) {
    throw fatal_error(status_not_found, format_message("Failed to locate: %s\n", name.c_str()));
  }
  const std::vector<bool> never = never_pictures(directory);
  if (const std::optional<picture_header> header = picture_at(wad, directory, never, *index)) {
    return {directory.lump(*index), *header};
  }
  const dir_entry& entry = directory.entries[*index];
  const std::string why = entry.data_size <= 0 ? "a marker, with no data"
                          : is_map_lump(name)  ? "a map lump"
                          : never[*index]
                              ? "a flat"
                              : format_message("%ld bytes that do not decode as a picture",
                                               static_cast<long>(entry.data_size));
  throw fatal_error(status_wad, format_message("Lump %s of %s is not a picture: %s\n", name.c_str(),
                                               label.c_str(), why.c_str()));
}

}  // namespace quillon
