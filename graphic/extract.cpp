#include "extract.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "failure.h"

namespace quillon {

namespace {

fatal_error truncated_picture(const std::string& name) {
  return fatal_error(status_wad, format_message("WAD ends inside the graphic %s\n", name.c_str()));
}

void write_new_file(const std::string& path, const picture_header& header, const bytes& graphbuf) {
  std::FILE* out = std::fopen(path.c_str(), "wbx");
  if (out == nullptr) {
    if (errno == EEXIST) {
      throw fatal_error(status_exists,
                        format_message("File %s exists, will not overwrite\n", path.c_str()));
    }
    throw fatal_error(status_output_write,
                      format_message("Can't create %s: %s\n", path.c_str(), std::strerror(errno)));
  }
  const bool written = write_ppm(out, header, graphbuf);
  const int write_errno = errno;
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    const int error = written ? errno : write_errno;
    std::remove(path.c_str());
    throw fatal_error(status_output_write, format_message("Error writing %s: %s; file removed\n",
                                                          path.c_str(), std::strerror(error)));
  }
}

}  // namespace

picture_header read_picture_header(std::FILE* wad, const std::string& name, dir_entry& entry) {
  find_lump(wad, name);
  std::uint8_t raw[picture_header_size];
  if (!read_dir_entry(wad, entry) || !seek_to(wad, entry.data_offset) ||
      std::fread(raw, 1, sizeof raw, wad) != sizeof raw) {
    throw truncated_picture(name);
  }
  return parse_picture_header(raw);
}

void extract_picture(std::FILE* wad, const std::string& graphic_name,
                     const std::string& extract_file, const palette& colors) {
  struct stat info {};
  if (::lstat(extract_file.c_str(), &info) == 0) {
    throw fatal_error(status_exists,
                      format_message("File %s exists, will not overwrite\n", extract_file.c_str()));
  }

  dir_entry entry;
  const picture_header header = read_picture_header(wad, graphic_name, entry);
  if (header.width < 1 || header.height < 1) {
    throw fatal_error(
        status_wad, format_message("Graphic %s has an invalid size %d x %d\n", graphic_name.c_str(),
                                   header.width, header.height));
  }
  // The column data follow the table directly; its values are not needed.
  if (std::fseek(wad, 4L * header.width, SEEK_CUR) != 0) throw truncated_picture(graphic_name);

  bytes graphbuf = make_graphbuf(header.width, header.height);
  file_source source(wad);
  switch (decode_columns(source, header.width, header.height, colors, graphbuf)) {
    case decode_result::complete:
      break;
    case decode_result::graphbuf_overflow:
      throw fatal_error(status_graphbuf, "Graphbuf overflow\n", true);
    case decode_result::truncated:
      throw truncated_picture(graphic_name);
  }
  write_new_file(extract_file, header, graphbuf);
}

}  // namespace quillon
