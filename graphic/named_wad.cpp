// SPDX-License-Identifier: GPL-2.0-or-later
#include "named_wad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "failure.h"
#include "posix_io.h"

namespace quillon {

namespace {

fatal_error open_failure(const std::string& path, const char* what, const char* for_writing,
                         const char* reason) {
  return fatal_error(status_wad, format_message("Can't open the %s %s%s: %s\n", what, path.c_str(),
                                                for_writing, reason));
}

int sync_directory_of(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  const int fd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return result;
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

std::unique_ptr<posix_wad_file> open_named_wad(const std::string& path, wad_mode access,
                                               const char* what) {
  const bool writing = access == wad_mode::read_write;
  const char* for_writing = writing ? " for writing" : "";
  // O_NONBLOCK keeps a FIFO of that name from blocking the open; the type test then refuses it.
  const int fd =
      ::open(path.c_str(), (writing ? O_RDWR : O_RDONLY) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw open_failure(path, what, for_writing, std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw open_failure(path, what, for_writing, "not a regular file");
  }
  // A file without any write permission bit is write-protected by its owner, for root too, as
  // doom.wad is.
  if (writing && (info.st_mode & 0222) == 0) {
    ::close(fd);
    throw open_failure(path, what, for_writing, std::strerror(EACCES));
  }
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    throw open_failure(path, what, for_writing, std::strerror(error));
  }
  return posix_wad_file::adopt(fd, path, writing);
}

bool wad_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::unique_ptr<posix_wad_file> create_empty_pwad(const std::string& path) {
  const auto failure = [&](int error) {
    return fatal_error(status_wad, format_message("Can't create the WAD %s: %s\n", path.c_str(),
                                                  std::strerror(error)));
  };
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::string temporary =
      (parent.empty() ? std::filesystem::path(".") : parent).string() + "/.quillon-new-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) throw failure(errno);
  // "PWAD", no entries, the (empty) directory right behind the header.
  const std::uint8_t header[12] = {'P', 'W', 'A', 'D', 0, 0, 0, 0, 12, 0, 0, 0};
  // Written directly: nothing is at the name yet, so there is nothing to journal.
  int error = wad_journal::write_full(fd, 0, header);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // mkostemp makes the file for its owner alone; the WAD gets the mode a new file would get.
  if (error == 0 && ::fchmod(fd, 0666 & ~current_umask()) != 0) error = errno;
  if (error == 0 && ::link(temporary.c_str(), path.c_str()) != 0) error = errno;
  ::unlink(temporary.c_str());
  if (error != 0) ::close(fd);
  if (error == EEXIST) return open_named_wad(path, wad_mode::read_write);
  if (error != 0) throw failure(error);
  auto file = posix_wad_file::adopt(fd, path, true);
  if (const int sync_error = sync_directory_of(path); sync_error != 0) throw failure(sync_error);
  return file;
}

}  // namespace quillon
