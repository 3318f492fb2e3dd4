// SPDX-License-Identifier: GPL-2.0-or-later
#include "extract.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "failure.h"
#include "file_image.h"
#include "output_file.h"
#include "png_output.h"

namespace quillon {

namespace {

fatal_error truncated_picture(const std::string& name) {
  return fatal_error(status_wad, format_message("WAD ends inside the graphic %s\n", name.c_str()));
}

// Column data read from the WAD: the lump as read at first, then on from its end a block at a
// time, since the columns are not bounded by the lump's size. The block is only taken when the
// columns do run past the lump: a run's every fresh page of memory costs a page fault.
class wad_source {
 public:
  wad_source(wad_file& wad, std::span<const std::uint8_t> first, std::uint64_t next_offset)
      : wad_(wad), data_(first), next_offset_(next_offset) {}
  int next() {
    if (position_ == data_.size() && !refill()) return EOF;
    return data_[position_++];
  }
  std::span<const std::uint8_t> take(std::size_t most) {
    if (position_ == data_.size() && !refill()) return {};
    const std::size_t count = std::min(most, data_.size() - position_);
    const auto run = data_.subspan(position_, count);
    position_ += count;
    return run;
  }

 private:
  bool refill() {
    constexpr std::size_t block_size = 32768;
    if (!block_) block_ = std::make_unique_for_overwrite<std::uint8_t[]>(block_size);
    const std::size_t filled = wad_.read_at(next_offset_, {block_.get(), block_size});
    next_offset_ += filled;
    data_ = std::span<const std::uint8_t>(block_.get(), filled);
    position_ = 0;
    return filled != 0;
  }

  wad_file& wad_;
  std::span<const std::uint8_t> data_;
  std::uint64_t next_offset_;
  std::size_t position_ = 0;
  std::unique_ptr<std::uint8_t[]> block_;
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
  found_lump lump;
  const picture_header header = read_picture_header(wad, graphic_name, lump);
  extract_lump(wad, graphic_name, lump, header, extract_file, colors);
}

void extract_lump(wad_file& wad, const std::string& graphic_name, const found_lump& lump,
                  const picture_header& header, const std::string& extract_file,
                  const palette& colors) {
  if (header.width < 1 || header.height < 1 || header.width > largest_picture_side ||
      header.height > largest_picture_side) {
    throw fatal_error(
        status_wad, format_message("Graphic %s has an invalid size %d x %d\n", graphic_name.c_str(),
                                   header.width, header.height));
  }

  // The column data follow the table directly; its values are not needed. They are read in
  // one piece as far as the lump goes (or as far as the most any picture of this size needs),
  // then on in blocks, since the columns are not bounded by the lump's size.
  const std::size_t width = static_cast<std::size_t>(header.width);
  const std::size_t height = static_cast<std::size_t>(header.height);
  const std::uint64_t columns_at =
      std::uint64_t{lump.entry.data_offset} + picture_header_size + 4 * width;
  const std::uint64_t lump_end =
      std::uint64_t{lump.entry.data_offset} + static_cast<std::uint64_t>(lump.entry.data_size);
  const std::size_t most_needed = width * (3 * height + 6);
  file_image columns(lump_end > columns_at
                         ? std::min(static_cast<std::size_t>(lump_end - columns_at), most_needed)
                         : 0);
  const std::size_t read = wad.read_at(columns_at, columns.bytes());
  wad_source source(wad, columns.bytes().first(read), columns_at + read);
  if (names_png_file(extract_file)) {
    indexed_picture picture = make_indexed_picture(header.width, header.height);
    check_decoded(decode_indices(source, picture), graphic_name);
    const bytes file = encode_png(header, picture, colors);
    write_new_file(extract_file, [&](std::FILE* out) {
      return std::fwrite(file.data(), 1, file.size(), out) == file.size();
    });
    return;
  }
  const std::string text = ppm_header_text(header);
  file_image file(text.size() + 3 * static_cast<std::size_t>(header.width) *
                                    static_cast<std::size_t>(header.height));
  std::copy(text.begin(), text.end(), file.bytes().begin());
  check_decoded(decode_columns(source, header.width, header.height, colors,
                               file.bytes().subspan(text.size())),
                graphic_name);
  write_new_file(extract_file, [&](std::FILE* out) {
    return std::fwrite(file.bytes().data(), 1, file.bytes().size(), out) == file.bytes().size();
  });
}

}  // namespace quillon
