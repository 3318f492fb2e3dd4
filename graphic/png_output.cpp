// SPDX-License-Identifier: GPL-2.0-or-later
#include "png_output.h"

#include <png.h>
#include <strings.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "byte_order.h"

namespace quillon {

namespace {

// libpng ends a failed write with a longjmp back into write_file, which therefore holds nothing
// that needs a destructor. The errno of the failed write is kept before anything can change it.
struct write_state {
  int error = 0;
};

void on_error(png_structp png, png_const_charp) {
  auto* state = static_cast<write_state*>(png_get_error_ptr(png));
  state->error = errno != 0 ? errno : EIO;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// One row of the picture in the file's layout, gathered from the column-ordered buffers.
void gather_row(const indexed_picture& picture, const palette& colors, const png_choice& choice,
                std::size_t r, png_bytep row) {
  const auto width = static_cast<std::size_t>(picture.width);
  const auto height = static_cast<std::size_t>(picture.height);
  const std::uint8_t* index = picture.indices.data() + r;
  const std::uint8_t* covered = picture.covered.data() + r;
  if (choice.layout == png_layout::indexed) {
    const auto transparent = static_cast<std::uint8_t>(choice.transparent_index);
    for (std::size_t c = 0; c < width; ++c, index += height, covered += height) {
      row[c] = *covered != 0 ? *index : transparent;
    }
    return;
  }
  for (std::size_t c = 0; c < width; ++c, index += height, covered += height) {
    const rgb color = *covered != 0 ? colors[*index] : transparent_color;
    png_bytep pixel = row + 4 * c;
    pixel[0] = color.red;
    pixel[1] = color.green;
    pixel[2] = color.blue;
    pixel[3] = *covered != 0 ? 255 : 0;
  }
}

bool write_file(png_structp png, png_infop info, std::FILE* out, const picture_header& header,
                const indexed_picture& picture, const palette& colors, const png_choice& choice,
                png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  const bool indexed = choice.layout == png_layout::indexed;
  png_init_io(png, out);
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
    gather_row(picture, colors, choice, r, row);
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool names_png_file(const std::string& path) {
  constexpr std::size_t suffix = 4;
  return path.size() >= suffix && ::strcasecmp(path.c_str() + path.size() - suffix, ".png") == 0;
}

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

bool write_png(std::FILE* out, const picture_header& header, const indexed_picture& picture,
               const palette& colors) {
  const png_choice choice = choose_png_layout(picture);
  write_state state;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bytes row(4 * static_cast<std::size_t>(picture.width));
  errno = 0;
  const bool written =
      info != nullptr && write_file(png, info, out, header, picture, colors, choice, row.data());
  png_destroy_write_struct(&png, &info);
  if (written) return true;
  errno = info == nullptr && state.error == 0 ? ENOMEM : state.error;
  return false;
}

}  // namespace quillon
