// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target: the picture decoder on any column data. The first two bytes give the
// picture's width and height (1 to 256 each), the rest is the column data. Decoding never reads
// beyond the data nor writes beyond graphbuf, ends as the plain decoding of the lump layout does
// and, when complete, gives its pixels; a picture it reads completely encodes again into columns
// that decode to the same image.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "memory_source.h"
#include "picture.h"
#include "plain_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int width = data[0] + 1;
  const int height = data[1] + 1;
  quillon::palette identity;
  for (int i = 0; i < 256; ++i)
    identity[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), 0, 0};
  quillon::bytes graphbuf = quillon::make_graphbuf(width, height);
  const quillon::bytes column_data(data + 2, data + size);
  qtest::memory_source source(column_data);
  const quillon::decode_result result =
      quillon::decode_columns(source, width, height, identity, graphbuf);
  const qtest::plain_decoding plain = qtest::decode_plainly(column_data, width, height, identity);
  if (result != plain.result ||
      (result == quillon::decode_result::complete && graphbuf != plain.raster)) {
    std::abort();
  }
  if (result != quillon::decode_result::complete || height > 200 || width > 320) return 0;
  // The image back in raster order: the index in red, transparent where green is 255.
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  quillon::bytes map(pixels), invis(pixels);
  for (std::size_t n = 0; n < pixels; ++n) {
    map[n] = graphbuf[3 * n];
    invis[n] = graphbuf[3 * n + 1] == 255 ? 1 : 0;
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
