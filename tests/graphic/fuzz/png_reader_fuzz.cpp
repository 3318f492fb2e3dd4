// libFuzzer target for the PNG reader: whatever the bytes, the reader either gives a picture of
// 1..320 x 1..200 pixels whose buffers hold exactly its pixels, or refuses with status 6 and one
// of its messages; it never reads outside its buffers (the sanitizers watch that).
#include <cstdint>
#include <cstdio>
#include <string>

#include "failure.h"
#include "png_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;  // fmemopen takes no empty buffer
  std::FILE* in = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (in == nullptr) return 0;
  try {
    const quillon::png_picture image = quillon::read_png(in);
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    if (image.width < 1 || image.width > 320 || image.height < 1 || image.height > 200 ||
        image.pixels.size() != pixels || image.invis.size() != pixels) {
      __builtin_trap();
    }
    for (const std::uint8_t transparent : image.invis) {
      if (transparent > 1) __builtin_trap();
    }
  } catch (const quillon::fatal_error& failure) {
    const std::string& message = failure.message();
    if (failure.status() != quillon::status_ppm ||
        (message.rfind("PNG ", 0) != 0 && message != "Error reading file\n") ||
        message.back() != '\n') {
      __builtin_trap();
    }
  }
  std::fclose(in);
  return 0;
}
