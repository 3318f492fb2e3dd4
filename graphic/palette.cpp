// SPDX-License-Identifier: GPL-2.0-or-later
#include "palette.h"

#include <algorithm>

#include "failure.h"
#include "wad.h"

namespace quillon {

namespace {

// All 8 name bytes are compared, so "PLAYPAL" must be followed by a zero byte.
bool has_name(const dir_entry& entry, const char* name) {
  // Eight bytes are read from name whatever its length, so a literal passed here needs at least
  // seven characters plus its zero.
  return std::equal(entry.name.begin(), entry.name.end(),
                    reinterpret_cast<const std::uint8_t*>(name));
}

}  // namespace

palette load_palette(wad_file& wad) {
  const fatal_error no_palette(status_usage, "Color Palette not found\n");
  const fatal_error no_map(status_usage, "Color Map not found\n");

  wad_header header;
  dir_entry first;
  if (!read_wad_header(wad, header) || !read_dir_entry(wad, header.dir_offset, first) ||
      !has_name(first, "PLAYPAL")) {
    throw no_palette;
  }
  std::uint8_t raw[768];
  // A short read counts as a missing palette, so raw is used only when all 768 bytes arrived.
  if (wad.read_at(first.data_offset, raw) != sizeof raw) throw no_palette;

  dir_entry second;
  // The offset is widened to 64 bits before the entry size is added, so the sum cannot wrap.
  if (!read_dir_entry(wad, std::uint64_t{header.dir_offset} + dir_entry_size, second) ||
      !has_name(second, "COLORMAP")) {
    throw no_map;
  }
  std::uint8_t light_map[256];
  if (wad.read_at(second.data_offset, light_map) != sizeof light_map) throw no_map;

  return make_palette(raw, light_map);
}

palette make_palette(const std::uint8_t (&raw)[768], const std::uint8_t (&light_map)[256]) {
  palette result;
  for (std::size_t i = 0; i < result.size(); ++i) {
    // The largest index, 255, gives offset 765, so its blue byte is raw[767], the last one.
    const std::uint8_t* entry = raw + 3 * light_map[i];
    result[i] = rgb{entry[0], entry[1], entry[2]};
  }
  return result;
}

}  // namespace quillon
