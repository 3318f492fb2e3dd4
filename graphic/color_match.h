// SPDX-License-Identifier: GPL-2.0-or-later
// Palette matching for the store path. match_color gives the index of the palette colour
// nearest to a colour (squared distance, ties to the lowest index) through the cache rgbmap:
// one byte per cell of the RGB cube cut to 5 bits a channel. The first colour searched in a
// cell decides for the whole cell; index 0 is never remembered, since 0 marks an empty cell,
// so a cell whose searches give 0 is searched again for each of its colours. A colour that is
// exactly one of the palette's gets that colour's first index without looking at or filling
// the cache, so that a picture extracted and stored back unedited keeps every colour.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "palette.h"

namespace quillon {

class color_matcher {
 public:
  // Throws fatal_error (status 2) "Failed to allocate space for rgbmap\n".
  explicit color_matcher(const palette& colors);

  std::uint8_t match_color(rgb color);

  // The index nearest to `color` without the cache (rgbmap).
  std::uint8_t nearest_index(rgb color) const;

  // The first index of `color` when it is exactly a palette colour, else -1.
  int exact_index(rgb color) const {
    const std::uint32_t key = key_of(color);
    for (std::size_t slot = slot_of(key);; slot = (slot + 1) % exact_slots) {
      if (exact_keys_[slot] == key) return exact_indices_[slot];
      if (exact_keys_[slot] == 0) return -1;
    }
  }

  static std::size_t cell_of(rgb color) {
    return static_cast<std::size_t>(color.red >> 3) << 10 |
           static_cast<std::size_t>(color.green >> 3) << 5 |
           static_cast<std::size_t>(color.blue >> 3);
  }

 private:
  static constexpr std::size_t lane_count = 8;
  static constexpr std::size_t lane_groups = 256 / lane_count;
  typedef float lanes __attribute__((vector_size(lane_count * sizeof(float))));
  typedef std::int32_t lane_codes __attribute__((vector_size(lane_count * sizeof(float))));

  // The search is cut to the entries that can be nearest to some colour of a box, a cube of
  // 32 values a side (512 boxes). The entry whose farthest point of the box is nearest bounds
  // the distance of the nearest entry from any colour of the box; an entry whose nearest point
  // of the box lies beyond that bound can be nearest to none of them, nor tie with it.
  // A box's candidates are gathered when a colour of the box is first searched.
  static constexpr std::size_t box_count = 512;
  static std::size_t box_of(rgb color) {
    return static_cast<std::size_t>(color.red >> 5) << 6 |
           static_cast<std::size_t>(color.green >> 5) << 3 |
           static_cast<std::size_t>(color.blue >> 5);
  }
  void gather_candidates(std::size_t box) const;
  // nearest_index built twice: for AVX2, and for any x86-64 processor.
  std::uint8_t nearest_index_avx2(rgb color) const;
  std::uint8_t nearest_index_any(rgb color) const;
  std::uint8_t nearest_index_body(rgb color) const;

  // The candidates of a box in groups of lanes that the distance loop computes at once: each
  // channel times 16, so that the distance comes out times 256 with room for the palette index
  // below it; a group that is not full repeats the box's first candidate.
  struct candidate_group {
    lanes red;
    lanes green;
    lanes blue;
    lane_codes index;
  };

  // The palette's colours, each with its first index, in a table of open addressing: a key is
  // the colour's 24 bits with bit 24 set, so that 0 marks an empty slot. 256 colours fill at
  // most half of it.
  static constexpr std::size_t exact_slots = 512;
  static std::uint32_t key_of(rgb color) {
    return 1u << 24 | static_cast<std::uint32_t>(color.red) << 16 |
           static_cast<std::uint32_t>(color.green) << 8 | color.blue;
  }
  static std::size_t slot_of(std::uint32_t key) { return (key * 2654435761u) >> 23; }
  std::array<std::uint32_t, exact_slots> exact_keys_{};
  std::array<std::uint8_t, exact_slots> exact_indices_{};

  palette colors_;
  bool avx2_;
  // The palette in palette order, one array per channel, for gathering candidates.
  std::array<lanes, lane_groups> red_{};
  std::array<lanes, lane_groups> green_{};
  std::array<lanes, lane_groups> blue_{};
  // Room for every box holding the whole palette, taken at once so that gathering never
  // allocates; box_groups_ 0 marks a box not gathered yet.
  mutable std::vector<candidate_group> candidates_;
  mutable std::array<std::uint16_t, box_count> box_first_{};
  mutable std::array<std::uint8_t, box_count> box_groups_{};
  std::vector<std::uint8_t> rgbmap_;
};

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
