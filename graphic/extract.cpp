// SPDX-License-Identifier: GPL-2.0-or-later
#include "extract.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>

#include "failure.h"
#include "output_file.h"
#include "png_output.h"

namespace quillon {

namespace {

fatal_error truncated_picture(const std::string& name) {
  return fatal_error(status_wad, format_message("WAD ends inside the graphic %s\n", name.c_str()));
}

// Column data read from the WAD from an offset on, a block at a time.
class wad_source {
 public:
  wad_source(wad_file& wad, std::uint64_t offset) : wad_(wad), next_offset_(offset) {}
  int next() {
    if (position_ == filled_) {
      filled_ = wad_.read_at(next_offset_, block_);
      next_offset_ += filled_;
      position_ = 0;
      if (filled_ == 0) return EOF;
    }
    return block_[position_++];
  }

 private:
  wad_file& wad_;
  std::uint64_t next_offset_;
  std::array<std::uint8_t, 32768> block_{};
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
};

void check_decoded(decode_result result, const std::string& graphic_name) {
  switch (result) {
    case decode_result::complete:
      return;
    case decode_result::graphbuf_overflow:
      throw fatal_error(status_graphbuf, "Graphbuf overflow\n", message_stream::standard_output);
    case decode_result::truncated:
      throw truncated_picture(graphic_name);
  }
}

}  // namespace

picture_header read_picture_header(wad_file& wad, const std::string& name, found_lump& lump) {
  lump = find_lump(wad, name);
  if (lump.entry.data_size < static_cast<std::int32_t>(picture_header_size)) {
    throw fatal_error(status_wad,
                      format_message("Graphic %s is not a picture: its lump has %ld bytes\n",
                                     name.c_str(), static_cast<long>(lump.entry.data_size)));
  }
  std::uint8_t raw[picture_header_size];
  if (wad.read_at(lump.entry.data_offset, raw) != sizeof raw) throw truncated_picture(name);
  return parse_picture_header(raw);
}

void refuse_existing_output(const std::string& extract_file) {
  struct stat info {};
  if (::lstat(extract_file.c_str(), &info) == 0) {
    throw fatal_error(status_exists,
                      format_message("File %s exists, will not overwrite\n", extract_file.c_str()));
  }
}

void extract_picture(wad_file& wad, const std::string& graphic_name,
                     const std::string& extract_file, const palette& colors) {
  refuse_existing_output(extract_file);

  found_lump lump;
  const picture_header header = read_picture_header(wad, graphic_name, lump);
  extract_lump(wad, graphic_name, lump, header, extract_file, colors);
}

void extract_lump(wad_file& wad, const std::string& graphic_name, const found_lump& lump,
                  const picture_header& header, const std::string& extract_file,
                  const palette& colors) {
  refuse_existing_output(extract_file);
  if (header.width < 1 || header.height < 1 || header.width > largest_picture_side ||
      header.height > largest_picture_side) {
    throw fatal_error(
        status_wad, format_message("Graphic %s has an invalid size %d x %d\n", graphic_name.c_str(),
                                   header.width, header.height));
  }

  // The column data follow the table directly; its values are not needed.
  wad_source source(wad, std::uint64_t{lump.entry.data_offset} + picture_header_size +
                             4 * static_cast<std::uint64_t>(header.width));
  if (names_png_file(extract_file)) {
    indexed_picture picture = make_indexed_picture(header.width, header.height);
    check_decoded(decode_indices(source, picture), graphic_name);
    write_new_file(extract_file,
                   [&](std::FILE* out) { return write_png(out, header, picture, colors); });
    return;
  }
  bytes graphbuf = make_graphbuf(header.width, header.height);
  check_decoded(decode_columns(source, header.width, header.height, colors, graphbuf),
                graphic_name);
  write_new_file(extract_file, [&](std::FILE* out) { return write_ppm(out, header, graphbuf); });
}

}  // namespace quillon
