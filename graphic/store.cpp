// SPDX-License-Identifier: GPL-2.0-or-later
#include "store.h"

#include <cstring>
#include <vector>

#include "failure.h"
#include "picture.h"
#include "wad.h"
#include "wad_access.h"
#include "wad_journal.h"

namespace quillon {

namespace {

fatal_error refused(const std::string& name, const dir_entry& entry, const char* why) {
  return fatal_error(status_wad,
                     format_message("Graphic %s is not stored: its lump (offset %lu, %ld bytes) "
                                    "%s\n",
                                    name.c_str(), static_cast<unsigned long>(entry.data_offset),
                                    static_cast<long>(entry.data_size), why));
}

// The lump's space must be the WAD's own data: not the header, not the directory, and not
// beyond the end of the file, so that a broken entry never makes the store overwrite either or
// grow the file.
void check_target(wad_file& wad, const std::string& name, const dir_entry& entry,
                  std::uint64_t file_length) {
  if (entry.data_size < static_cast<std::int32_t>(picture_header_size)) {
    throw fatal_error(status_wad,
                      format_message("Graphic %s is not a picture: its lump has %ld bytes\n",
                                     name.c_str(), static_cast<long>(entry.data_size)));
  }
  wad_header header;
  if (!read_wad_header(wad, header)) throw refused(name, entry, "lies in a WAD without a header");
  const std::uint64_t begin = entry.data_offset;
  const std::uint64_t end = begin + static_cast<std::uint64_t>(entry.data_size);
  const std::uint64_t directory_begin = header.dir_offset;
  const std::uint64_t directory_end =
      directory_begin + dir_entry_size * static_cast<std::uint64_t>(header.entry_count);
  if (begin < wad_header_size) throw refused(name, entry, "overlaps the WAD's header");
  if (begin < directory_end && directory_begin < end) {
    throw refused(name, entry, "overlaps the WAD's directory");
  }
  if (end > file_length) throw refused(name, entry, "runs past the end of the WAD");
}

}  // namespace

std::pair<std::int16_t, std::int16_t> insertion_point(
    std::int16_t insert_x, std::int16_t insert_y, const matched_image& image,
    const std::optional<picture_header>& replaced) {
  if (insert_x == 0 && insert_y == 0 && !image.file_point && replaced &&
      replaced->width == image.width && replaced->height == image.height) {
    return {replaced->left_offset, replaced->top_offset};
  }
  // In -i values and the defaults 0 cannot be given, so 320 and 200 are how it is asked for.
  const auto given_or_default = [](std::int16_t given, int fallback, int means_zero) {
    const int value = given != 0 ? given : fallback;
    return static_cast<std::int16_t>(value == means_zero ? 0 : value);
  };
  const std::int16_t left = insert_x != 0 || !image.file_point
                                ? given_or_default(insert_x, image.width / 2, 320)
                                : image.file_point->first;
  const std::int16_t top = insert_y != 0 || !image.file_point
                               ? given_or_default(insert_y, image.height, 200)
                               : image.file_point->second;
  return {left, top};
}

void store_picture(wad_file& wad, const std::string& graphic_name, const matched_image& image,
                   std::int16_t insert_x, std::int16_t insert_y) {
  const encoded_columns columns = encode_columns(image.map, image.invis, image.width, image.height);
  store_into_lump(wad, graphic_name, find_lump(wad, graphic_name), image, columns, insert_x,
                  insert_y);
}

void store_into_lump(wad_file& wad, const std::string& graphic_name, const found_lump& lump,
                     const matched_image& image, const encoded_columns& columns,
                     std::int16_t insert_x, std::int16_t insert_y) {
  std::uint64_t old_length = 0;
  if (const int error = wad.storage().length(old_length); error != 0) {
    throw fatal_error(status_wad_write,
                      format_message("Failed to store %s: finding the WAD's length: %s; the WAD "
                                     "is unchanged\n",
                                     graphic_name.c_str(), std::strerror(error)));
  }
  check_target(wad, graphic_name, lump.entry, old_length);

  // The lump's current picture header, for the insertion point of a file that carries none.
  std::uint8_t current[picture_header_size];
  if (wad.read_at(lump.entry.data_offset, current) != sizeof current) {
    throw fatal_error(status_wad,
                      format_message("WAD ends inside the graphic %s\n", graphic_name.c_str()));
  }
  const auto [left, top] =
      insertion_point(insert_x, insert_y, image, parse_picture_header(current));
  const picture_header header{static_cast<std::int16_t>(image.width),
                              static_cast<std::int16_t>(image.height), left, top};
  const bytes picture = lump_bytes(header, columns);

  // A picture that fits is written over the lump's own space and the entry stays as it is;
  // bytes that another entry points at too are never written over. Otherwise the picture goes
  // behind the end of the file and the entry points there.
  wad_journal::transaction change(wad.storage());
  const dir_entry& old_entry = lump.entry;
  if (static_cast<std::int64_t>(picture.size()) <= old_entry.data_size &&
      !space_is_shared(wad, lump)) {
    change.write(old_entry.data_offset, picture);
  } else {
    if (old_length > UINT32_MAX) {
      throw fatal_error(status_wad, format_message("WAD too large to hold %s at its end\n",
                                                   graphic_name.c_str()));
    }
    dir_entry at_end = old_entry;
    at_end.data_offset = static_cast<std::uint32_t>(old_length);
    at_end.data_size = static_cast<std::int32_t>(picture.size());
    change.write(old_length, picture);
    change.write(lump.entry_offset, entry_bytes(at_end));
  }

  const wad_journal::commit_result result = change.commit();
  if (result.committed()) return;
  const std::string failure = format_message("Failed to store %s: %s: %s", graphic_name.c_str(),
                                             step_text(result.failed), std::strerror(result.error));
  throw fatal_error(
      status_wad_write,
      failure + (result.wad_unchanged ? "; the WAD is unchanged\n"
                                      : "; rolling it back failed too, so the WAD is not as it was "
                                        "until the next run rolls it back from its journal\n"));
}

}  // namespace quillon
