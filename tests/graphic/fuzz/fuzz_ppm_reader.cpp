// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target: the PPM reader on any bytes. Every input is read or refused with a status
// of the PPM's own (6) without reading outside the input; an image read has a size within
// 320 x 200 and its buffers hold exactly one byte a pixel.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "failure.h"
#include "ppm_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillon::palette colors;
  for (int i = 0; i < 256; ++i) {
    colors[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * 37),
                                           static_cast<std::uint8_t>(i * 101),
                                           static_cast<std::uint8_t>(255 - i)};
  }
  std::vector<std::uint8_t> copy(data, data + size);
  std::FILE* in = ::fmemopen(copy.empty() ? nullptr : copy.data(), copy.size(), "rb");
  if (in == nullptr) return 0;
  quillon::color_matcher matcher(colors);
  try {
    const quillon::matched_image image = quillon::read_ppm(in, matcher);
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    if (image.width < 1 || image.width > 320 || image.height < 1 || image.height > 200 ||
        image.map.size() != pixels || image.invis.size() != pixels) {
      std::abort();
    }
  } catch (const quillon::fatal_error& failure) {
    if (failure.status() != quillon::status_ppm) std::abort();
  }
  std::fclose(in);
  return 0;
}
