// SPDX-License-Identifier: GPL-2.0-or-later
#include "png_files.h"

#include <zlib.h>

#include <array>
#include <stdexcept>

namespace qtest::png {

namespace {

// Appends the four bytes from the highest down; the narrowing cast keeps the low 8 bits after each
// shift. The value 321 (0x141) becomes 0, 0, 1, 65.
void put_be32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Inverse of put_be32. The index is not checked, so the caller must know that four bytes are
// present from `at` on.
std::uint32_t be32(const Bytes& in, std::size_t at) {
  // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return static_cast<std::uint32_t>(in[at]) << 24 | static_cast<std::uint32_t>(in[at + 1]) << 16 |
         static_cast<std::uint32_t>(in[at + 2]) << 8 | in[at + 3];
}

// One running CRC is taken over the type and then the data, which gives the same result as a CRC
// over the two joined together. The length field is not part of it, so a test can change a length
// without touching the checksum.
std::uint32_t crc_of(const std::string& type, const Bytes& data) {
  uLong crc = crc32(0, nullptr, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(type.data()), static_cast<uInt>(type.size()));
  // zlib takes a null buffer (as an empty vector may give) as a request for the initial value.
  if (data.empty()) return static_cast<std::uint32_t>(crc);
  return static_cast<std::uint32_t>(crc32(crc, data.data(), static_cast<uInt>(data.size())));
}

// One scanline of the pixels at columns first, first + step, ... of a row.
void append_scanline(Bytes& out, const samples& image, const std::vector<std::uint16_t>& row,
                     int first, int step) {
  // The filter type byte that opens the scanline. It is written even if the loop below finds no
  // column, so callers must not ask for a scanline without pixels.
  out.push_back(0);
  unsigned bits = 0;
  int bit_count = 0;
  for (int x = first; x < image.width; x += step) {
    for (int ch = 0; ch < image.channels; ++ch) {
      // A row holds its channels interleaved, so pixel x starts at x * channels. A row shorter
      // than the image's width throws std::out_of_range here.
      const std::uint16_t value = row.at(static_cast<std::size_t>(x * image.channels + ch));
      // Samples of 16 bits are already whole bytes, high byte first, and bypass the bit
      // accumulator.
      if (image.bit_depth == 16) {
        out.push_back(static_cast<std::uint8_t>(value >> 8));
        out.push_back(static_cast<std::uint8_t>(value));
        continue;
      }
      // The value must fit the bit depth, since it is not masked: a larger one would spill into
      // the bits of the sample before it. At depth 4, samples 3 and 10 give 0x3A.
      bits = bits << image.bit_depth | value;
      bit_count += image.bit_depth;
      // The test for exactly 8 relies on a depth of 1, 2, 4 or 8, which fills a byte without a
      // remainder. At depth 8 it holds after every sample.
      if (bit_count == 8) {
        out.push_back(static_cast<std::uint8_t>(bits));
        bits = 0;
        bit_count = 0;
      }
    }
  }
  // Moves a partly filled last byte up to its high bits and pads with zeros, so that the next
  // scanline starts on a byte boundary. Three samples 1, 2, 3 at depth 2 collect 0b011011 and are
  // written as 0b01101100.
  if (bit_count > 0) out.push_back(static_cast<std::uint8_t>(bits << (8 - bit_count)));
}

// The sound 4x3 RGB file from which many cases are made. Pixel (x, y) is (40x, 60y, 7), so columns
// and rows can be told apart. The extra chunks must already be framed by chunk(); `before_idat`
// starts at offset 33, behind the 8-byte signature and the 25-byte IHDR.
Bytes rgb_samples_file(const Bytes& before_idat, const Bytes& after_idat = {}) {
  samples image{4, 3, 3, 8, {}};
  for (int y = 0; y < 3; ++y) {
    std::vector<std::uint16_t> row;
    for (int x = 0; x < 4; ++x)
      row.insert(row.end(), {std::uint16_t(40 * x), std::uint16_t(60 * y), 7});
    image.rows.push_back(row);
  }
  return file(image, 2, false, before_idat, after_idat);
}

// Signature and the chunks given, already framed, in turn.
Bytes from_chunks(const std::vector<Bytes>& parts) {
  Bytes out = signature();
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A chunk header claiming `length` bytes, with nothing behind it.
Bytes chunk_claiming(const std::string& type, std::uint32_t length) {
  // The bytes stop after the type, with neither data nor CRC, so that a reader has only the
  // claimed length to decide on. A caller may append some data of its own.
  Bytes out;
  put_be32(out, length);
  out.insert(out.end(), type.begin(), type.end());
  return out;
}

// A 4x3 RGB image, interlaced or not, whose compressed stream goes on with `zeros` zero bytes
// after the last row.
Bytes with_zeros_past_the_last_row(std::size_t zeros, bool interlaced) {
  samples image{4, 3, 3, 8, {}};
  // Each row has 12 samples, 4 pixels of 3 channels, all of one value: 5, 35 and 65 for the three
  // rows.
  for (int y = 0; y < 3; ++y) image.rows.emplace_back(12, std::uint16_t(30 * y + 5));
  Bytes raw = scanlines(image, interlaced);
  // The zeros are added before compression, so the zlib stream and the chunk's CRC stay valid and
  // only the amount of data is wrong. The picture itself takes 39 bytes, or 42 interlaced, because
  // the passes make more scanlines and so more filter bytes.
  raw.resize(raw.size() + zeros, 0);
  return from_chunks({ihdr(4, 3, 8, 2, interlaced ? 1 : 0), chunk("IDAT", deflate(raw)),
                      chunk("IEND", {})});
}

// The offset of the first chunk of `type` in a file.
std::size_t chunk_offset(const Bytes& file, const std::string& type) {
  // Starts behind the signature and steps over length, type, data and CRC, 12 bytes plus the data.
  // It trusts the lengths it finds, so use it on a well-formed file, before any damage is done.
  for (std::size_t at = 8; at + 8 <= file.size(); at += 12 + be32(file, at)) {
    if (std::string(file.begin() + at + 4, file.begin() + at + 8) == type) return at;
  }
  // A missing chunk is a mistake in the test itself, hence logic_error and not a result the caller
  // has to check.
  throw std::logic_error("no chunk " + type);
}

// Works on its own copy, so one base file can serve many cases. Only the lowest bit changes, and
// no CRC is recomputed; an offset beyond the end throws.
Bytes with_byte_flipped(Bytes file, std::size_t at) {
  file.at(at) ^= 0x01;
  return file;
}

// The file with the last byte of the CRC of its first chunk of `type` changed.
Bytes with_bad_crc(const Bytes& file, const std::string& type) {
  const std::size_t at = chunk_offset(file, type);
  // The CRC follows the 8-byte chunk header and the data, and its last byte is 3 further on. For
  // IHDR at offset 8 with 13 data bytes that is offset 8 + 8 + 13 + 3 = 32.
  return with_byte_flipped(file, at + 8 + be32(file, at) + 3);
}

// Keeps the first `size` bytes. The size must not exceed the file's, since resize would then add
// zeros instead of cutting.
Bytes cut(Bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

// The IHDR of the 4x3 RGB file replaced by one of these fields.
Bytes with_header(std::uint32_t width, std::uint32_t height, int depth, int color_type,
                  int compression = 0, int filter = 0, int interlace = 0) {
  // The IDAT behind the new header still holds the 4x3 picture, so a case built here counts on
  // being refused for its header and not for its image data.
  Bytes header = rgb_samples_file({});
  Bytes fields;
  put_be32(fields, width);
  put_be32(fields, height);
  fields.insert(fields.end(),
                {std::uint8_t(depth), std::uint8_t(color_type), std::uint8_t(compression),
                 std::uint8_t(filter), std::uint8_t(interlace)});
  // Framing the fields anew gives them a correct CRC, so the refusal is about the field and not
  // the checksum. ihdr() can't serve here because it fixes the compression and filter methods at
  // 0.
  const Bytes replacement = chunk("IHDR", fields);
  // Both IHDR chunks are 25 bytes long, so the copy covers the old one exactly and the following
  // chunks keep their place.
  std::copy(replacement.begin(), replacement.end(), header.begin() + 8);
  return header;
}

}  // namespace

Bytes signature() { return {137, 80, 78, 71, 13, 10, 26, 10}; }

// The length counts the data alone, so an empty chunk such as IEND takes 12 bytes. The type is
// written as given and must be 4 characters for the framing to hold.
Bytes chunk(const std::string& type, const Bytes& data) {
  Bytes out;
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, crc_of(type, data));
  return out;
}

// Values go in unchecked, and bit depth, colour type and interlace are cut to one byte each. The
// two zeros are the compression and filter methods.
Bytes ihdr(std::uint32_t width, std::uint32_t height, int bit_depth, int color_type,
           int interlace) {
  Bytes fields;
  put_be32(fields, width);
  put_be32(fields, height);
  fields.insert(fields.end(),
                {static_cast<std::uint8_t>(bit_depth), static_cast<std::uint8_t>(color_type), 0, 0,
                 static_cast<std::uint8_t>(interlace)});
  return chunk("IHDR", fields);
}

// Negative offsets are stored in two's complement: -32769 becomes 0xFFFF7FFF, and
// quillon_png_pixels turns such a value back with the opposite cast.
Bytes grab(std::int32_t left, std::int32_t top) {
  Bytes data;
  put_be32(data, static_cast<std::uint32_t>(left));
  put_be32(data, static_cast<std::uint32_t>(top));
  return data;
}

Bytes deflate(const Bytes& raw) {
  // compressBound gives the largest size the output can have, so compress2 can't run out of room.
  // It then sets `size` to the bytes really written, and the buffer is cut to that.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) {
    throw std::runtime_error("deflate failed");
  }
  out.resize(size);
  return out;
}

Bytes inflate(const Bytes& compressed) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw std::runtime_error("inflateInit failed");
  Bytes out;
  std::array<std::uint8_t, 16384> buffer;
  // zlib declares the input pointer without const by default, but inflate only reads through it.
  stream.next_in = const_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  int result = Z_OK;
  // Each turn empties one buffer of output, so the result may be of any size. Z_STREAM_END ends
  // the loop normally; an input that is cut off ends it with Z_BUF_ERROR once no more progress is
  // possible.
  while (result == Z_OK) {
    stream.next_out = buffer.data();
    stream.avail_out = buffer.size();
    // The leading :: picks zlib's function; without it the name would find this namespace's own
    // inflate.
    result = ::inflate(&stream, Z_NO_FLUSH);
    // zlib leaves next_out behind the last byte it wrote, which marks the end of this turn's
    // output.
    out.insert(out.end(), buffer.data(), stream.next_out);
  }
  // Comes before the check so that zlib's state is released whether or not the stream was
  // complete.
  inflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("not a complete zlib stream");
  return out;
}

// For a plain image the number of scanlines comes from `rows`, for an interlaced one from
// `height`, so the two must agree.
Bytes scanlines(const samples& image, bool interlaced) {
  Bytes out;
  if (!interlaced) {
    for (const auto& row : image.rows) append_scanline(out, image, row, 0, 1);
    return out;
  }
  constexpr int x_start[7] = {0, 4, 0, 2, 0, 1, 0};
  constexpr int y_start[7] = {0, 0, 4, 0, 2, 0, 1};
  constexpr int x_step[7] = {8, 8, 4, 4, 2, 2, 1};
  constexpr int y_step[7] = {8, 8, 8, 4, 4, 2, 2};
  for (int pass = 0; pass < 7; ++pass) {
    // Without this test append_scanline would leave a lone filter byte for each row of the pass.
    // At width 4 it skips the second pass, which starts at column 4. A pass that starts below the
    // image needs no test, as its row loop doesn't run.
    if (x_start[pass] >= image.width) continue;  // an empty pass has no scanlines
    for (int y = y_start[pass]; y < image.height; y += y_step[pass]) {
      append_scanline(out, image, image.rows.at(static_cast<std::size_t>(y)), x_start[pass],
                      x_step[pass]);
    }
  }
  return out;
}

// The colour type is not checked against the image: it has to suit the number of channels, such as
// 2 for three channels or 3 for one. The added chunks are copied as they are, which lets a test
// place unknown, repeated or misplaced ones.
Bytes file(const samples& image, int color_type, bool interlaced, const Bytes& before_idat,
           const Bytes& after_idat) {
  Bytes out = signature();
  const Bytes header =
      ihdr(static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height),
           image.bit_depth, color_type, interlaced ? 1 : 0);
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), before_idat.begin(), before_idat.end());
  const Bytes idat = chunk("IDAT", deflate(scanlines(image, interlaced)));
  out.insert(out.end(), idat.begin(), idat.end());
  out.insert(out.end(), after_idat.begin(), after_idat.end());
  const Bytes end = chunk("IEND", {});
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

std::vector<chunk_record> chunks(const Bytes& file) {
  std::vector<chunk_record> records;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = be32(file, at);
    // The loop condition leaves at least 12 bytes from `at` on, so the subtraction can't wrap, and
    // comparing this way avoids adding a huge length to an offset.
    if (length > file.size() - at - 12) break;
    chunk_record record;
    record.type.assign(file.begin() + at + 4, file.begin() + at + 8);
    record.data.assign(file.begin() + at + 8, file.begin() + at + 8 + length);
    // A wrong CRC is recorded and the walk goes on; whether it matters is left to the caller.
    record.crc_matches = be32(file, at + 8 + length) == crc_of(record.type, record.data);
    records.push_back(std::move(record));
    at += 12 + length;
  }
  return records;
}

rgba_image quillon_png_pixels(const Bytes& file) {
  if (file.size() < 8 || Bytes(file.begin(), file.begin() + 8) != signature()) {
    throw std::runtime_error("no PNG signature");
  }
  rgba_image image;
  Bytes palette, alpha, stream;
  bool seen_idat = false;
  for (const chunk_record& chunk : chunks(file)) {
    if (!chunk.crc_matches) throw std::runtime_error(chunk.type + ": CRC does not match");
    if (chunk.type == "IHDR") {
      // The 13 bytes are width (0 to 3), height (4 to 7), bit depth (8), colour type (9),
      // compression (10), filter (11) and interlace (12).
      if (chunk.data.size() != 13 || chunk.data[8] != 8 || chunk.data[12] != 0) {
        throw std::runtime_error("not an 8-bit file without interlace");
      }
      image.width = static_cast<int>(be32(chunk.data, 0));
      image.height = static_cast<int>(be32(chunk.data, 4));
      image.color_type = chunk.data[9];
    } else if (chunk.type == "PLTE") {
      palette = chunk.data;
    } else if (chunk.type == "tRNS") {
      alpha = chunk.data;
    } else if (chunk.type == "grAb") {
      if (chunk.data.size() != 8) throw std::runtime_error("grAb not of 8 bytes");
      image.has_grab = true;
      image.grab_left = static_cast<std::int32_t>(be32(chunk.data, 0));
      image.grab_top = static_cast<std::int32_t>(be32(chunk.data, 4));
      // True when no IDAT has come before the grAb chunk, so a test can check the order in which
      // the chunks were written.
      image.grab_before_idat = !seen_idat;
    } else if (chunk.type == "IDAT") {
      seen_idat = true;
      // The data of all IDAT chunks forms one zlib stream, so it is joined here and inflated only
      // after the last chunk.
      stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
    }
  }
  // Also catches a file without IHDR, whose colour type is still the initial 0.
  if (image.color_type != 3 && image.color_type != 6) throw std::runtime_error("colour type");
  const std::size_t channels = image.color_type == 3 ? 1 : 4;
  const auto width = static_cast<std::size_t>(image.width);
  const Bytes raw = inflate(stream);
  // An exact match is required, because the loop below reads whole rows without further bounds
  // checks. A 4x3 RGBA image needs 3 * (1 + 16) = 51 bytes.
  if (raw.size() != static_cast<std::size_t>(image.height) * (1 + channels * width)) {
    throw std::runtime_error("image stream of the wrong size");
  }
  for (std::size_t at = 0; at < raw.size(); at += 1 + channels * width) {
    // Any other filter would store differences in place of samples, and the bytes are used below
    // as they stand.
    if (raw[at] != 0) throw std::runtime_error("a row with a filter");
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t* sample = raw.data() + at + 1 + channels * x;
      if (channels == 4) {
        image.pixels.push_back({sample[0], sample[1], sample[2], sample[3]});
        continue;
      }
      const std::size_t index = sample[0];
      // The last of the entry's three bytes must lie inside the palette. With 2 entries, 6 bytes,
      // index 1 reaches byte 5 and passes, while index 2 would need byte 8.
      if (3 * index + 2 >= palette.size()) throw std::runtime_error("index beyond PLTE");
      // tRNS may hold fewer entries than PLTE; the colours beyond its end are opaque.
      image.pixels.push_back({palette[3 * index], palette[3 * index + 1], palette[3 * index + 2],
                              index < alpha.size() ? alpha[index] : std::uint8_t{255}});
    }
  }
  return image;
}

const std::vector<damaged_case>& damaged_cases() {
  // Built once, on the first call, and shared by later ones, so the returned reference stays
  // valid.
  static const std::vector<damaged_case> cases = [] {
    const std::string damaged = "PNG file is damaged: ";
    const std::string too_large = "PNG image must be at most 320x200; this one is ";
    const Bytes grab_chunk = chunk("grAb", grab(1, 2));
    const Bytes base = rgb_samples_file(grab_chunk);
    const std::size_t idat = chunk_offset(base, "IDAT");
    const std::size_t iend = chunk_offset(base, "IEND");

    // 4x3 RGB needs 3 scanlines of 13 bytes; these streams hold other amounts or other data.
    const auto with_raw_stream = [](const Bytes& raw) {
      Bytes out = signature();
      const Bytes parts[] = {ihdr(4, 3, 8, 2), chunk("IDAT", deflate(raw)), chunk("IEND", {})};
      for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
      return out;
    };
    // Two complete rows, with the third missing altogether.
    Bytes short_stream(2 * 13, 0);
    Bytes bad_filter(3 * 13, 0);
    // Byte 13 is the filter type of the second row, as each row takes 13 bytes.
    bad_filter[13] = 5;
    Bytes not_zlib = signature();
    // The chunk has a correct CRC, so only its content is at fault: 0x5A5A leaves 4 when divided
    // by 31, and a zlib header must leave 0.
    for (const Bytes& part :
         {ihdr(4, 3, 8, 2), chunk("IDAT", Bytes(40, 0x5A)), chunk("IEND", {})}) {
      not_zlib.insert(not_zlib.end(), part.begin(), part.end());
    }

    // An indexed file whose pixels use entry 5 of a palette of 2 entries, and one without PLTE.
    samples indexed{2, 1, 1, 8, {{1, 5}}};
    const Bytes small_palette = chunk("PLTE", {0, 0, 0, 255, 255, 255});
    samples unindexed{2, 1, 1, 8, {{0, 1}}};

    Bytes huge_length = base;
    const Bytes text_chunk = chunk("tEXt", {'a', 0, 'b'});
    huge_length.insert(huge_length.begin() + static_cast<std::ptrdiff_t>(idat), text_chunk.begin(),
                       text_chunk.end());
    // The tEXt chunk was inserted where IDAT began, so `idat` is now the offset of its length
    // field, 00 00 00 03. Setting the top byte makes it 0x80000003.
    huge_length[idat] = 0x80;  // its length now reads 2^31 + 3

    const auto between_ihdr_and_idat = [&](const Bytes& chunks_to_add) {
      return rgb_samples_file(chunks_to_add);
    };
    Bytes idat_split = base;  // a tEXt chunk between two IDAT chunks
    {
      const Bytes raw =
          scanlines(samples{4,
                            3,
                            3,
                            8,
                            {std::vector<std::uint16_t>(12, 9), std::vector<std::uint16_t>(12, 9),
                             std::vector<std::uint16_t>(12, 9)}},
                    false);
      const Bytes stream = deflate(raw);
      // One valid stream is cut after 4 bytes and each piece framed with its own correct CRC, so
      // the tEXt chunk between them is all that is wrong. The expected message shows that the
      // first piece counts as the whole image stream.
      const Bytes first(stream.begin(), stream.begin() + 4);
      const Bytes second(stream.begin() + 4, stream.end());
      idat_split = signature();
      for (const Bytes& part : {ihdr(4, 3, 8, 2), chunk("IDAT", first), text_chunk,
                                chunk("IDAT", second), chunk("IEND", {})}) {
        idat_split.insert(idat_split.end(), part.begin(), part.end());
      }
    }
    Bytes no_idat = signature();
    for (const Bytes& part : {ihdr(4, 3, 8, 2), chunk("IEND", {})}) {
      no_idat.insert(no_idat.end(), part.begin(), part.end());
    }
    Bytes text_first = signature();
    for (const Bytes& part : {text_chunk, ihdr(4, 3, 8, 2)}) {
      text_first.insert(text_first.end(), part.begin(), part.end());
    }
    // The capital first letter marks a chunk as critical in PNG, so a reader that doesn't know it
    // may not skip it, as it may an unknown chunk with a small first letter.
    const Bytes critical = chunk("QUIL", {1, 2, 3});

    // Messages are compared as a whole, newline included. "IDAT data changed" alters the first
    // byte behind the 2-byte zlib header, whose lowest bit marks the final block, so decoding runs
    // on past the real end. Cutting at 20 leaves only the width of IHDR, whose fields start at 16.
    // The cases with huge dimensions pair them with many bytes per pixel, so computing a size
    // before checking the limits would give enormous numbers.
    return std::vector<damaged_case>{
        {"IHDR checksum", with_bad_crc(base, "IHDR"), damaged + "IHDR: CRC error\n"},
        {"grAb checksum", with_bad_crc(base, "grAb"), damaged + "grAb: CRC error\n"},
        {"IDAT checksum", with_bad_crc(base, "IDAT"), damaged + "IDAT: CRC error\n"},
        {"IEND checksum", with_bad_crc(base, "IEND"), damaged + "IEND: CRC error\n"},
        {"IDAT data changed", with_byte_flipped(base, idat + 10),
         damaged + "IDAT: invalid block type\n"},
        {"file ends in IDAT", cut(base, idat + 12), damaged + "the file ends early\n"},
        {"file ends before IEND", cut(base, iend), damaged + "the file ends early\n"},
        {"file ends in IHDR", cut(base, 20), damaged + "the file ends early\n"},
        {"signature only", signature(), damaged + "the file ends early\n"},
        {"image stream too short", with_raw_stream(short_stream),
         damaged + "Not enough image data\n"},
        {"image stream not zlib", not_zlib, damaged + "IDAT: incorrect header check\n"},
        {"scanline filter 5", with_raw_stream(bad_filter), damaged + "bad adaptive filter value\n"},
        {"width 321", with_header(321, 200, 8, 2), too_large + "321x200\n"},
        {"height 201", with_header(320, 201, 8, 2), too_large + "320x201\n"},
        {"100000 x 100000", with_header(100000, 100000, 8, 6), too_large + "100000x100000\n"},
        {"width 2^31 - 1", with_header(0x7FFFFFFF, 1, 16, 6), too_large + "2147483647x1\n"},
        {"width 2^32 - 1", with_header(0xFFFFFFFF, 1, 8, 2),
         damaged + "PNG unsigned integer out of range\n"},
        {"width 0", with_header(0, 3, 8, 2), damaged + "Image width is zero in IHDR\n"},
        {"height 0", with_header(4, 0, 8, 2), damaged + "Image height is zero in IHDR\n"},
        {"bit depth 3", with_header(4, 3, 3, 0), damaged + "Invalid bit depth in IHDR\n"},
        {"RGB of 4 bits", with_header(4, 3, 4, 2),
         damaged + "Invalid color type/bit depth combination in IHDR\n"},
        {"colour type 1", with_header(4, 3, 8, 1), damaged + "Invalid color type in IHDR\n"},
        {"compression method 1", with_header(4, 3, 8, 2, 1),
         damaged + "Unknown compression method in IHDR\n"},
        {"filter method 1", with_header(4, 3, 8, 2, 0, 1),
         damaged + "Invalid filter method in IHDR\n"},
        {"interlace method 2", with_header(4, 3, 8, 2, 0, 0, 2),
         damaged + "Unknown interlace method in IHDR\n"},
        {"IHDR not first", text_first, damaged + "tEXt: missing IHDR\n"},
        {"no IDAT", no_idat, damaged + "IEND: out of place\n"},
        {"IDAT chunks apart", idat_split, damaged + "Not enough image data\n"},
        {"palette without PLTE", file(unindexed, 3, false),
         damaged + "IDAT: Missing PLTE before IDAT\n"},
        {"index beyond PLTE", file(indexed, 3, false, small_palette),
         damaged + "pixel index 5 beyond the 2 palette entries\n"},
        {"unknown critical chunk", between_ihdr_and_idat(critical),
         damaged + "QUIL: unhandled critical chunk\n"},
        {"chunk length 2^31 + 3", huge_length, damaged + "PNG unsigned integer out of range\n"},
        {"grAb of 7 bytes", between_ihdr_and_idat(chunk("grAb", {0, 0, 0, 1, 0, 0, 2})),
         damaged + "grAb chunk of 7 bytes instead of 8\n"},
        {"grAb of 0 bytes", between_ihdr_and_idat(chunk("grAb", {})),
         damaged + "grAb chunk of 0 bytes instead of 8\n"},
        // Refused at its header: none of what it claims is read.
        {"grAb claiming 2^31 - 1 bytes", from_chunks({ihdr(4, 3, 8, 2),
                                                      chunk_claiming("grAb", 0x7FFFFFFF)}),
         damaged + "grAb chunk of 2147483647 bytes instead of 8\n"},
        {"two grAb chunks", rgb_samples_file(grab_chunk, grab_chunk),
         damaged + "more than one grAb chunk\n"},
        {"grAb left 32768", between_ihdr_and_idat(chunk("grAb", grab(32768, 0))),
         "PNG grAb offsets must be from -32768 to 32767, not 32768,0\n"},
        {"grAb top -32769", between_ihdr_and_idat(chunk("grAb", grab(5, -32769))),
         "PNG grAb offsets must be from -32768 to 32767, not 5,-32769\n"},
    };
  }();
  return cases;
}

const std::vector<damaged_case>& hostile_cases() {
  static const std::vector<damaged_case> cases = [] {
    const std::string damaged = "PNG file is damaged: ";
    // 44 bytes: signature, IHDR, and a text chunk claiming 2^31 - 1 bytes of which 3 follow.
    Bytes huge_text = from_chunks({ihdr(4, 3, 8, 2), chunk_claiming("tEXt", 0x7FFFFFFF)});
    // These are the only data bytes; no CRC follows, so the file ends inside the chunk.
    huge_text.insert(huge_text.end(), {'a', 0, 'b'});

    // The keyword, the zero that ends it, and the compression method 0; the zlib stream follows
    // directly.
    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    // A million equal bytes shrink about a thousandfold, so each chunk takes roughly 1 KB in the
    // file. Expanding all 1,200 would produce 1.2 billion bytes.
    const Bytes compressed = deflate(Bytes(1000000, 'a'));
    text.insert(text.end(), compressed.begin(), compressed.end());
    const Bytes zTXt = chunk("zTXt", text);
    Bytes many_texts;
    for (int i = 0; i < 1200; ++i) many_texts.insert(many_texts.end(), zTXt.begin(), zTXt.end());

    // The zTXt case has an empty message because the file is valid and must be read. The cases
    // past the last row come in both layouts, since an interlaced image ends with its last pass
    // and not simply with its bottom row.
    return std::vector<damaged_case>{
        {"tEXt claiming 2^31 - 1 bytes", huge_text, damaged + "the file ends early\n"},
        {"1,200 zTXt chunks of 1 MB", rgb_samples_file(many_texts), ""},
        {"grAb of 2 MB", rgb_samples_file(chunk("grAb", Bytes(2 << 20, 0))),
         damaged + "grAb chunk of 2097152 bytes instead of 8\n"},
        {"16 MiB past the last row", with_zeros_past_the_last_row(16 << 20, false),
         damaged + "image data past the last row\n"},
        {"16 MiB past the last row, interlaced", with_zeros_past_the_last_row(16 << 20, true),
         damaged + "image data past the last row\n"},
    };
  }();
  return cases;
}

}  // namespace qtest::png
