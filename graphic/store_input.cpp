// SPDX-License-Identifier: GPL-2.0-or-later
#include "store_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include "failure.h"
#include "ppm_input.h"

namespace quillon {

matched_image match_png_colors(png_picture picture, color_matcher& matcher) {
  matched_image image;
  image.width = picture.width;
  image.height = picture.height;
  image.file_point = picture.grab;
  const std::size_t pixels = picture.pixels.size();
  image.map = allocate_buffer<std::uint8_t>(pixels, 0, "Can't allocate map buffer\n", status_ppm);
  image.invis = std::move(picture.invis);
  for (std::size_t n = 0; n < pixels; ++n) {
    if (image.invis[n] == 0) image.map[n] = matcher.match_color(picture.pixels[n]);
  }
  return image;
}

matched_image read_store_file(std::FILE* in, color_matcher& matcher) {
  if (starts_with_png_signature(in)) return match_png_colors(read_png(in), matcher);
  return read_ppm(in, matcher);
}

matched_image load_store_file(const std::string& path, const palette& colors) {
  const fatal_error not_found(status_input, "Input file not found, aborting...\n");
  // O_NONBLOCK: a FIFO must not block the open; it is then refused like any file that is not
  // a regular one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw not_found;
  struct stat info {};
  std::FILE* stream = nullptr;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
      (stream = ::fdopen(fd, "rb")) == nullptr) {
    ::close(fd);
    throw not_found;
  }
  // Only read: an error of the close cannot concern the WAD or the picture already read.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(stream, &std::fclose);
  color_matcher matcher(colors);
  return read_store_file(in.get(), matcher);
}

}  // namespace quillon
