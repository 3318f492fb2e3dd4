#include "color_match.h"

#include <algorithm>

#include "failure.h"

namespace quillon {

color_matcher::color_matcher(const palette& colors)
    : rgbmap_(allocate_buffer<std::uint8_t>(32768, 0, "Failed to allocate space for rgbmap\n",
                                            status_input)) {
  for (std::size_t i = 0; i < colors.size(); ++i) {
    red_[i] = colors[i].red;
    green_[i] = colors[i].green;
    blue_[i] = colors[i].blue;
  }
}

std::uint8_t color_matcher::nearest_index(rgb color) const {
  // All 256 distances first, then the lowest index holding the smallest one: the same answer
  // as a search that keeps only strictly smaller distances and stops at an exact match.
  std::array<std::int32_t, 256> distance;
  const std::int32_t r = color.red;
  const std::int32_t g = color.green;
  const std::int32_t b = color.blue;
  for (std::size_t i = 0; i < distance.size(); ++i) {
    const std::int32_t dr = r - red_[i];
    const std::int32_t dg = g - green_[i];
    const std::int32_t db = b - blue_[i];
    distance[i] = db * db + dr * dr + dg * dg;
  }
  std::int32_t best = distance[0];
  for (const std::int32_t d : distance) best = std::min(best, d);
  std::size_t index = 0;
  while (distance[index] != best) ++index;
  return static_cast<std::uint8_t>(index);
}

std::uint8_t color_matcher::match_color(rgb color) {
  std::uint8_t& cell = rgbmap_[cell_of(color)];
  if (cell != 0) return cell;
  cell = nearest_index(color);
  return cell;
}

}  // namespace quillon
