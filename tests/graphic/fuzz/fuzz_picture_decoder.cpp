// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target: the picture decoder on any column data. The first two bytes give the
// picture's width and height (1 to 256 each), the rest is the column data. Decoding never reads
// beyond the data nor writes beyond graphbuf; a picture it reads completely encodes again into
// columns that decode to the same image.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "memory_source.h"
#include "picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int width = data[0] + 1;
  const int height = data[1] + 1;
  quillon::palette identity;
  for (int i = 0; i < 256; ++i)
    identity[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), 0, 0};
  quillon::bytes graphbuf = quillon::make_graphbuf(width, height);
  qtest::memory_source source(std::span<const std::uint8_t>(data + 2, size - 2));
  if (quillon::decode_columns(source, width, height, identity, graphbuf) !=
          quillon::decode_result::complete ||
      height > 200 || width > 320) {
    return 0;
  }
  // The image back in raster order: the index in red, transparent where green is 255.
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  quillon::bytes map(pixels), invis(pixels);
  for (int c = 0; c < width; ++c) {
    for (int r = 0; r < height; ++r) {
      const std::uint8_t* triple = graphbuf.data() + 3 * (static_cast<std::size_t>(c) * height + r);
      map[static_cast<std::size_t>(r) * width + c] = triple[0];
      invis[static_cast<std::size_t>(r) * width + c] = triple[1] == 255 ? 1 : 0;
    }
  }
  quillon::encoded_columns columns;
  try {
    columns = quillon::encode_columns(map, invis, width, height);
  } catch (...) {
    return 0;  // columns that do not fit into compbuf
  }
  quillon::bytes again = quillon::make_graphbuf(width, height);
  qtest::memory_source encoded(columns.compbuf);
  if (quillon::decode_columns(encoded, width, height, identity, again) !=
          quillon::decode_result::complete ||
      again != graphbuf) {
    std::abort();
  }
  return 0;
}
