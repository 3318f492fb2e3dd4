// SPDX-License-Identifier: GPL-2.0-or-later
#include "checksum.h"

#include <dlfcn.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace wad_journal {
namespace {

using crc32_fn = decltype(&::crc32);

// zlib's crc32, from the library named by its soname (WAD_JOURNAL_ZLIB); kept loaded until the
// program ends. Null when it cannot be loaded.
crc32_fn loaded_crc32() {
  static const crc32_fn function = [] {
    void* library = ::dlopen(WAD_JOURNAL_ZLIB, RTLD_NOW | RTLD_LOCAL);
    return library != nullptr ? reinterpret_cast<crc32_fn>(::dlsym(library, "crc32")) : nullptr;
  }();
  return function;
}

}  // namespace

bool checksum_ready() { return loaded_crc32() != nullptr; }

std::uint32_t checksum(std::span<const std::uint8_t> bytes) {
  const crc32_fn crc32 = loaded_crc32();
  if (crc32 == nullptr) {
    std::fprintf(stderr, "Can't load %s for the journal's checksum\n", WAD_JOURNAL_ZLIB);
    std::abort();
  }
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most a uInt at a time.
  while (!bytes.empty()) {
    const std::size_t piece = std::min<std::size_t>(bytes.size(), 1u << 30);
    crc = crc32(crc, bytes.data(), static_cast<uInt>(piece));
    bytes = bytes.subspan(piece);
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace wad_journal
