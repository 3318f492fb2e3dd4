// SPDX-License-Identifier: GPL-2.0-or-later
// PNG files for QUILLON's tests, built chunk by chunk in code with zlib's deflate and CRC (so
// that any field can be set to a value no encoder would write), and read back chunk by chunk to
// check what QUILLON wrote independently of libpng. Also the table of damaged PNGs, each a
// few hundred bytes, with the refusal QUILLON gives for it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "wad_builder.h"

namespace qtest::png {

using wadtools::Bytes;

Bytes signature();
// length, type, data, CRC of type and data.
Bytes chunk(const std::string& type, const Bytes& data);
Bytes ihdr(std::uint32_t width, std::uint32_t height, int bit_depth, int color_type,
           int interlace = 0);
Bytes grab(std::int32_t left, std::int32_t top);  // the 8 data bytes of a grAb chunk
Bytes deflate(const Bytes& raw);
Bytes inflate(const Bytes& compressed);

// An image given as samples: rows of width x channels values, each below 2^bit_depth.
struct samples {
  int width = 0;
  int height = 0;
  int channels = 0;
  int bit_depth = 8;
  std::vector<std::vector<std::uint16_t>> rows;
};

// The image stream before compression: each scanline filter type 0 and its samples packed at
// the bit depth, most significant bits first; interlaced, the seven Adam7 passes in turn.
Bytes scanlines(const samples& image, bool interlaced);

// A whole file: signature, IHDR, `before_idat` chunks (already framed), one IDAT, `after_idat`
// chunks, IEND.
Bytes file(const samples& image, int color_type, bool interlaced, const Bytes& before_idat = {},
           const Bytes& after_idat = {});

struct chunk_record {
  std::string type;
  Bytes data;
  bool crc_matches = false;
};

// The chunks of a file behind its signature, in order; stops at a chunk that runs past the end.
std::vector<chunk_record> chunks(const Bytes& file);

// The pixels of a PNG as QUILLON writes it (8 bits, indexed or RGBA, not interlaced, every row
// of filter type 0), read with the chunk reader above and zlib, not with the library that
// wrote it: each pixel red, green, blue, alpha (PLTE and tRNS applied), in raster order, and
// the grAb chunk's numbers. Throws std::runtime_error for any other kind of file.
struct rgba_image {
  int width = 0;
  int height = 0;
  int color_type = 0;
  std::vector<std::array<std::uint8_t, 4>> pixels;
  bool has_grab = false;
  std::int32_t grab_left = 0;
  std::int32_t grab_top = 0;
  bool grab_before_idat = false;
};
rgba_image quillon_png_pixels(const Bytes& file);

struct damaged_case {
  std::string name;
  Bytes file;
  std::string message;  // exactly what QUILLON writes to standard error
};

// PNGs that QUILLON refuses, each with status 6 and its message.
const std::vector<damaged_case>& damaged_cases();

// PNGs of up to a few megabytes that claim or hold far more than any picture needs: a chunk
// claiming 2^31 - 1 bytes, 1,200 compressed text chunks of 1 MB each, a grAb chunk of 2 MB,
// 16 MiB of image data past the last row. Each is read within a few times the picture's own
// size or refused; `message` is the refusal, "" for a file that is read.
const std::vector<damaged_case>& hostile_cases();

}  // namespace qtest::png
