// SPDX-License-Identifier: GPL-2.0-or-later
// Whole reads and writes at an offset of a regular file's descriptor, for the journal's POSIX
// storage and for the programs' own descriptors of the WAD: a short read or write is continued
// and EINTR retried, so that a caller sees only the whole transfer, the end of the file, or an
// error.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>

namespace wad_journal {

// The bytes at `offset` into `out`, as many as there are up to its size: fewer only at the end
// of the file or on an error.
inline std::size_t read_full(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// `bytes` at `offset`, whole: 0, or the errno of the write that failed (EIO for one that took
// nothing, which would never finish).
inline int write_full(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace wad_journal
