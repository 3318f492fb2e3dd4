// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target: a whole store on a WAD held in memory. Input: one byte choosing the changing
// call that fails (0: none), one byte of flags (bit 0: the failing write writes half its bytes
// first; bit 1: the store is given the insertion point -i 5,7), the picture's width and height
// (1 to 16 each), width x height pixels (255 transparent), then the WAD's bytes. The picture is
// stored as PIC.
//
// A store that fails leaves the bytes identical. One that succeeds changes nothing but PIC's
// entry (offset and size), the bytes of the picture written in place, and bytes appended at
// the end, which then are exactly the picture that the entry points at.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "failure.h"
#include "memory_wad.h"
#include "store.h"
#include "wad.h"

namespace {

std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int failing_call = data[0];
  const bool partial = (data[1] & 1) != 0;
  const bool given_point = (data[1] & 2) != 0;
  const int width = data[2] % 16 + 1;
  const int height = data[3] % 16 + 1;
  const std::size_t pixels = static_cast<std::size_t>(width * height);
  if (size < 4 + pixels) return 0;
  quillon::matched_image image;
  image.width = width;
  image.height = height;
  for (std::size_t i = 0; i < pixels; ++i) {
    image.invis.push_back(data[4 + i] == 255 ? 1 : 0);
    image.map.push_back(data[4 + i]);
  }
  const std::vector<std::uint8_t> before(data + 4 + pixels, data + size);

  qtest::memory_wad_file wad(before);
  if (failing_call != 0) wad.fail_call(failing_call, EIO, partial);
  quillon::found_lump target;
  try {
    target = quillon::find_lump(wad, "PIC");
  } catch (const quillon::fatal_error&) {
  }
  try {
    quillon::store_picture(wad, "PIC", image, given_point ? 5 : 0, given_point ? 7 : 0);
  } catch (const quillon::fatal_error& failure) {
    // One failing call: the undo always succeeds.
    if (wad.bytes() != before) std::abort();
    if (failure.status() == quillon::status_wad_write &&
        !failure.message().ends_with("; the WAD is unchanged\n")) {
      std::abort();
    }
    return 0;
  }

  const std::vector<std::uint8_t>& after = wad.bytes();
  const std::uint64_t at = target.entry_offset;
  const std::uint64_t offset = le32(after, at);
  const std::uint64_t stored = le32(after, at + 4);
  const bool appended = after.size() != before.size();
  if (appended && (offset != before.size() || after.size() != before.size() + stored)) std::abort();
  for (std::size_t i = 0; i < before.size(); ++i) {
    const bool entry = i >= at && i < at + 8;
    const bool in_place = !appended && i >= offset && i < offset + stored;
    if (after[i] != before[i] && !entry && !in_place) std::abort();
  }
  if (!appended &&
      !std::equal(after.begin() + static_cast<long>(at), after.begin() + static_cast<long>(at) + 8,
                  before.begin() + static_cast<long>(at))) {
    std::abort();  // a picture written in place leaves its entry as it was
  }
  return 0;
}
