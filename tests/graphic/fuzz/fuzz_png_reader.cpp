// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target: the -s file's reading when it is a PNG, from the signature to the matched
// colours. The input's first 8 bytes are taken as the PNG signature whatever they are, so that
// every input goes to the PNG reader. Every input is read or refused with status 6 and a message
// of the PNG reader's own, without reading outside its buffers (the sanitizers watch that); an
// image read has a size within 320 x 200 and one byte a pixel in each buffer, each
// transparency flag 0 or 1.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "failure.h"
#include "store_input.h"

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
