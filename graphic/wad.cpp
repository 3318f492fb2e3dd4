#include "wad.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "failure.h"

namespace quillon {

namespace {

std::uint32_t le32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void put_le32(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A regular file opened for reading and writing; O_NONBLOCK keeps a FIFO of that name from
// blocking the open, and the type test refuses it and any device before a read could hang. A
// WAD without any write permission bit is write-protected by its owner and counts as one that
// cannot be opened for writing, for root too.
std::FILE* open_regular_for_update(const char* path) {
  const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0 ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* stream = ::fdopen(fd, "r+b");
  if (stream == nullptr) ::close(fd);
  return stream;
}

// The names in the current directory that equal `wanted` but for case, sorted so that the
// choice among several is stable.
std::vector<std::string> case_variants(const char* wanted) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(".")) {
    while (const dirent* item = ::readdir(dir)) {
      if (::strcasecmp(item->d_name, wanted) == 0 && std::string(item->d_name) != wanted) {
        names.emplace_back(item->d_name);
      }
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

bool read_wad_header(std::FILE* wad, wad_header& header) {
  std::uint8_t bytes[12];
  if (std::fread(bytes, 1, sizeof bytes, wad) != sizeof bytes) return false;
  std::copy(bytes, bytes + 4, header.magic.begin());
  header.entry_count = static_cast<std::int32_t>(le32(bytes + 4));
  header.dir_offset = le32(bytes + 8);
  return true;
}

bool read_dir_entry(std::FILE* wad, dir_entry& entry) {
  std::uint8_t bytes[dir_entry_size];
  if (std::fread(bytes, 1, sizeof bytes, wad) != sizeof bytes) return false;
  entry.data_offset = le32(bytes);
  entry.data_size = static_cast<std::int32_t>(le32(bytes + 4));
  std::copy(bytes + 8, bytes + 16, entry.name.begin());
  return true;
}

bool write_dir_entry(std::FILE* wad, const dir_entry& entry) {
  std::uint8_t bytes[dir_entry_size];
  put_le32(bytes, entry.data_offset);
  put_le32(bytes + 4, static_cast<std::uint32_t>(entry.data_size));
  std::copy(entry.name.begin(), entry.name.end(), bytes + 8);
  return std::fwrite(bytes, 1, sizeof bytes, wad) == sizeof bytes;
}

bool seek_to(std::FILE* wad, std::uint32_t offset) {
  return ::fseeko(wad, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::string name_text(const dir_entry& entry) {
  const auto end = std::find(entry.name.begin(), entry.name.end(), 0);
  return std::string(entry.name.begin(), end);
}

void find_lump(std::FILE* wad, const std::string& name) {
  wad_header header;
  // The index is wider than the directory can be, so a directory of more than 32,767 entries
  // is scanned to its end instead of wrapping; a short read stands for the end of the directory.
  std::int64_t index = 0;
  const bool have_directory =
      seek_to(wad, 0) && read_wad_header(wad, header) && seek_to(wad, header.dir_offset);
  dir_entry entry;
  bool found_start = false;
  while (have_directory && index < header.entry_count && read_dir_entry(wad, entry)) {
    if (name_text(entry) == "HELP1") {
      found_start = std::fseek(wad, -dir_entry_size, SEEK_CUR) == 0;
      break;
    }
    ++index;
  }
  if (!found_start) throw fatal_error(status_not_found, "Failed to locate start of entries\n");

  while (index < header.entry_count && read_dir_entry(wad, entry)) {
    const std::string text = name_text(entry);
    if (text == name) {
      if (std::fseek(wad, -dir_entry_size, SEEK_CUR) == 0) return;
      break;
    }
    if (text == "F_END") {
      throw fatal_error(status_not_found, format_message("Failed to locate: %s\n", name.c_str()));
    }
    ++index;
  }
  throw fatal_error(status_not_found,
                    format_message("Failed to locate sprite: %s\n", name.c_str()));
}

std::FILE* open_wad() {
  for (const char* wanted : {"doom.wad", "doom1.wad"}) {
    if (std::FILE* wad = open_regular_for_update(wanted)) return wad;
    for (const std::string& variant : case_variants(wanted)) {
      if (std::FILE* wad = open_regular_for_update(variant.c_str())) return wad;
    }
  }
  throw fatal_error(status_wad, "doom.wad or doom1.wad not found\n");
}

}  // namespace quillon
