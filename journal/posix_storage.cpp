// SPDX-License-Identifier: GPL-2.0-or-later
#include "posix_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix_io.h"

namespace wad_journal {
namespace {

// Keeps the journal in a file beside the WAD and does the WAD's own I/O on a descriptor opened
// elsewhere. Creating or removing the journal ends with a sync of its directory, because syncing a
// file does not make its name durable. Errors travel as errno values, saved before a later call
// such as close can overwrite them.
int close_checked(int fd) { return ::close(fd) == 0 ? 0 : errno; }

}  // namespace

posix_journal::posix_journal(std::string wad_path) : path_(wad_path + "-journal") {
  const std::size_t slash = wad_path.rfind('/');
  // "a/b.wad" gives "a", "b.wad" gives "." and "/b.wad" gives "/", where substr would give an
  // empty path that cannot be opened.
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
  int e = write_full(fd, 0, whole_journal);
  // After an error the later steps are skipped, but the descriptor is still closed. The file stays
  // behind; transaction::commit() removes it.
  if (!e && ::fsync(fd) != 0) e = errno;
  const int c = close_checked(fd);
  if (!e) e = c;
  if (!e) e = sync_directory();
  return e;
}

int posix_journal::read(std::optional<std::vector<std::uint8_t>>& journal) {
  journal.reset();
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  // No file is success with nullopt; an empty file gives an empty vector instead, which
  // decode_journal refuses.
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
      // Keeps room in the buffer, since a read of 0 bytes would look like the end. A 100-byte file
      // fills it, it grows to 4196, the next read gives 0, and it is cut back to 100.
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

// An error shows only as a short count; read_exactly in wad_journal.cpp turns that into EIO.
std::size_t posix_storage::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  return read_full(fd_, offset, out);
}

int posix_storage::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  return write_full(fd_, offset, bytes);
}

int posix_storage::sync() { return ::fsync(fd_) == 0 ? 0 : errno; }

int posix_storage::truncate(std::uint64_t length) {
  // Also grows the file, filling with zero bytes, as set_length() needs.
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
