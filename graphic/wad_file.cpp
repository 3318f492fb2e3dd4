// SPDX-License-Identifier: GPL-2.0-or-later
#include "wad_file.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quillon {

posix_wad_file::~posix_wad_file() {
  // Only reached when the run ends early; the WAD was then left as it must be, and an error of
  // this close could not change what is reported.
  if (fd_ >= 0) ::close(fd_);
}

std::size_t posix_wad_file::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

int posix_wad_file::write_at(std::uint64_t offset, std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n =
        ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;  // a regular file that takes nothing would never finish
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int posix_wad_file::sync() { return ::fsync(fd_) == 0 ? 0 : errno; }

int posix_wad_file::truncate(std::uint64_t length) {
  while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

std::uint64_t posix_wad_file::length() {
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || info.st_size < 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

int posix_wad_file::lock(bool exclusive) {
  while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int posix_wad_file::close() {
  const int fd = fd_;
  fd_ = -1;
  // On Linux the descriptor is gone after close even when it reports an error, so it is not
  // retried.
  return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace quillon
