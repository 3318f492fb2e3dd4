#include "png_output.h"

#include <png.h>
#include <strings.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

namespace quillon {

namespace {

// libpng ends a failed write with a longjmp back into write_rows, which therefore holds nothing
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

void put_be32(png_byte* out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<png_byte>(bits >> (24 - 8 * i));
}

bool write_rows(png_structp png, png_infop info, std::FILE* out, const picture_header& header,
                const bytes& graphbuf, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  const auto width = static_cast<std::size_t>(header.width);
  const auto height = static_cast<std::size_t>(header.height);
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Level 1 without row filters: for the game's dithered, palette-bound pictures that is both
  // the fastest setting and a smaller file than zlib's default level with adaptive filters.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);

  png_byte grab[8];
  put_be32(grab, header.left_offset);
  put_be32(grab + 4, header.top_offset);
  png_unknown_chunk grab_chunk{};
  std::memcpy(grab_chunk.name, "grAb", 5);
  grab_chunk.data = grab;
  grab_chunk.size = sizeof grab;
  grab_chunk.location = PNG_HAVE_IHDR;  // right behind IHDR
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS,
                              reinterpret_cast<png_const_bytep>("grAb"), 1);
  png_set_unknown_chunks(png, info, &grab_chunk, 1);
  png_write_info(png, info);

  for (std::size_t r = 0; r < height; ++r) {
    for (std::size_t c = 0; c < width; ++c) {
      const std::uint8_t* triple = graphbuf.data() + 3 * (c * height + r);
      png_bytep pixel = row + 4 * c;
      pixel[0] = triple[0];
      pixel[1] = triple[1];
      pixel[2] = triple[2];
      const bool transparent = triple[0] == transparent_color.red &&
                               triple[1] == transparent_color.green &&
                               triple[2] == transparent_color.blue;
      pixel[3] = transparent ? 0 : 255;
    }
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

bool write_png(std::FILE* out, const picture_header& header, const bytes& graphbuf) {
  write_state state;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bytes row(4 * static_cast<std::size_t>(header.width));
  errno = 0;
  const bool written = info != nullptr && write_rows(png, info, out, header, graphbuf, row.data());
  png_destroy_write_struct(&png, &info);
  if (written) return true;
  errno = info == nullptr && state.error == 0 ? ENOMEM : state.error;
  return false;
}

}  // namespace quillon
