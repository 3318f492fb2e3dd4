// SPDX-License-Identifier: GPL-2.0-or-later
#include "file_image.h"

#include <sys/mman.h>

#include "failure.h"

namespace quillon {

file_image::file_image(std::size_t size) : data_(nullptr), size_(size) {
  // An empty mapping is refused by the system; one page stands in for it.
  void* memory = ::mmap(nullptr, size == 0 ? 1 : size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (memory == MAP_FAILED) throw fatal_error(status_wad, "Can't allocate graphic buffer\n");
  data_ = static_cast<std::uint8_t*>(memory);
}

file_image::~file_image() { ::munmap(data_, size_ == 0 ? 1 : size_); }

}  // namespace quillon
