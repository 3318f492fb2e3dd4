// SPDX-License-Identifier: GPL-2.0-or-later
#include "png_input.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <string>

#include "byte_order.h"
#include "failure.h"

namespace quillon {

namespace {

constexpr png_uint_32 largest_width = 320;
constexpr png_uint_32 largest_height = 200;
// What libpng may hold of one chunk beside the image stream (a grAb chunk, an unknown chunk,
// a text or colour profile chunk routed to on_unknown_chunk): far more than a picture's
// metadata, yet well below the size of the largest image. A larger ancillary chunk is passed
// over without being held.
constexpr png_alloc_size_t chunk_limit = 64 << 10;
// What libpng may read of the image stream after the last row, for the end of the compressed
// stream (a last code, its checksum). An encoder puts a few bytes there; more is data no row
// needs, which libpng would inflate to the end.
constexpr std::size_t past_rows_limit = 1024;

// What the callbacks of one read gather. libpng ends a failed read with a longjmp back into the
// function that set it up, so the functions around libpng's calls hold nothing that needs a
// destructor; this record lives in their caller.
struct read_state {
  std::FILE* in = nullptr;
  char message[200] = "";
  char warning[200] = "";  // the last one
  char chunk[5] = "";      // the type of the chunk being read
  int grab_chunks = 0;
  std::uint8_t grab[8] = {};
  std::size_t rows = 0;       // rows of the image stream, all passes together
  std::size_t rows_read = 0;  // rows decoded so far
  bool image_read = false;    // libpng has finished with the image stream
  std::size_t read_past_rows = 0;
};

void on_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<read_state*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings are about what libpng reads past (an ancillary chunk it drops, one larger than
// chunk_limit too); they change nothing that is stored and are not shown. An invalid IHDR is
// the exception: libpng names each bad field in a warning before it gives up.
void on_warning(png_structp png, png_const_charp message) {
  auto* state = static_cast<read_state*>(png_get_error_ptr(png));
  std::snprintf(state->warning, sizeof state->warning, "%s", message);
}

// libpng's reads from the file. Each chunk header comes in one read of 8 bytes, so the length
// of a grAb chunk is seen here before libpng holds any of it (one of another length is refused
// at once, whatever its size), and so is the chunk that image stream reads belong to.
void read_data(png_structp png, png_bytep data, size_t length) {
  auto* state = static_cast<read_state*>(png_get_io_ptr(png));
  const png_uint_32 where = png_get_io_state(png) & PNG_IO_MASK_LOC;
  if (where == PNG_IO_CHUNK_DATA && state->rows_read == state->rows && !state->image_read &&
      std::strcmp(state->chunk, "IDAT") == 0) {
    state->read_past_rows += length;
    if (state->read_past_rows > past_rows_limit) png_error(png, "image data past the last row");
  }
  if (std::fread(data, 1, length, state->in) != length) png_error(png, "Read Error");
  if (where != PNG_IO_CHUNK_HDR || length != 8) return;
  std::memcpy(state->chunk, data + 4, 4);
  if (std::strcmp(state->chunk, "grAb") != 0) return;
  ++state->grab_chunks;
  const std::uint32_t size = load_be32(data);
  if (size != sizeof state->grab) {
    // The message goes through libpng's error callback as its own do.
    char message[80];
    std::snprintf(message, sizeof message, "grAb chunk of %lu bytes instead of 8",
                  static_cast<unsigned long>(size));
    png_error(png, message);
  }
}

// Called after libpng decodes each row of the image stream (each row of each pass), before it
// goes on to the end of the stream.
void on_row(png_structp png, png_row_infop, png_bytep) {
  ++static_cast<read_state*>(png_get_error_ptr(png))->rows_read;
}

// The number of rows in the image stream: a pass with no columns has no rows.
std::size_t stream_rows(png_uint_32 width, png_uint_32 height, bool interlaced) {
  if (!interlaced) return height;
  std::size_t rows = 0;
  for (int pass = 0; pass < 7; ++pass) {
    if (PNG_PASS_COLS(width, pass) != 0) rows += PNG_PASS_ROWS(height, pass);
  }
  return rows;
}

// Called for every chunk libpng does not know, and for the ancillary ones it knows but is told
// to leave to this function, in file order, before or after the image. Only grAb is kept;
// every other ancillary chunk is dropped here, so libpng keeps none of them in memory.
int on_unknown_chunk(png_structp png, png_unknown_chunkp chunk) {
  // libpng's own handlers refuse a chunk before the header; its unknown chunk handler does not.
  if ((chunk->location & PNG_HAVE_IHDR) == 0) png_chunk_error(png, "missing IHDR");
  if (std::memcmp(chunk->name, "grAb", 4) == 0) {
    auto* state = static_cast<read_state*>(png_get_user_chunk_ptr(png));
    // read_data refused one of another size; only the first is kept.
    if (state->grab_chunks == 1 && chunk->size == sizeof state->grab) {
      std::memcpy(state->grab, chunk->data, sizeof state->grab);
    }
    return 1;
  }
  return (chunk->name[0] & 0x20) != 0 ? 1 : 0;  // libpng's rules: critical ones fail
}

struct header_fields {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int color_type = 0;
  int interlace = 0;
};

// Signature, IHDR and the chunks up to the image stream; nothing of the size of the image is
// allocated here.
bool read_header(png_structp png, png_infop info, header_fields& header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_get_IHDR(png, info, &header.width, &header.height, &header.bit_depth, &header.color_type,
               &header.interlace, nullptr, nullptr);
  return true;
}

// The image, all passes of an interlaced one, then the chunks behind it up to IEND.
bool read_rows(png_structp png, png_infop info, png_bytep* rows, read_state& state) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  state.image_read = true;
  png_read_end(png, info);
  return true;
}

// Sets up libpng's transformations: palette files come as one index a byte, every other file
// as RGBA of its own bit depth (grey widened exactly, a tRNS colour as alpha 0, alpha 255
// added where the file has none). Gamma and colour profiles are left alone, as for a PPM.
bool set_transforms(png_structp png, png_infop info, int color_type) {
  if (setjmp(png_jmpbuf(png))) return false;
  if (color_type == PNG_COLOR_TYPE_PALETTE) {
    png_set_packing(png);
  } else {
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_set_read_user_transform_fn(png, on_row);
  png_read_update_info(png, info);
  return true;
}

struct palette_fields {
  png_colorp colors = nullptr;
  int count = 0;
  png_bytep alpha = nullptr;
  int alpha_count = 0;
};

bool read_palette(png_structp png, png_infop info, palette_fields& palette) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_get_PLTE(png, info, &palette.colors, &palette.count);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
    png_get_tRNS(png, info, &palette.alpha, &palette.alpha_count, nullptr);
  }
  return true;
}

fatal_error png_error(const std::string& message) { return fatal_error(status_ppm, message); }

fatal_error damaged(const std::string& what) {
  return png_error("PNG file is damaged: " + what + "\n");
}

// The refusal after libpng gave up on the file.
fatal_error refusal(std::FILE* in, const read_state& state) {
  if (std::ferror(in)) return png_error("Error reading file\n");
  if (std::feof(in)) return damaged("the file ends early");
  if (std::strcmp(state.message, "Invalid IHDR data") == 0 && state.warning[0] != '\0') {
    return damaged(state.warning);
  }
  return damaged(state.message);
}

std::int32_t signed_be32(const std::uint8_t* raw) {
  return static_cast<std::int32_t>(load_be32(raw));
}

std::optional<std::pair<std::int16_t, std::int16_t>> insertion_point(const read_state& state) {
  if (state.grab_chunks == 0) return std::nullopt;
  // Which of several a tool would take is anybody's guess.
  if (state.grab_chunks > 1) throw damaged("more than one grAb chunk");
  const std::int32_t left = signed_be32(state.grab);
  const std::int32_t top = signed_be32(state.grab + 4);
  if (left < INT16_MIN || left > INT16_MAX || top < INT16_MIN || top > INT16_MAX) {
    throw png_error(format_message("PNG grAb offsets must be from -32768 to 32767, not %ld,%ld\n",
                                   static_cast<long>(left), static_cast<long>(top)));
  }
  return std::pair{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top)};
}

// A sample of `bits` bits at `at` in a row, 16-bit ones most significant byte first, scaled to
// 0..255 as a PPM sample with the largest value 2^bits - 1 is.
std::uint8_t sample(const std::uint8_t* row, std::size_t at, int bits) {
  if (bits == 8) return row[at];
  const std::uint32_t value = load_be16(row + 2 * at);
  return static_cast<std::uint8_t>((value * 255 + 32767) / 65535);
}

class png_reader {
 public:
  explicit png_reader(read_state& state)
      : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning)) {
    if (png_ == nullptr) throw std::bad_alloc();
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) {
      png_destroy_read_struct(&png_, nullptr, nullptr);
      throw std::bad_alloc();
    }
  }
  ~png_reader() { png_destroy_read_struct(&png_, &info_, nullptr); }
  png_reader(const png_reader&) = delete;
  png_reader& operator=(const png_reader&) = delete;
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_;
  png_infop info_ = nullptr;
};

}  // namespace

png_picture read_png(std::FILE* in) {
  read_state state;
  state.in = in;
  const png_reader reader(state);
  png_structp png = reader.png();
  png_infop info = reader.info();
  png_set_read_fn(png, &state, read_data);
  // A damaged ancillary chunk, a grAb chunk too, would be dropped without a word; a checksum
  // that does not match refuses the file instead.
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  // The size test below is the one that counts, with the size in its message.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_chunk_malloc_max(png, chunk_limit);
  // Text, colour profiles and the other ancillary chunks libpng knows go to on_unknown_chunk,
  // which drops them, instead of being kept: libpng would allocate each one's claimed size and
  // keep up to a thousand of them. A chunk cache of 1 lets libpng store none at all, should one
  // get past on_unknown_chunk.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_chunk_cache_max(png, 1);
  png_set_read_user_chunk_fn(png, &state, on_unknown_chunk);

  header_fields header;
  if (!read_header(png, info, header)) throw refusal(in, state);
  if (header.width > largest_width || header.height > largest_height) {
    throw png_error(format_message("PNG image must be at most 320x200; this one is %lux%lu\n",
                                   static_cast<unsigned long>(header.width),
                                   static_cast<unsigned long>(header.height)));
  }
  const bool indexed = header.color_type == PNG_COLOR_TYPE_PALETTE;
  const bool has_alpha = (header.color_type & PNG_COLOR_MASK_ALPHA) != 0 ||
                         png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (!set_transforms(png, info, header.color_type)) throw refusal(in, state);

  png_picture image;
  image.width = static_cast<int>(header.width);
  image.height = static_cast<int>(header.height);
  const std::size_t row_size = png_get_rowbytes(png, info);
  bytes raster(row_size * header.height);
  std::vector<png_bytep> rows(header.height);
  for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = raster.data() + r * row_size;
  state.rows = stream_rows(header.width, header.height, header.interlace != PNG_INTERLACE_NONE);
  if (!read_rows(png, info, rows.data(), state)) throw refusal(in, state);
  image.grab = insertion_point(state);

  palette_fields palette;
  if (indexed && !read_palette(png, info, palette)) throw refusal(in, state);
  const int bits = header.bit_depth == 16 ? 16 : 8;
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  image.pixels.resize(pixels);
  image.invis.assign(pixels, 0);
  for (std::size_t r = 0; r < header.height; ++r) {
    const std::uint8_t* row = rows[r];
    for (std::size_t c = 0; c < header.width; ++c) {
      const std::size_t n = r * header.width + c;
      rgb color;
      std::uint8_t alpha = 255;
      if (indexed) {
        const int index = row[c];
        if (index >= palette.count) {
          throw damaged(
              format_message("pixel index %d beyond the %d palette entries", index, palette.count));
        }
        color = {palette.colors[index].red, palette.colors[index].green,
                 palette.colors[index].blue};
        if (index < palette.alpha_count) alpha = palette.alpha[index];
      } else {
        color = {sample(row, 4 * c, bits), sample(row, 4 * c + 1, bits),
                 sample(row, 4 * c + 2, bits)};
        alpha = sample(row, 4 * c + 3, bits);
      }
      image.pixels[n] = color;
      image.invis[n] = (has_alpha ? alpha < 128 : color == transparent_color) ? 1 : 0;
    }
  }
  return image;
}

}  // namespace quillon
