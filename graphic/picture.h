// SPDX-License-Identifier: GPL-2.0-or-later
// The picture lump layout: an 8-byte header (width, height, left_offset, top_offset, signed
// 16-bit little-endian), the column offset table minioffset (width 32-bit entries), then the
// columns in order, each a list of posts (top_row, pixel_count, a copy of the first pixel, the
// pixels, a copy of the last pixel) closed by 0xFF.
//
// Decoding reads the columns in order straight behind the table, ignoring minioffset's values
// and the copy bytes, into graphbuf: width x height RGB triples in raster order, the PPM's
// raster (or, for a PNG, the same pixels as palette indices). Its bound is the picture as a
// whole, so a post running past its column's bottom row continues at the top of the next
// column. Encoding builds
// the columns from map/invis into compbuf, each post a maximal run of opaque pixels, never cut
// at any length.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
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

// A decoded cell: a palette index, or no_post where no post covers the pixel.
using cell = std::uint16_t;
constexpr cell no_post = 256;

// The pixels of a band of `count` columns from `first` on, in column order as the posts give
// them: cells[column * height + row], column counted from `first`.
struct column_band {
  int first = 0;
  int count = 0;
  int height = 0;
  // No post covers a pixel of the band from this row down: those rows are all uncovered.
  int depth = 0;
  const cell* cells = nullptr;
  cell at(int row, int column) const {
    return cells[static_cast<std::size_t>(column) * static_cast<std::size_t>(height) +
                 static_cast<std::size_t>(row)];
  }
};

// The posts of one band of columns are gathered in column order, as the lump holds them, and
// the band is then handed on row by row; a picture thus comes out in raster order while the
// scattered writes stay inside a buffer that the cache holds (4096 rows straight into the
// raster would touch another page with every pixel). A band is at least 64 columns and 1024
// cells wide; a post running past the bottom of the band's last column goes on in the first
// columns of the next band (at most 509 cells further), kept behind the band until it comes.
class band_buffer {
 public:
  // Throws fatal_error (status 3) "Can't allocate graphic buffer\n".
  band_buffer(int width, int height);
  int columns() const { return columns_; }
  cell* cells() { return cells_.data(); }
  std::size_t band_cells() const { return band_cells_; }
  // Records that the cells from `first` up to `end` (counted from the band's first cell) were
  // set: the rows each column holds posts down to.
  void mark(std::size_t first, std::size_t end) {
    const auto height = static_cast<std::size_t>(height_);
    const std::size_t last_column = (end - 1) / height;
    for (std::size_t column = first / height; column < last_column; ++column) {
      depth_[column] = height_;  // the run goes on to the column's bottom
    }
    depth_[last_column] = std::max(depth_[last_column], static_cast<int>((end - 1) % height + 1));
  }
  // The band of `count` columns from `first`, as decoded so far.
  column_band band(int first, int count) const {
    const int depth = *std::max_element(depth_.begin(), depth_.begin() + count);
    return column_band{first, count, height_, depth, cells_.data()};
  }
  // Moves what ran past the band to the start and marks the rest uncovered, for the next band.
  void advance();

  static constexpr std::size_t most_spill = 512;

 private:
  int height_;
  int columns_;
  std::size_t band_cells_;
  std::vector<cell> cells_;
  // For each column of the band and of those the spill reaches: the rows set from the top.
  std::vector<int> depth_;
};

// Reads the posts of `width` columns from `source` and hands the picture on band by band to
// emit(column_band), each band once it is complete. A pixel's place counts in column order
// (column * height + row); a post's pixels up to the end of the picture are taken, one beyond
// it ends the decoding with graphbuf_overflow. Bands not yet emitted when the decoding fails are
// dropped. A Source gives the column data: next() the next byte or EOF, take(most) a run of up
// to `most` next bytes, empty at the end (extract.cpp reads them from the WAD).
template <typename Source, typename Emit>
decode_result decode_bands(Source& source, int width, int height, Emit&& emit) {
  band_buffer buffer(width, height);
  const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
  cell* const cells = buffer.cells();
  int band_first = 0;
  for (int column = 0; column < width; ++column) {
    if (column == band_first + buffer.columns()) {
      emit(buffer.band(band_first, buffer.columns()));
      buffer.advance();
      band_first = column;
    }
    const std::int64_t band_start = static_cast<std::int64_t>(band_first) * height;
    const std::int64_t column_start = static_cast<std::int64_t>(column) * height;
    for (;;) {
      const int top_row = source.next();
      if (top_row == EOF) return decode_result::truncated;
      if (top_row == end_of_column) break;
      const int pixel_count = source.next();
      if (pixel_count == EOF || source.next() == EOF) return decode_result::truncated;
      const std::int64_t first = column_start + top_row;
      const std::int64_t room = pixels - first;
      const int readable = room < 0 ? 0 : room < pixel_count ? static_cast<int>(room) : pixel_count;
      if (readable > 0) {
        buffer.mark(static_cast<std::size_t>(first - band_start),
                    static_cast<std::size_t>(first - band_start + readable));
      }
      cell* to = cells + (first - band_start);
      for (int left = readable; left > 0;) {
        const std::span<const std::uint8_t> run = source.take(static_cast<std::size_t>(left));
        if (run.empty()) return decode_result::truncated;
        for (const std::uint8_t index : run) *to++ = index;
        left -= static_cast<int>(run.size());
      }
      if (readable < pixel_count) return decode_result::graphbuf_overflow;
      if (source.next() == EOF) return decode_result::truncated;
    }
  }
  emit(buffer.band(band_first, width - band_first));
  return decode_result::complete;
}

// graphbuf for a width x height picture: its PPM raster, width x height RGB triples in raster
// order. Throws fatal_error (status 3) "Can't allocate graphic buffer\n". Requires width,
// height >= 1.
bytes make_graphbuf(int width, int height);

// Decodes into `graphbuf` (3 x width x height bytes): each covered pixel its palette colour,
// every other one the transparent colour.
template <typename Source>
decode_result decode_columns(Source& source, int width, int height, const palette& colors,
                             std::span<std::uint8_t> graphbuf) {
  std::array<std::array<std::uint8_t, 3>, 257> color_of;
  for (std::size_t i = 0; i < 256; ++i)
    color_of[i] = {colors[i].red, colors[i].green, colors[i].blue};
  color_of[no_post] = {transparent_color.red, transparent_color.green, transparent_color.blue};
  const auto row_bytes = 3 * static_cast<std::size_t>(width);
  bytes uncovered_row(row_bytes);
  for (std::size_t at = 0; at < row_bytes; at += 3) {
    std::memcpy(uncovered_row.data() + at, color_of[no_post].data(), 3);
  }
  return decode_bands(source, width, height, [&](const column_band& band) {
    for (int row = 0; row < band.height; ++row) {
      std::uint8_t* to = graphbuf.data() + row_bytes * static_cast<std::size_t>(row) +
                         3 * static_cast<std::size_t>(band.first);
      if (row >= band.depth) {
        std::memcpy(to, uncovered_row.data(), 3 * static_cast<std::size_t>(band.count));
        continue;
      }
      const cell* from = band.cells + row;
      for (int column = 0; column < band.count; ++column, to += 3, from += band.height) {
        std::memcpy(to, color_of[*from].data(), 3);
      }
    }
  });
}

// A decoded picture kept as palette indices, for a file that carries the palette (PNG): in
// raster order, the index of each pixel and whether a post covers it.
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
  const auto width = static_cast<std::size_t>(picture.width);
  // Pixels start uncovered, so the rows below the band's posts are left as they are.
  return decode_bands(source, picture.width, picture.height, [&](const column_band& band) {
    for (int row = 0; row < band.depth; ++row) {
      const std::size_t at =
          width * static_cast<std::size_t>(row) + static_cast<std::size_t>(band.first);
      for (int column = 0; column < band.count; ++column) {
        const cell value = band.at(row, column);
        picture.indices[at + static_cast<std::size_t>(column)] =
            value == no_post ? 0 : static_cast<std::uint8_t>(value);
        picture.covered[at + static_cast<std::size_t>(column)] = value == no_post ? 0 : 1;
      }
    }
  });
}

// The PPM file's header lines: "P6\n", "# left top\n", "width height 255\n"; the raster
// (graphbuf) follows them.
std::string ppm_header_text(const picture_header& header);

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
