// SPDX-License-Identifier: GPL-2.0-or-later
// What the store takes from the file given with -s, whichever format it came in.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quillon {

// The image of the file given with -s, PPM or PNG, as the store takes it: each pixel
// transparent or matched to a palette index.
struct matched_image {
  int width = 0;
  int height = 0;
  // The insertion point the file carries (a PPM's header comment, a PNG's grAb chunk).
  std::optional<std::pair<std::int16_t, std::int16_t>> file_point;
  std::vector<std::uint8_t> map;    // palette index of each opaque pixel, raster order; unset
                                    // where invis is 1
  std::vector<std::uint8_t> invis;  // 1 for each transparent pixel
};

}  // namespace quillon
