// SPDX-License-Identifier: GPL-2.0-or-later
#include "picture_lumps.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "byte_order.h"
#include "failure.h"

namespace quillon {

namespace {

// The key must be made from an upper-case name to match. The table is built on the first call, and
// its size has to grow with the list, as the loop filling it checks no bounds.
bool is_map_lump(std::uint64_t key) {
  static const std::array<std::uint64_t, 16> keys = [] {
    std::array<std::uint64_t, 16> names{};
    std::size_t i = 0;
    for (const char* name :
         {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS", "NODES", "SECTORS",
          "REJECT", "BLOCKMAP", "BEHAVIOR", "SCRIPTS", "TEXTMAP", "ZNODES", "ENDMAP", "DIALOGUE"}) {
      names[i++] = name_key(name);
    }
    return names;
  }();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

// Accepts a lump only if every column, followed from its minioffset entry, reaches its end byte
// inside the lump. Whether the posts stay within the picture's height is not tested.
std::optional<picture_header> picture_in(std::span<const std::uint8_t> lump) {
  if (lump.size() < picture_header_size) return std::nullopt;
  std::uint8_t raw[picture_header_size];
  std::copy(lump.begin(), lump.begin() + picture_header_size, raw);
  const picture_header header = parse_picture_header(raw);
  if (header.width < 1 || header.height < 1 || header.width > largest_picture_side ||
      header.height > largest_picture_side) {
    return std::nullopt;
  }
  // The width is at most 4096 here, so the table ends at byte 16392 at the latest.
  const std::size_t table_end = picture_header_size + 4 * static_cast<std::size_t>(header.width);
  if (table_end > lump.size()) return std::nullopt;
  for (int column = 0; column < header.width; ++column) {
    std::size_t at =
        load_le32(lump.data() + picture_header_size + 4 * static_cast<std::size_t>(column));
    // A column may not start inside the header or the table.
    if (at < table_end) return std::nullopt;
    for (;;) {
      if (at >= lump.size()) return std::nullopt;
      if (lump[at] == end_of_column) break;
      if (at + 1 >= lump.size()) return std::nullopt;
      // A post of 3 pixels at byte 20 leads to byte 27. Each step advances by at least 4, so the
      // loop ends, and a step past the lump's end is caught at the top of the next round.
      at += 4 + std::size_t{lump[at + 1]};  // top row, count, copy, pixels, copy
    }
  }
  return header;
}

// Gives one flag per directory entry, in the same order, so the result fits only the directory it
// was made from.
std::vector<bool> never_pictures(const wad_directory& directory) {
  std::vector<bool> never(directory.entries.size());
  static const std::uint64_t f_start = name_key("F_START"), ff_start = name_key("FF_START"),
                             f_end = name_key("F_END"), ff_end = name_key("FF_END");
  bool in_flats = false;
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    const std::uint64_t name = upper_key(directory.entries[i]);
    if (name == f_start || name == ff_start) in_flats = true;
    // The start marker is handled before this line and the end marker after it, so both are
    // flagged with the flats between them. With F_START at 10 and F_END at 14, entries 10 to 14
    // are all set; without an end marker, everything after the start is.
    never[i] = in_flats || is_map_lump(name) || directory.entries[i].data_size <= 0;
    if (name == f_end || name == ff_end) in_flats = false;
  }
  return never;
}

std::optional<picture_header> picture_at(wad_file& wad, const wad_directory& directory,
                                         const std::vector<bool>& never, std::size_t index) {
  // This also drops sizes of zero or less, which makes the casts of data_size to an unsigned type
  // below valid.
  if (never[index]) return std::nullopt;
  const dir_entry& entry = directory.entries[index];
  // Most lumps that are not pictures fail on their first 8 bytes; only those that pass are read
  // whole.
  std::uint8_t raw[picture_header_size];
  if (static_cast<std::size_t>(entry.data_size) < picture_header_size ||
      wad.read_at(entry.data_offset, raw) != sizeof raw) {
    return std::nullopt;
  }
  // These tests repeat those of picture_in so that a lump with an impossible header costs neither
  // the allocation nor the full read.
  const picture_header header = parse_picture_header(raw);
  if (header.width < 1 || header.height < 1 || header.width > largest_picture_side ||
      header.height > largest_picture_side ||
      picture_header_size + 4 * static_cast<std::size_t>(header.width) >
          static_cast<std::size_t>(entry.data_size)) {
    return std::nullopt;
  }
  bytes lump(static_cast<std::size_t>(entry.data_size));
  // A lump that the file cuts short is treated as no picture, not as an error.
  if (wad.read_at(entry.data_offset, lump) != lump.size()) return std::nullopt;
  return picture_in(lump);
}

// The flags are computed from the whole directory on each call; for several lookups, compute them
// once and use the overload that takes them.
named_picture find_picture(wad_file& wad, const wad_directory& directory, const std::string& name,
                           const std::string& label) {
  return find_picture(wad, directory, never_pictures(directory), name, label);
}

named_picture find_picture(wad_file& wad, const wad_directory& directory,
                           const std::vector<bool>& never, const std::string& name,
                           const std::string& label) {
  const std::optional<std::size_t> index = directory.find(name);
  if (!index) {
    throw fatal_error(status_not_found, format_message("Failed to locate: %s\n", name.c_str()));
  }
  if (const std::optional<picture_header> header = picture_at(wad, directory, never, *index)) {
    return {directory.lump(*index), *header};
  }
  // The name exists but its lump was refused, so the error says why instead of reporting it as not
  // found.
  throw not_a_picture(directory, never, *index, name, label);
}

fatal_error not_a_picture(const wad_directory& directory, const std::vector<bool>& never,
                          std::size_t index, const std::string& name, const std::string& label) {
  const dir_entry& entry = directory.entries[index];
  // The order matters: never is set for empty entries, map lumps and flats alike, so "a flat" is
  // right only once the first two are ruled out. An empty entry between the flat markers is thus
  // called a marker. An entry that is not flagged must have failed the decoding checks.
  const std::string why = entry.data_size <= 0          ? "a marker, with no data"
                          : is_map_lump(name_key(name)) ? "a map lump"
                          : never[index]
                              ? "a flat"
                              : format_message("%ld bytes that do not decode as a picture",
                                               static_cast<long>(entry.data_size));
  return fatal_error(status_wad, format_message("Lump %s of %s is not a picture: %s\n",
                                                name.c_str(), label.c_str(), why.c_str()));
}

}  // namespace quillon
