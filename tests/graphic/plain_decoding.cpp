// SPDX-License-Identifier: GPL-2.0-or-later
#include "plain_decoding.h"

#include <vector>

namespace qtest {

// Decodes column data byte by byte into a column-major buffer that starts out transparent, then
// turns it into RGB rows. The result steers the loops: the first failure ends the pixel, post and
// column loops in turn, and pixels set before it stay in the raster. Columns must follow one
// another in order, each closed by 0xFF.
plain_decoding decode_plainly(const quillon::bytes& columns, int width, int height,
                              const quillon::palette& colors) {
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<quillon::rgb> graphbuf(pixels, quillon::transparent_color);
  plain_decoding out;
  std::size_t at = 0;
  // The end of the data gives -1, which no byte value can equal.
  const auto next = [&]() -> int { return at < columns.size() ? columns[at++] : -1; };
  for (int c = 0; c < width && out.result == quillon::decode_result::complete; ++c) {
    for (;;) {
      const int top = next();
      if (top < 0) {
        out.result = quillon::decode_result::truncated;
        break;
      }
      if (top == 0xFF) break;
      const int count = next();
      if (count < 0 || next() < 0) {
        out.result = quillon::decode_result::truncated;
        break;
      }
      for (int k = 0; k < count && out.result == quillon::decode_result::complete; ++k) {
        // A post may run on into the next column: with height 3, column 0 and top 2, its second
        // pixel is n = 3, row 0 of column 1.
        const std::size_t n = static_cast<std::size_t>(c) * height + top + k;
        // Tested before the pixel's byte is read, so a post that is both too long and cut short
        // there counts as an overflow.
        if (n >= pixels) {
          out.result = quillon::decode_result::graphbuf_overflow;
        } else if (const int p = next(); p < 0) {
          out.result = quillon::decode_result::truncated;
        } else {
          graphbuf[n] = colors[static_cast<std::size_t>(p)];
        }
      }
      if (out.result != quillon::decode_result::complete) break;
      if (next() < 0) {
        out.result = quillon::decode_result::truncated;
        break;
      }
    }
  }
  out.raster.resize(3 * pixels);
  std::uint8_t* to = out.raster.data();
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c, to += 3) {
      const quillon::rgb color = graphbuf[static_cast<std::size_t>(c) * height + r];
      to[0] = color.red;
      to[1] = color.green;
      to[2] = color.blue;
    }
  }
  return out;
}

}  // namespace qtest
