#include "color_match.h"

#include <algorithm>

#include "failure.h"

namespace quillon {

color_matcher::color_matcher(const palette& colors)
    : rgbmap_(allocate_buffer<std::uint8_t>(32768, 0, "Failed to allocate space for rgbmap\n",
                                            status_input)) {
  for (std::size_t i = 0; i < colors.size(); ++i) {
    red_[i / lane_count][i % lane_count] = colors[i].red;
    green_[i / lane_count][i % lane_count] = colors[i].green;
    blue_[i / lane_count][i % lane_count] = colors[i].blue;
  }
}

// Built for AVX2 as well where the compiler can, picked at load time by the processor.
__attribute__((target_clones("avx2", "default"))) std::uint8_t color_matcher::nearest_index(
    rgb color) const {
  // Each lane keeps the smallest distance it has seen and the first index that gave it; the
  // lanes are then merged by distance, then index. That is the answer of a search that keeps
  // only strictly smaller distances: ties go to the lowest index. Single precision holds every
  // distance (at most 195075) exactly.
  const lanes r = lanes{} + static_cast<float>(color.red);
  const lanes g = lanes{} + static_cast<float>(color.green);
  const lanes b = lanes{} + static_cast<float>(color.blue);
  lanes smallest = lanes{} + 1e9f;
  lane_indices first{};
  lane_indices index{};
  for (std::size_t k = 0; k < lane_count; ++k) index[k] = static_cast<std::int32_t>(k);
  for (std::size_t i = 0; i < lane_groups; ++i) {
    const lanes dr = r - red_[i];
    const lanes dg = g - green_[i];
    const lanes db = b - blue_[i];
    const lanes distance = db * db + dr * dr + dg * dg;
    const lane_indices nearer = distance < smallest;
    smallest = nearer ? distance : smallest;
    first = nearer ? index : first;
    index += static_cast<std::int32_t>(lane_count);
  }
  float best = smallest[0];
  std::int32_t found = first[0];
  for (std::size_t k = 1; k < lane_count; ++k) {
    if (smallest[k] < best || (smallest[k] == best && first[k] < found)) {
      best = smallest[k];
      found = first[k];
    }
  }
  return static_cast<std::uint8_t>(found);
}

std::uint8_t color_matcher::match_color(rgb color) {
  std::uint8_t& cell = rgbmap_[cell_of(color)];
  if (cell != 0) return cell;
  cell = nearest_index(color);
  return cell;
}

}  // namespace quillon
