// SPDX-License-Identifier: GPL-2.0-or-later
#include "png_kind.h"

#include <strings.h>

#include <algorithm>

namespace quillon {

// Tells a PNG by its leading bytes or by its name, without decoding anything.
bool starts_with_png_signature(std::FILE* in) {
  std::uint8_t start[png_signature.size()];
  const std::size_t read = std::fread(start, 1, sizeof start, in);
  std::clearerr(in);
  std::rewind(in);
  // A file of under 8 bytes fails on the count, before the unfilled rest of `start` is compared.
  return read == sizeof start && std::equal(png_signature.begin(), png_signature.end(), start);
}

bool names_png_file(const std::string& path) {
  constexpr std::size_t suffix = 4;
  return path.size() >= suffix && ::strcasecmp(path.c_str() + path.size() - suffix, ".png") == 0;
}

}  // namespace quillon
