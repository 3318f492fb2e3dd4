// SPDX-License-Identifier: GPL-2.0-or-later
// The picture lump layout: an 8-byte header (width, height, left_offset, top_offset, signed
// 16-bit little-endian), the column offset table minioffset (width 32-bit entries), then the
// columns in order, each a list of posts (top_row, pixel_count, a copy of the first pixel, the
// pixels, a copy of the last pixel) closed by 0xFF.
//
// Decoding reads the columns in order straight behind the table, ignoring minioffset's values
// and the copy bytes, into graphbuf: width x height RGB triples kept column by column (or, for
// a PNG, the same pixels as palette indices). Its bound is the picture as a whole, so a post
// running past its column's bottom row continues at the top of the next column. Encoding builds
// the columns from map/invis into compbuf, each post a maximal run of opaque pixels, never cut
// at any length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "palette.h"

namespace quillon {

using bytes = std::vector<std::uint8_t>;

struct picture_header {
  std::int16_t width = 0;
  std::int16_t height = 0;
  std::int16_t left_offset = 0;
  std::int16_t top_offset = 0;
};

constexpr std::size_t picture_header_size = 8;
constexpr int end_of_column = 0xFF;
// No picture of the game comes close to this side; a header claiming more is broken, and
// decoding it would take memory and time out of all proportion to the WAD.
constexpr int largest_picture_side = 4096;

picture_header parse_picture_header(const std::uint8_t (&raw)[picture_header_size]);

// --- Decoding -------------------------------------------------------------------------------

enum class decode_result { complete, graphbuf_overflow, truncated };

// graphbuf for a width x height picture, every triple the transparent colour. Throws
// fatal_error (status 3) "Can't allocate graphic buffer\n". Requires width, height >= 1.
bytes make_graphbuf(int width, int height);

// Reads the posts of `width` columns from `source` and hands each pixel to put(n, index), n
// being its number in column order (column * height + row), below width * height.
template <typename Source, typename Put>
decode_result decode_posts(Source& source, int width, int height, Put&& put) {
  const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
  for (int column = 0; column < width; ++column) {
    const std::int64_t column_start = static_cast<std::int64_t>(column) * height;
    for (;;) {
      const int top_row = source.next();
      if (top_row == EOF) return decode_result::truncated;
      if (top_row == end_of_column) break;
      const int pixel_count = source.next();
      if (pixel_count == EOF || source.next() == EOF) return decode_result::truncated;
      // The pixels up to the end of the picture are read; one beyond it ends the decoding.
      const std::int64_t first = column_start + top_row;
      const std::int64_t room = pixels - first;
      const int readable = room < 0 ? 0 : room < pixel_count ? static_cast<int>(room) : pixel_count;
      for (int k = 0; k < readable; ++k) {
        const int index = source.next();
        if (index == EOF) return decode_result::truncated;
        put(static_cast<std::size_t>(first + k), static_cast<std::uint8_t>(index));
      }
      if (readable < pixel_count) return decode_result::graphbuf_overflow;
      if (source.next() == EOF) return decode_result::truncated;
    }
  }
  return decode_result::complete;
}

// Decodes into graphbuf (make_graphbuf), each covered triple set to its palette colour.
template <typename Source>
decode_result decode_columns(Source& source, int width, int height, const palette& colors,
                             bytes& graphbuf) {
  return decode_posts(source, width, height, [&](std::size_t n, std::uint8_t index) {
    std::uint8_t* triple = graphbuf.data() + 3 * n;
    const rgb& color = colors[index];
    triple[0] = color.red;
    triple[1] = color.green;
    triple[2] = color.blue;
  });
}

// A decoded picture kept as palette indices, for a file that carries the palette (PNG): in
// column order as graphbuf, the index of each pixel and whether a post covers it.
struct indexed_picture {
  int width = 0;
  int height = 0;
  bytes indices;  // 0 where no post covers the pixel
  bytes covered;  // 1 where a post covers it
};

// An indexed_picture of width x height pixels, none covered. Throws fatal_error (status 3)
// "Can't allocate graphic buffer\n". Requires width, height >= 1.
indexed_picture make_indexed_picture(int width, int height);

template <typename Source>
decode_result decode_indices(Source& source, indexed_picture& picture) {
  return decode_posts(source, picture.width, picture.height,
                      [&](std::size_t n, std::uint8_t index) {
                        picture.indices[n] = index;
                        picture.covered[n] = 1;
                      });
}

// Writes the whole PPM file for a decoded picture to `out`: "P6\n", "# left top\n",
// "width height 255\n", then the raster, one row at a time through the stream (graphbuf holds
// the picture column by column, so each row is gathered first; the image is never copied
// whole). Returns false when a write fails.
bool write_ppm(std::FILE* out, const picture_header& header, const bytes& graphbuf);

// --- Encoding -------------------------------------------------------------------------------

constexpr std::int32_t compbuf_size = 80000;

struct encoded_columns {
  std::vector<std::uint32_t> minioffset;  // offset of each column from the lump's first byte
  bytes compbuf;                          // the columns; its size is the final fill count
};

// Encodes a width x height image (1..320 x 1..200) given in raster order: map holds the palette
// index of each opaque pixel, invis 1 for each transparent one. Throws fatal_error (status 9)
// "compbuf overflow\n" and "i:x column:width fill\n" when a column could no longer be sure to
// fit into compbuf.
encoded_columns encode_columns(std::span<const std::uint8_t> map,
                               std::span<const std::uint8_t> invis, int width, int height);

// The lump: header, minioffset, column data.
bytes lump_bytes(const picture_header& header, const encoded_columns& columns);

}  // namespace quillon
