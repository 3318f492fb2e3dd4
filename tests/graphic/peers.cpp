// SPDX-License-Identifier: GPL-2.0-or-later
#include "peers.h"

#include "wad_edit.h"

namespace qtest {

wadtools::Bytes lump_named(const wadtools::Bytes& wad, const std::string& name) {
  const std::size_t at = entry_at(wad, name);
  const std::uint32_t offset = wadtools::GetLe32(wad, at);
  return wadtools::Bytes(wad.begin() + offset,
                         wad.begin() + offset + wadtools::GetLe32(wad, at + 4));
}

quillon::palette working_palette_of(const wadtools::Bytes& wad) {
  const wadtools::Bytes playpal = lump_named(wad, "PLAYPAL");
  const wadtools::Bytes colormap = lump_named(wad, "COLORMAP");
  quillon::palette colors;
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t* entry = &playpal[3 * colormap[static_cast<std::size_t>(i)]];
    colors[static_cast<std::size_t>(i)] = {entry[0], entry[1], entry[2]};
  }
  return colors;
}

std::filesystem::path fast_temp() {
  return std::filesystem::is_directory("/dev/shm") ? "/dev/shm"
                                                   : std::filesystem::temp_directory_path();
}

}  // namespace qtest
