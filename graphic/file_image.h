// SPDX-License-Identifier: GPL-2.0-or-later
// Memory for a whole file image, an extracted picture or a lump read from the WAD, taken from
// the system in one piece with its pages already in place: filling the image then takes no page
// fault per 4 KB, which costs more than the filling itself in a short run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillon {

class file_image {
 public:
  // `size` bytes, all zero. Throws fatal_error (status 3) "Can't allocate graphic buffer\n".
  explicit file_image(std::size_t size);
  ~file_image();
  file_image(const file_image&) = delete;
  file_image& operator=(const file_image&) = delete;

  std::span<std::uint8_t> bytes() { return {data_, size_}; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace quillon
