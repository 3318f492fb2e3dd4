#include "store.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "failure.h"
#include "picture.h"
#include "wad.h"

namespace quillon {

namespace {

bool write_all(std::FILE* wad, const bytes& data) {
  return std::fwrite(data.data(), 1, data.size(), wad) == data.size() && std::fflush(wad) == 0;
}

bool sync_to_disk(std::FILE* wad) { return ::fsync(::fileno(wad)) == 0; }

// After a failed write the stream may still hold bytes; dropping them keeps the exit's flush
// from writing them after all.
fatal_error write_failure(std::FILE* wad, std::string message) {
  ::__fpurge(wad);
  return fatal_error(status_wad_write, std::move(message));
}

void append_picture(std::FILE* wad, const std::string& name, dir_entry entry, const bytes& lump) {
  if (::fseeko(wad, 0, SEEK_END) != 0) {
    throw write_failure(wad, format_message("Failed to write %s at the end of the WAD: %s\n",
                                            name.c_str(), std::strerror(errno)));
  }
  const off_t old_length = ::ftello(wad);
  if (old_length < 0 || old_length > static_cast<off_t>(UINT32_MAX)) {
    throw fatal_error(status_wad,
                      format_message("WAD too large to hold %s at its end\n", name.c_str()));
  }
  if (!write_all(wad, lump) || !sync_to_disk(wad)) {
    const int error = errno;
    // Best effort: cutting off the part that did get written leaves the file as it was; the
    // entry points at the old picture either way.
    const int cut = ::ftruncate(::fileno(wad), old_length);
    static_cast<void>(cut);
    throw write_failure(
        wad, format_message("Failed to write %s at the end of the WAD: %s; directory entry "
                            "unchanged\n",
                            name.c_str(), std::strerror(error)));
  }

  entry.data_offset = static_cast<std::uint32_t>(old_length);
  entry.data_size = static_cast<std::int32_t>(lump.size());
  find_lump(wad, name);
  if (!write_dir_entry(wad, entry) || std::fflush(wad) != 0 || !sync_to_disk(wad)) {
    throw write_failure(wad, format_message("Failed to rewrite the directory entry of %s: %s\n",
                                            name.c_str(), std::strerror(errno)));
  }
}

void overwrite_picture(std::FILE* wad, const std::string& name, const dir_entry& entry,
                       const bytes& lump) {
  if (!seek_to(wad, entry.data_offset) || !write_all(wad, lump)) {
    throw write_failure(wad, format_message("Failed to write %s into the WAD: %s\n", name.c_str(),
                                            std::strerror(errno)));
  }
}

}  // namespace

std::pair<std::int16_t, std::int16_t> insertion_point(std::int16_t insert_x, std::int16_t insert_y,
                                                      const ppm_image& image) {
  std::int16_t left = insert_x != 0 ? insert_x : image.ppm_x;
  std::int16_t top = insert_y != 0 ? insert_y : image.ppm_y;
  if (left == 0) left = static_cast<std::int16_t>(image.width / 2);
  if (top == 0) top = static_cast<std::int16_t>(image.height);
  // 0 always means "not given", so 320 and 200 are how an insertion point of 0 is asked for.
  if (left == 320) left = 0;
  if (top == 200) top = 0;
  return {left, top};
}

void store_picture(std::FILE* wad, const std::string& graphic_name, const ppm_image& image,
                   std::int16_t insert_x, std::int16_t insert_y) {
  const encoded_columns columns = encode_columns(image.map, image.invis, image.width, image.height);

  find_lump(wad, graphic_name);
  dir_entry entry;
  if (!read_dir_entry(wad, entry)) {
    throw fatal_error(status_wad,
                      format_message("WAD ends inside the graphic %s\n", graphic_name.c_str()));
  }

  const auto [left, top] = insertion_point(insert_x, insert_y, image);
  const picture_header header{static_cast<std::int16_t>(image.width),
                              static_cast<std::int16_t>(image.height), left, top};
  const bytes lump = lump_bytes(header, columns);

  if (static_cast<std::int64_t>(lump.size()) > entry.data_size) {
    append_picture(wad, graphic_name, entry, lump);
  } else {
    overwrite_picture(wad, graphic_name, entry, lump);
  }
}

}  // namespace quillon
