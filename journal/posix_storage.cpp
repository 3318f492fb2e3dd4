// SPDX-License-Identifier: GPL-2.0-or-later
#include "posix_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace wad_journal {
namespace {

// Whole or the errno: a short write is continued.
int write_all(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;  // a regular file that takes nothing would never finish
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int close_checked(int fd) { return ::close(fd) == 0 ? 0 : errno; }

}  // namespace

posix_journal::posix_journal(std::string wad_path) : path_(wad_path + "-journal") {
  const std::size_t slash = wad_path.rfind('/');
  directory_ = slash == std::string::npos ? "." : slash == 0 ? "/" : wad_path.substr(0, slash);
}

int posix_journal::sync_directory() {
  const int fd = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int e = ::fsync(fd) == 0 ? 0 : errno;
  const int c = close_checked(fd);
  return e ? e : c;
}

int posix_journal::write(std::span<const std::uint8_t> whole_journal) {
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int e = write_all(fd, whole_journal, 0);
  if (!e && ::fsync(fd) != 0) e = errno;
  const int c = close_checked(fd);
  if (!e) e = c;
  if (!e) e = sync_directory();
  return e;
}

int posix_journal::read(std::optional<std::vector<std::uint8_t>>& journal) {
  journal.reset();
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : errno;
  std::vector<std::uint8_t> bytes;
  int e = 0;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    e = errno;
  } else {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    // Read to the end, whatever the size said: a journal is only taken whole.
    while (true) {
      if (done == bytes.size()) bytes.resize(bytes.size() + 4096);
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        e = errno;
        break;
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
  }
  ::close(fd);  // only read: nothing of it can be lost
  if (!e) journal = std::move(bytes);
  return e;
}

int posix_journal::remove() {
  if (::unlink(path_.c_str()) != 0) return errno == ENOENT ? 0 : errno;
  return sync_directory();
}

std::size_t posix_storage::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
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

int posix_storage::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  return write_all(fd_, bytes, offset);
}

int posix_storage::sync() { return ::fsync(fd_) == 0 ? 0 : errno; }

int posix_storage::truncate(std::uint64_t length) {
  while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int posix_storage::length(std::uint64_t& out) {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return errno;
  out = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

}  // namespace wad_journal
