// SPDX-License-Identifier: GPL-2.0-or-later
#include "picture.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "byte_order.h"
#include "failure.h"

namespace quillon {

namespace {

// The cast keeps the bit pattern, so the bytes FF FF come out as -1.
std::int16_t signed_le16(const std::uint8_t* raw) {
  return static_cast<std::int16_t>(load_le16(raw));
}

}  // namespace

// Nothing is checked here: zero or negative sides pass through, and the caller must test them
// before computing sizes from them.
picture_header parse_picture_header(const std::uint8_t (&raw)[picture_header_size]) {
  return picture_header{signed_le16(raw), signed_le16(raw + 2), signed_le16(raw + 4),
                        signed_le16(raw + 6)};
}

// Requires height >= 1. The division rounds 1024 / height up: height 10 gives 103 columns (1030
// cells), height 128 gives 8, raised to 64, and neither exceeds width. The members are initialised
// in declaration order, each size building on those before it. The two extra depth entries leave
// room for a spill that ends partway down a column.
band_buffer::band_buffer(int width, int height)
    : height_(height),
      columns_(std::min(width, std::max(64, (1023 + height) / height))),
      band_cells_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(height)),
      cells_(allocate_buffer<cell>(band_cells_ + most_spill, no_post,
                                   "Can't allocate graphic buffer\n", status_wad)),
      depth_(allocate_buffer<int>(
          static_cast<std::size_t>(columns_) + most_spill / static_cast<std::size_t>(height) + 2, 0,
          "Can't allocate graphic buffer\n", status_wad)) {}

void band_buffer::advance() {
  // Only the cells that posts set are marked uncovered again.
  const auto height = static_cast<std::size_t>(height_);
  // This must run before the depths are shifted below, because it needs the old band's values.
  // Cells under a column's depth that no post set hold no_post already, so filling them again
  // changes nothing.
  for (std::size_t column = 0; column < static_cast<std::size_t>(columns_); ++column) {
    const auto start = cells_.begin() + static_cast<std::ptrdiff_t>(column * height);
    std::fill(start, start + depth_[column], no_post);
  }
  // Another band follows only if the picture is wider than this one, and then the band has at
  // least 1024 cells, so the 512 spilled ones never overlap their destination.
  const auto spill = cells_.begin() + static_cast<std::ptrdiff_t>(band_cells_);
  std::copy(spill, cells_.end(), cells_.begin());
  std::fill(spill, cells_.end(), no_post);
  // The depths move along with their cells; otherwise band() would report the spilled pixels as
  // uncovered rows.
  const auto spill_depths = depth_.begin() + columns_;
  std::copy(spill_depths, depth_.end(), depth_.begin());
  std::fill(depth_.begin() + (depth_.end() - spill_depths), depth_.end(), 0);
}

bytes make_graphbuf(int width, int height) {
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  return allocate_buffer<std::uint8_t>(3 * pixels, 0, "Can't allocate graphic buffer\n",
                                       status_wad);
}

// Both planes must start at zero, since decode_indices writes nothing in the rows below a band's
// depth.
indexed_picture make_indexed_picture(int width, int height) {
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  indexed_picture picture;
  picture.width = width;
  picture.height = height;
  picture.indices =
      allocate_buffer<std::uint8_t>(pixels, 0, "Can't allocate graphic buffer\n", status_wad);
  picture.covered =
      allocate_buffer<std::uint8_t>(pixels, 0, "Can't allocate graphic buffer\n", status_wad);
  return picture;
}

// A 64 x 128 picture with offsets 32 and 120 gives the lines "P6", "# 32 120" and "64 128 255".
std::string ppm_header_text(const picture_header& header) {
  return format_message("P6\n# %d %d\n%d %d 255\n", header.left_offset, header.top_offset,
                        header.width, header.height);
}

encoded_columns encode_columns(std::span<const std::uint8_t> map,
                               std::span<const std::uint8_t> invis, int width, int height) {
  // Column data starts behind the header and the table: at byte 264 for a width of 64.
  const std::int32_t table_end = 8 + 4 * width;
  // The largest column (alternating pixels) needs less than 3 bytes a row, so this test keeps
  // every column inside compbuf.
  const std::int32_t last_safe_fill = compbuf_size - 3 * height;
  encoded_columns result;
  result.minioffset = allocate_buffer<std::uint32_t>(static_cast<std::size_t>(width), 0,
                                                     "Can't allocate minioffset\n", status_ppm);
  bytes& compbuf = result.compbuf;
  compbuf = allocate_buffer<std::uint8_t>(static_cast<std::size_t>(compbuf_size), 0,
                                          "Can't allocate comp buffer\n", status_ppm);
  std::int32_t fill = 0;
  const auto opaque = [&](int row, int column) {
    return invis[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(column)] == 0;
  };
  const auto pixel = [&](int row, int column) {
    return map[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(column)];
  };

  for (int column = 0; column < width; ++column) {
    result.minioffset[static_cast<std::size_t>(column)] =
        static_cast<std::uint32_t>(table_end + fill);
    // Tested before the column is written, as the writes below check no bounds. At height 200 the
    // limit is 79400, and a column of alternating pixels takes 100 posts of 5 bytes and the end
    // byte, 501 in all.
    if (fill > last_safe_fill) {
      throw fatal_error(status_compbuf, format_message("compbuf overflow\ni:x %d:%d %ld\n", column,
                                                       width, static_cast<long>(fill)));
    }
    int row = 0;
    while (row < height) {
      if (!opaque(row, column)) {
        ++row;
        continue;
      }
      // Rows stay below 200, so a top row cannot be mistaken for end_of_column, and the pixel
      // count fits its byte too. Opaque rows 10 to 12 with pixels 5, 6, 7 become 10, 3, 5, 5, 6,
      // 7, 7.
      compbuf[static_cast<std::size_t>(fill++)] = static_cast<std::uint8_t>(row);
      // The count's place is reserved now and raised with each pixel below, which relies on
      // compbuf being filled with zeros.
      const std::int32_t count_at = fill++;
      compbuf[static_cast<std::size_t>(fill++)] = pixel(row, column);
      std::uint8_t last = 0;
      while (row < height && opaque(row, column)) {
        ++compbuf[static_cast<std::size_t>(count_at)];
        last = pixel(row, column);
        compbuf[static_cast<std::size_t>(fill++)] = last;
        ++row;
      }
      compbuf[static_cast<std::size_t>(fill++)] = last;
    }
    // A column without opaque pixels consists of this byte alone.
    compbuf[static_cast<std::size_t>(fill++)] = end_of_column;
  }
  // lump_bytes appends compbuf whole, so the unused tail has to go.
  compbuf.resize(static_cast<std::size_t>(fill));
  return result;
}

// The stored offsets hold only if the data follows the table directly, in this order. A negative
// offset keeps its bits through the cast: -1 is written as FF FF.
bytes lump_bytes(const picture_header& header, const encoded_columns& columns) {
  bytes out;
  out.reserve(picture_header_size + 4 * columns.minioffset.size() + columns.compbuf.size());
  append_le16(out, static_cast<std::uint16_t>(header.width));
  append_le16(out, static_cast<std::uint16_t>(header.height));
  append_le16(out, static_cast<std::uint16_t>(header.left_offset));
  append_le16(out, static_cast<std::uint16_t>(header.top_offset));
  for (const std::uint32_t offset : columns.minioffset) append_le32(out, offset);
  out.insert(out.end(), columns.compbuf.begin(), columns.compbuf.end());
  return out;
}

}  // namespace quillon
