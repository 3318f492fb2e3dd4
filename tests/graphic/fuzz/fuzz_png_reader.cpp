// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target: the -s file's reading when it is a PNG, from the signature to the matched
// colours. The input's first 8 bytes are taken as the PNG signature whatever they are, so that
// every input goes to the PNG reader. Every input is read or refused with status 6 and a message
// of the PNG reader's own, without reading outside its buffers (the sanitizers watch that); an
// image read has a size within 320 x 200 and one byte a pixel in each buffer, each
// transparency flag 0 or 1.
//
// A mutated chunk would fail its checksum and stop the reading there, so the target has a
// mutator of its own: after libFuzzer's mutation, the input is walked chunk by chunk behind the
// signature and each chunk's CRC is set to that of its type and data, so that the mutation
// reaches the code past libpng's checksum test.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "failure.h"
#include "store_input.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size,
                                        std::size_t max_size);

namespace {

std::uint32_t get_be32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
         static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

void put_be32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// An image stream mutated as the scanlines it holds (filter types, samples, its length), then
// compressed again: a change to the compressed bytes alone seldom inflates. False when the
// stream does not inflate by itself or the result does not fit in `room`.
bool mutate_image_stream(std::vector<std::uint8_t>& body, std::size_t length, std::size_t room) {
  std::vector<std::uint8_t> raw(1 << 20);
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, body.data(), static_cast<uLong>(length)) != Z_OK) {
    return false;
  }
  raw_size = LLVMFuzzerMutate(raw.data(), raw_size, raw.size());
  uLongf size = compressBound(raw_size);
  std::vector<std::uint8_t> compressed(size);
  if (compress2(compressed.data(), &size, raw.data(), raw_size, 1) != Z_OK || size > room) {
    return false;
  }
  compressed.resize(size);
  body = std::move(compressed);
  return true;
}

// Mutates the data of one chunk that lies wholly in the input, chosen by `pick`, and sets its
// length to the data's new size; the chunks behind it move with it.
std::size_t mutate_one_chunk(std::uint8_t* data, std::size_t size, std::size_t max_size,
                             unsigned pick) {
  std::vector<std::size_t> starts;
  for (std::size_t at = quillon::png_signature.size();
       at + 12 <= size && get_be32(data + at) <= size - at - 12; at += 12 + get_be32(data + at)) {
    starts.push_back(at);
  }
  if (starts.empty()) return LLVMFuzzerMutate(data, size, max_size);
  const std::size_t at = starts[pick % starts.size()];
  const std::size_t length = get_be32(data + at);
  const std::size_t room = std::min(max_size - size + length, 2 * length + 64);
  std::vector<std::uint8_t> body(data + at + 8, data + at + 8 + length);
  body.resize(std::max(room, length));
  std::size_t new_length = 0;
  if (std::memcmp(data + at + 4, "IDAT", 4) == 0 && mutate_image_stream(body, length, room)) {
    new_length = body.size();
  } else {
    new_length = LLVMFuzzerMutate(body.data(), length, body.size());
  }
  const std::size_t tail = at + 8 + length;  // the CRC and the chunks behind
  std::memmove(data + at + 8 + new_length, data + tail, size - tail);
  std::memcpy(data + at + 8, body.data(), new_length);
  put_be32(data + at, static_cast<std::uint32_t>(new_length));
  return size - length + new_length;
}

}  // namespace

// Half the mutations change one chunk's data, the others the input as a whole. Then one in 16
// keeps the checksums as they come, so that the checksum refusals stay reached. A last chunk
// whose length runs past the end of the input is, in half the other cases, cut to what is left,
// so that a mutation that grows or shrinks the input does not leave that chunk unread; else
// it is kept, for the reading of lengths that lie.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
  std::minstd_rand choice(seed);
  size = choice() % 2 == 0 ? mutate_one_chunk(data, size, max_size, choice())
                           : LLVMFuzzerMutate(data, size, max_size);
  if (choice() % 16 == 0) return size;
  const bool cut_last = choice() % 2 == 0;
  std::size_t at = quillon::png_signature.size();
  while (at + 12 <= size) {
    std::uint32_t length = get_be32(data + at);
    if (length > size - at - 12) {
      if (!cut_last) break;
      length = static_cast<std::uint32_t>(size - at - 12);
      put_be32(data + at, length);
    }
    put_be32(data + at + 8 + length,
             static_cast<std::uint32_t>(crc32(0, data + at + 4, static_cast<uInt>(length + 4))));
    at += 12 + length;
  }
  return size;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file(quillon::png_signature.begin(), quillon::png_signature.end());
  if (size > file.size()) file.insert(file.end(), data + file.size(), data + size);
  std::FILE* in = ::fmemopen(file.data(), file.size(), "rb");
  if (in == nullptr) return 0;
  quillon::palette colors;
  for (int i = 0; i < 256; ++i) {
    colors[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * 37),
                                           static_cast<std::uint8_t>(i * 101),
                                           static_cast<std::uint8_t>(255 - i)};
  }
  quillon::color_matcher matcher(colors);
  try {
    const quillon::matched_image image = quillon::read_store_file(in, matcher);
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    if (image.width < 1 || image.width > 320 || image.height < 1 || image.height > 200 ||
        image.map.size() != pixels || image.invis.size() != pixels ||
        std::any_of(image.invis.begin(), image.invis.end(), [](auto t) { return t > 1; })) {
      std::abort();
    }
  } catch (const quillon::fatal_error& failure) {
    const std::string& message = failure.message();
    if (failure.status() != quillon::status_ppm ||
        (message.rfind("PNG ", 0) != 0 && message != "Error reading file\n") ||
        message.back() != '\n') {
      std::abort();
    }
  }
  std::fclose(in);
  return 0;
}
