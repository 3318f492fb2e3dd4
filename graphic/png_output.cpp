// SPDX-License-Identifier: GPL-2.0-or-later
#include "png_output.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <new>

#include "byte_order.h"

namespace quillon {

namespace {

// libpng ends a failed encoding with a longjmp back into write_file, which therefore holds
// nothing that needs a destructor.
void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void on_warning(png_structp, png_const_charp) {}

// One row of the picture in the file's layout.
void fill_row(const indexed_picture& picture, const palette& colors, const png_choice& choice,
              std::size_t r, png_bytep row) {
  const auto width = static_cast<std::size_t>(picture.width);
  const std::uint8_t* index = picture.indices.data() + r * width;
  const std::uint8_t* covered = picture.covered.data() + r * width;
  if (choice.layout == png_layout::indexed) {
    const auto transparent = static_cast<std::uint8_t>(choice.transparent_index);
    for (std::size_t c = 0; c < width; ++c) row[c] = covered[c] != 0 ? index[c] : transparent;
    return;
  }
  for (std::size_t c = 0; c < width; ++c) {
    const rgb color = covered[c] != 0 ? colors[index[c]] : transparent_color;
    png_bytep pixel = row + 4 * c;
    pixel[0] = color.red;
    pixel[1] = color.green;
    pixel[2] = color.blue;
    pixel[3] = covered[c] != 0 ? 255 : 0;
  }
}

// libpng's output gathered in memory, so that the file goes out in one write at the end.
void append_output(png_structp png, png_bytep data, png_size_t size) {
  auto* file = static_cast<bytes*>(png_get_io_ptr(png));
  bool kept = true;
  try {
    file->insert(file->end(), data, data + size);
  } catch (const std::bad_alloc&) {
    kept = false;
  }
  if (!kept) png_error(png, "out of memory");
}

void no_flush(png_structp) {}

bool write_file(png_structp png, png_infop info, bytes& file, const picture_header& header,
                const indexed_picture& picture, const palette& colors, const png_choice& choice,
                png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  const bool indexed = choice.layout == png_layout::indexed;
  png_set_write_fn(png, &file, append_output, no_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The image stream is stored, not compressed, and rows are not filtered: even zlib's
  // Huffman-only coding of a full-screen picture's 64,000 indices takes longer than the whole
  // PPM extraction, and an indexed file is a third of the PPM's size without it. Paint programs
  // compress the file when they save it.
  png_set_compression_level(png, Z_NO_COMPRESSION);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);

  if (indexed) {
    std::array<png_color, 256> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
      entries[i] = {colors[i].red, colors[i].green, colors[i].blue};
    }
    const int t = choice.transparent_index;
    if (t >= 0) {
      entries[static_cast<std::size_t>(t)] = {transparent_color.red, transparent_color.green,
                                              transparent_color.blue};
    }
    png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
    if (t >= 0) {
      // Entries behind the last one of tRNS are opaque, so it ends at the transparent one.
      std::array<png_byte, 256> alpha{};
      alpha.fill(255);
      alpha[static_cast<std::size_t>(t)] = 0;
      png_set_tRNS(png, info, alpha.data(), t + 1, nullptr);
    }
  }

  png_byte grab[8];
  store_be32(grab, static_cast<std::uint32_t>(header.left_offset));
  store_be32(grab + 4, static_cast<std::uint32_t>(header.top_offset));
  png_unknown_chunk grab_chunk{};
  std::memcpy(grab_chunk.name, "grAb", 5);
  grab_chunk.data = grab;
  grab_chunk.size = sizeof grab;
  grab_chunk.location = PNG_HAVE_IHDR;  // right behind IHDR
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS,
                              reinterpret_cast<png_const_bytep>("grAb"), 1);
  png_set_unknown_chunks(png, info, &grab_chunk, 1);
  png_write_info(png, info);

  for (std::size_t r = 0; r < static_cast<std::size_t>(picture.height); ++r) {
    fill_row(picture, colors, choice, r, row);
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

png_choice choose_png_layout(const indexed_picture& picture) {
  std::array<bool, 256> used{};
  bool uncovered = false;
  for (std::size_t n = 0; n < picture.covered.size(); ++n) {
    if (picture.covered[n] != 0) {
      used[picture.indices[n]] = true;
    } else {
      uncovered = true;
    }
  }
  png_choice choice;
  if (!uncovered) return choice;
  for (std::size_t i = 0; i < used.size(); ++i) {
    if (!used[i]) {
      choice.transparent_index = static_cast<int>(i);
      return choice;
    }
  }
  choice.layout = png_layout::rgba;
  return choice;
}

bytes encode_png(const picture_header& header, const indexed_picture& picture,
                 const palette& colors) {
  const png_choice choice = choose_png_layout(picture);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bytes row(4 * static_cast<std::size_t>(picture.width));
  // The image stream is stored: the rows, each with its filter byte, and a little more per
  // block and chunk; the palette and the other chunks fit in the rest.
  const std::size_t pixel_bytes = choice.layout == png_layout::indexed ? 1 : 4;
  const std::size_t rows_bytes = (1 + pixel_bytes * static_cast<std::size_t>(picture.width)) *
                                 static_cast<std::size_t>(picture.height);
  bytes file;
  file.reserve(2048 + rows_bytes + rows_bytes / 256);
  const bool encoded =
      info != nullptr && write_file(png, info, file, header, picture, colors, choice, row.data());
  png_destroy_write_struct(&png, &info);
  // Encoding in memory fails only for want of memory.
  if (!encoded) throw std::bad_alloc();
  return file;
}

bool write_png(std::FILE* out, const picture_header& header, const indexed_picture& picture,
               const palette& colors) {
  const bytes file = encode_png(header, picture, colors);
  return std::fwrite(file.data(), 1, file.size(), out) == file.size();
}

}  // namespace quillon
