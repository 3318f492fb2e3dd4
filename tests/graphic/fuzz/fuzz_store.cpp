// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target: a whole store on a WAD and its journal held in memory. Input: one byte
// choosing the call of the store's transaction that fails (0: none), one byte of flags (bit 0:
// the failing call takes effect before it fails, or a cut-off one puts in 7 of its bytes; bit
// 1: the store is given the insertion point -i 5,7; bit 2: the call is cut off by a power cut
// instead), the picture's width and height (1 to 16 each), width x height pixels (255
// transparent), then the WAD's bytes. The picture is stored as PIC.
//
// A store that fails leaves the bytes identical and no journal; one cut off by a power cut
// leaves them identical once the journal is recovered. One that succeeds leaves no journal, and
// changes no byte but the new picture's own bytes and, for an append, the offset and size in PIC's
// entry: the picture, built here from the pixels on its own, lies either in PIC's old space, which
// then held no byte of any other entry and was large enough, with the entry and the file's length
// unchanged; or behind the old end of the file, which grew by exactly the picture, with the entry
// pointing there. Other lumps, the directory and the header are never touched.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "failure.h"
#include "memory_wad.h"
#include "store.h"
#include "wad.h"
#include "wad_journal.h"

namespace {

using bytes = std::vector<std::uint8_t>;

std::uint32_t le32(const bytes& data, std::uint64_t at) {
  return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
         static_cast<std::uint32_t>(data[at + 2]) << 16 |
         static_cast<std::uint32_t>(data[at + 3]) << 24;
}

void put16(bytes& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The picture lump of the pixels: header, column offsets, and per column its runs of opaque
// pixels as posts (top row, count, a copy of the first pixel, the pixels, a copy of the last),
// closed by 0xFF.
bytes expected_picture(const bytes& pixels, int width, int height, int left, int top) {
  bytes columns;
  std::vector<std::uint32_t> offsets;
  for (int c = 0; c < width; ++c) {
    offsets.push_back(static_cast<std::uint32_t>(8 + 4 * width + columns.size()));
    for (int r = 0; r < height;) {
      const auto pixel = [&](int row) { return pixels[static_cast<std::size_t>(row * width + c)]; };
      if (pixel(r) == 255) {
        ++r;
        continue;
      }
      const int first = r;
      while (r < height && pixel(r) != 255) ++r;
      columns.insert(columns.end(), {static_cast<std::uint8_t>(first),
                                     static_cast<std::uint8_t>(r - first), pixel(first)});
      for (int row = first; row < r; ++row) columns.push_back(pixel(row));
      columns.push_back(pixel(r - 1));
    }
    columns.push_back(0xFF);
  }
  bytes out;
  for (const int field : {width, height, left, top}) put16(out, field);
  for (const std::uint32_t offset : offsets) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(offset >> (8 * i)));
  }
  out.insert(out.end(), columns.begin(), columns.end());
  return out;
}

// Whether an entry other than the one at `entry_at` points at any byte of [begin, end).
bool another_entry_points_into(const bytes& wad, std::uint64_t entry_at, std::uint64_t begin,
                               std::uint64_t end) {
  const std::uint64_t count = le32(wad, 4);
  const std::uint64_t directory = le32(wad, 8);
  for (std::uint64_t i = 0; i < count && directory + 16 * (i + 1) <= wad.size(); ++i) {
    const std::uint64_t at = directory + 16 * i;
    const std::uint64_t offset = le32(wad, at);
    const std::uint64_t size = le32(wad, at + 4);
    if (at != entry_at && size != 0 && offset < end && begin < offset + size) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int failing_call = data[0];
  const bool takes_effect = (data[1] & 1) != 0;
  const bool given_point = (data[1] & 2) != 0;
  const bool power_cut = (data[1] & 4) != 0;
  const int width = data[2] % 16 + 1;
  const int height = data[3] % 16 + 1;
  const std::size_t pixel_count = static_cast<std::size_t>(width * height);
  if (size < 4 + pixel_count) return 0;
  const bytes pixels(data + 4, data + 4 + pixel_count);
  quillon::matched_image image;
  image.width = width;
  image.height = height;
  for (const std::uint8_t pixel : pixels) {
    image.invis.push_back(pixel == 255 ? 1 : 0);
    image.map.push_back(pixel);
  }
  const bytes before(data + 4 + pixel_count, data + size);

  qtest::memory_wad_file wad(before);
  if (failing_call != 0 && power_cut) {
    wad.store.cut_power_at(failing_call, takes_effect ? 7 : 0);
  } else if (failing_call != 0 && takes_effect) {
    wad.store.fail_after_at(failing_call, EIO);
  } else if (failing_call != 0) {
    wad.store.fail_at(failing_call, EIO);
  }
  quillon::found_lump target;
  try {
    target = quillon::find_lump(wad, "PIC");
  } catch (const quillon::fatal_error&) {
  }
  try {
    quillon::store_picture(wad, "PIC", image, given_point ? 5 : 0, given_point ? 7 : 0);
  } catch (const wad_journal::memory_storage::power_cut&) {
    wad.store.clear_calls();
    if (!wad_journal::recover(wad.store).ok() || wad.bytes() != before || wad.store.journal) {
      std::abort();
    }
    return 0;
  } catch (const quillon::fatal_error& failure) {
    // One failing call: the rollback always succeeds.
    if (wad.bytes() != before || wad.store.journal) std::abort();
    if (failure.status() == quillon::status_wad_write &&
        !failure.message().ends_with("; the WAD is unchanged\n")) {
      std::abort();
    }
    return 0;
  }

  if (wad.store.journal) std::abort();
  const bytes& after = wad.bytes();
  const std::uint64_t at = target.entry_offset;
  const std::uint64_t old_offset = le32(before, at);
  const std::uint64_t old_size = le32(before, at + 4);
  // The insertion point: -i 5,7; else, the image carrying none, the old picture's when it has
  // the same size; else the middle of the bottom line.
  const auto old_field = [&](std::size_t field) {
    return static_cast<std::int16_t>(before[old_offset + 2 * field] |
                                     before[old_offset + 2 * field + 1] << 8);
  };
  const bool keeps_old_point = !given_point && old_field(0) == width && old_field(1) == height;
  const int left = given_point ? 5 : keeps_old_point ? old_field(2) : width / 2;
  const int top = given_point ? 7 : keeps_old_point ? old_field(3) : height;
  const bytes picture = expected_picture(pixels, width, height, left, top);
  const bool appended = after.size() != before.size();
  std::uint64_t begin = old_offset;
  if (appended) {
    begin = before.size();
    if (after.size() != before.size() + picture.size()) std::abort();
    if (le32(after, at) != before.size() || le32(after, at + 4) != picture.size()) std::abort();
  } else {
    if (picture.size() > old_size) std::abort();
    if (another_entry_points_into(before, at, old_offset, old_offset + old_size)) std::abort();
  }
  if (!std::equal(picture.begin(), picture.end(), after.begin() + static_cast<long>(begin))) {
    std::abort();
  }
  for (std::size_t i = 0; i < before.size(); ++i) {
    const bool moved_entry = appended && i >= at && i < at + 8;
    const bool picture_byte = i >= begin && i < begin + picture.size();
    if (after[i] != before[i] && !moved_entry && !picture_byte) std::abort();
  }
  return 0;
}
