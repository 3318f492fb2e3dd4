// SPDX-License-Identifier: GPL-2.0-or-later
#include "peers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

#include "memory_source.h"
#include "wad_edit.h"

namespace qtest {

// Copies lumps out of a WAD's bytes by the offset and size in their directory entries, builds a
// 256-colour palette from two such lumps, and decodes a picture lump with a palette of that kind.
// The fourth function only picks a directory for scratch files.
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
    // The map's value is itself a palette index, three bytes an entry: if colormap[10] is 20,
    // colour 10 comes from playpal bytes 60 to 62.
    const std::uint8_t* entry = &playpal[3 * colormap[static_cast<std::size_t>(i)]];
    colors[static_cast<std::size_t>(i)] = {entry[0], entry[1], entry[2]};
  }
  return colors;
}

quillon::bytes decoded_picture(const wadtools::Bytes& lump, const quillon::palette& colors) {
  const int width = static_cast<std::int16_t>(wadtools::GetLe16(lump, 0));
  const int height = static_cast<std::int16_t>(wadtools::GetLe16(lump, 2));
  quillon::bytes graphbuf = quillon::make_graphbuf(width, height);
  // Skips the 8-byte header and one 4-byte offset a column, 16 bytes for a width of 2; the columns
  // are then read in sequence, not through their offsets.
  memory_source source(
      std::span<const std::uint8_t>(lump).subspan(8 + 4 * static_cast<std::size_t>(width)));
  EXPECT_EQ(quillon::decode_columns(source, width, height, colors, graphbuf),
            quillon::decode_result::complete);
  return graphbuf;
}

std::filesystem::path fast_temp() {
  return std::filesystem::is_directory("/dev/shm") ? "/dev/shm"
                                                   : std::filesystem::temp_directory_path();
}

}  // namespace qtest
