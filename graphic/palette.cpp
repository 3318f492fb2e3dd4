#include "palette.h"

#include <algorithm>

#include "failure.h"
#include "wad.h"

namespace quillon {

namespace {

// All 8 name bytes are compared, so "PLAYPAL" must be followed by a zero byte.
bool has_name(const dir_entry& entry, const char* name) {
  return std::equal(entry.name.begin(), entry.name.end(),
                    reinterpret_cast<const std::uint8_t*>(name));
}

bool read_bytes_at(std::FILE* wad, std::uint32_t offset, std::uint8_t* bytes, std::size_t count) {
  return seek_to(wad, offset) && std::fread(bytes, 1, count, wad) == count;
}

}  // namespace

palette load_palette(std::FILE* wad) {
  const fatal_error no_palette(status_usage, "Color Palette not found\n");
  const fatal_error no_map(status_usage, "Color Map not found\n");

  wad_header header;
  dir_entry first;
  if (!seek_to(wad, 0) || !read_wad_header(wad, header) || !seek_to(wad, header.dir_offset) ||
      !read_dir_entry(wad, first) || !has_name(first, "PLAYPAL")) {
    throw no_palette;
  }
  std::uint8_t raw[768];
  if (!read_bytes_at(wad, first.data_offset, raw, sizeof raw)) throw no_palette;

  dir_entry second;
  if (!seek_to(wad, header.dir_offset) || !read_dir_entry(wad, first) ||
      !read_dir_entry(wad, second) || !has_name(second, "COLORMAP")) {
    throw no_map;
  }
  std::uint8_t light_map[256];
  if (!read_bytes_at(wad, second.data_offset, light_map, sizeof light_map)) throw no_map;

  palette result;
  for (std::size_t i = 0; i < result.size(); ++i) {
    const std::uint8_t* entry = raw + 3 * light_map[i];
    result[i] = rgb{entry[0], entry[1], entry[2]};
  }
  return result;
}

}  // namespace quillon
