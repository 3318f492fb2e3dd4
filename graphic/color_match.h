// Palette matching for the store path. match_color gives the index of the palette colour
// nearest to a colour (squared distance, ties to the lowest index) through the cache rgbmap:
// one byte per cell of the RGB cube cut to 5 bits a channel. The first colour searched in a
// cell decides for the whole cell; index 0 is never remembered, since 0 marks an empty cell,
// so a cell whose searches give 0 is searched again for each of its colours.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "palette.h"

namespace quillon {

class color_matcher {
 public:
  // Throws fatal_error (status 2) "Failed to allocate space for rgbmap\n".
  explicit color_matcher(const palette& colors);

  std::uint8_t match_color(rgb color);

  // The index nearest to `color` without the cache.
  std::uint8_t nearest_index(rgb color) const;

  static std::size_t cell_of(rgb color) {
    return static_cast<std::size_t>(color.red >> 3) << 10 |
           static_cast<std::size_t>(color.green >> 3) << 5 |
           static_cast<std::size_t>(color.blue >> 3);
  }

 private:
  // The palette split into one array per channel, in groups of lanes that the distance loop
  // computes at once.
  static constexpr std::size_t lane_count = 8;
  static constexpr std::size_t lane_groups = 256 / lane_count;
  typedef float lanes __attribute__((vector_size(lane_count * sizeof(float))));
  typedef std::int32_t lane_indices __attribute__((vector_size(lane_count * sizeof(float))));
  std::array<lanes, lane_groups> red_{};
  std::array<lanes, lane_groups> green_{};
  std::array<lanes, lane_groups> blue_{};
  std::vector<std::uint8_t> rgbmap_;
};

}  // namespace quillon
