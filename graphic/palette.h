// SPDX-License-Identifier: GPL-2.0-or-later
// The working palette: 256 RGB triples, entry i being the PLAYPAL colour that COLORMAP's first
// map gives for index i. load_palette checks that directory entry 0 is PLAYPAL and entry 1 is
// COLORMAP and reads their first 768 and 256 bytes; a WAD too short to hold any of these reads
// is refused like one whose entries carry other names ("Color Palette not found\n",
// "Color Map not found\n", status 1).
#pragma once

#include <array>
#include <cstdint>

#include "wad_file.h"

namespace quillon {

struct rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const rgb&, const rgb&) = default;
};

using palette = std::array<rgb, 256>;

// The colour of pixels that no post covers, and of pixels a stored picture leaves out.
constexpr rgb transparent_color{0, 255, 255};

palette load_palette(wad_file& wad);

// The working palette from PLAYPAL's first 768 bytes and COLORMAP's first 256.
palette make_palette(const std::uint8_t (&raw)[768], const std::uint8_t (&light_map)[256]);

}  // namespace quillon
