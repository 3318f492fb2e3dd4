// SPDX-License-Identifier: GPL-2.0-or-later
#include "store.h"

#include <cstring>
#include <functional>
#include <vector>

#include "failure.h"
#include "picture.h"
#include "wad.h"

namespace quillon {

namespace {

using span = std::span<const std::uint8_t>;

// One change to the WAD, flushed to disk before the next, with the change that takes it back.
// Both may be run on a WAD where the change happened only in part, or not at all.
struct step {
  const char* what;
  std::function<int()> apply;
  std::function<int()> undo;
};

class store_transaction {
 public:
  store_transaction(wad_file& wad, std::string name) : wad_(wad), name_(std::move(name)) {}

  int durable_write(std::uint64_t offset, span data) {
    const int error = wad_.write_at(offset, data);
    return error != 0 ? error : wad_.sync();
  }
  int durable_truncate(std::uint64_t length) {
    const int error = wad_.truncate(length);
    return error != 0 ? error : wad_.sync();
  }

  // Applies the step; when it fails, undoes it and every step before it and throws.
  void run(step next) {
    done_.push_back(std::move(next));
    const int error = done_.back().apply();
    if (error != 0) fail(done_.back().what, error);
  }

 private:
  [[noreturn]] void fail(const char* what, int error) {
    const std::string failure =
        format_message("Failed to store %s: %s: %s", name_.c_str(), what, std::strerror(error));
    for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
      if (const int undo_error = it->undo(); undo_error != 0) {
        throw fatal_error(status_wad_write,
                          failure + format_message("; undoing it failed too (%s: %s), so the WAD "
                                                   "is not as it was\n",
                                                   it->what, std::strerror(undo_error)));
      }
    }
    throw fatal_error(status_wad_write, failure + "; the WAD is unchanged\n");
  }

  wad_file& wad_;
  std::string name_;
  std::vector<step> done_;
};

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
  const std::uint64_t old_length = wad.length();
  check_target(wad, graphic_name, lump.entry, old_length);
  if (old_length > UINT32_MAX) {
    throw fatal_error(
        status_wad, format_message("WAD too large to hold %s at its end\n", graphic_name.c_str()));
  }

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

  const dir_entry old_entry = lump.entry;
  dir_entry at_end = old_entry;
  at_end.data_offset = static_cast<std::uint32_t>(old_length);
  at_end.data_size = static_cast<std::int32_t>(picture.size());
  const auto old_entry_bytes = entry_bytes(old_entry);
  const auto at_end_bytes = entry_bytes(at_end);
  const std::uint64_t entry_at = lump.entry_offset;

  // A picture that fits is written over the lump's space once the entry points at its staged
  // copy; the space's old bytes are kept to be written back if a later step fails.
  const bool fits = static_cast<std::int64_t>(picture.size()) <= old_entry.data_size;
  bytes old_bytes;
  if (fits) {
    old_bytes.resize(picture.size());
    if (wad.read_at(old_entry.data_offset, old_bytes) != old_bytes.size()) {
      throw fatal_error(status_wad,
                        format_message("WAD ends inside the graphic %s\n", graphic_name.c_str()));
    }
  }

  store_transaction store(wad, graphic_name);
  const auto put_at_end = [&] { return store.durable_write(old_length, picture); };
  const auto cut_back = [&] { return store.durable_truncate(old_length); };
  const auto point_at_end = [&] { return store.durable_write(entry_at, at_end_bytes); };
  const auto point_at_old = [&] { return store.durable_write(entry_at, old_entry_bytes); };

  store.run({"writing the picture at the end of the WAD", put_at_end, cut_back});
  store.run({"rewriting the directory entry", point_at_end, point_at_old});
  if (!fits) return;
  store.run({"writing the picture into its place",
             [&] { return store.durable_write(old_entry.data_offset, picture); },
             [&] { return store.durable_write(old_entry.data_offset, old_bytes); }});
  store.run({"pointing the directory entry back at its place", point_at_old, point_at_end});
  store.run({"cutting off the staged copy", cut_back, put_at_end});
}

}  // namespace quillon
