// SPDX-License-Identifier: GPL-2.0-or-later
#include "posix_wad_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix_io.h"

namespace quillon {

namespace {

// A regular file opened for reading and writing (or, when not `writable`, for reading);
// O_NONBLOCK keeps a FIFO of that name from blocking the open, and the type test refuses it and
// any device before a read could hang.
int open_regular(const char* path, bool writable = true) {
  const int fd = ::open(path, (writable ? O_RDWR : O_RDONLY) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      (writable && (info.st_mode & 0222) == 0) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::unique_ptr<posix_wad_file> posix_wad_file::open(const std::string& path) {
  const int fd = open_regular(path.c_str());
  if (fd < 0) return nullptr;
  return std::unique_ptr<posix_wad_file>(new posix_wad_file(fd, path, true));
}

std::unique_ptr<posix_wad_file> posix_wad_file::adopt(int fd, std::string path, bool writable) {
  return std::unique_ptr<posix_wad_file>(new posix_wad_file(fd, std::move(path), writable));
}

posix_wad_file::posix_wad_file(int fd, std::string path, bool writable)
    : fd_(fd), path_(std::move(path)), writable_(writable) {
  storage_.emplace(fd_, path_);
}

posix_wad_file::~posix_wad_file() {
  // Only reached when the run ends early; the WAD was then left as it must be, and an error of
  // this close could not change what is reported.
  if (fd_ >= 0) ::close(fd_);
}

std::size_t posix_wad_file::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  return wad_journal::read_full(fd_, offset, out);
}

int posix_wad_file::lock(bool exclusive) {
  for (;;) {
    while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
      if (errno != EINTR) return errno;
    }
    struct stat open_file {};
    if (::fstat(fd_, &open_file) != 0) return errno;
    struct stat named {};
    if (::stat(path_.c_str(), &named) == 0 && same_file(open_file, named)) return 0;
    // Whatever the run writes into the file it holds would be lost with that file.
    const int fd = open_regular(path_.c_str(), writable_);
    if (fd < 0) return ENOENT;
    ::close(fd_);
    fd_ = fd;
    storage_.emplace(fd_, path_);
  }
}

int posix_wad_file::close() {
  const int fd = fd_;
  fd_ = -1;
  // On Linux the descriptor is gone after close even when it reports an error, so it is not
  // retried.
  return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace quillon
