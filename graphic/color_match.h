// SPDX-License-Identifier: GPL-2.0-or-later
// Palette matching for the store path. match_color gives the index of the palette colour
// nearest to a colour (squared distance, ties to the lowest index) through the cache rgbmap:
// one byte per cell of the RGB cube cut to 5 bits a channel. The first colour searched in a
// cell decides for the whole cell; index 0 is never remembered, since 0 marks an empty cell,
// so a cell whose searches give 0 is searched again for each of its colours. A colour that is
// exactly one of the palette's gets that colour's first index without looking at or filling
// the cache, so that a picture extracted and stored back unedited keeps every colour.
#pragma once

#include <cstdint>
#include <memory>

#include "palette.h"

namespace quillon {

class color_matcher {
 public:
  // Throws fatal_error (status 2) "Failed to allocate space for rgbmap\n".
  explicit color_matcher(const palette& colors);
  ~color_matcher();
  color_matcher(const color_matcher&) = delete;
  color_matcher& operator=(const color_matcher&) = delete;

  std::uint8_t match_color(rgb color);

  // The index nearest to `color` without the cache (rgbmap).
  std::uint8_t nearest_index(rgb color) const;

 private:
  // The palette's search tables and the caches, rgbmap among them (color_match.cpp).
  class tables;
  std::unique_ptr<tables> tables_;
};

}  // namespace quillon
