// SPDX-License-Identifier: GPL-2.0-or-later
// The WAD's bytes as the editor reads and changes them: reads and writes at file offsets, the
// file's length, cutting it back, and flushing it to disk. The run opens the real file as a
// posix_wad_file; the store and extract paths see only wad_file, so that they also run against
// a file held in memory.
//
// Writes are whole or fail: a short write is continued until every byte is written, and a
// failure returns the errno of the call that failed (the bytes before it may have reached the
// file). Reads return how many bytes were read; fewer than asked means the file ended there (or
// could not be read further, which the callers treat the same way).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace quillon {

class wad_file {
 public:
  virtual ~wad_file() = default;

  virtual std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  // 0, or the errno of the failed call.
  virtual int write_at(std::uint64_t offset, std::span<const std::uint8_t> data) = 0;
  virtual int sync() = 0;
  virtual int truncate(std::uint64_t length) = 0;
  // The file's current length; 0 when it cannot be found out, which no caller can tell from an
  // empty file and none needs to.
  virtual std::uint64_t length() = 0;
};

// The WAD on disk, opened by open_wad (wad.h). The descriptor is closed by close(), or by the
// destructor when the run ends early.
class posix_wad_file final : public wad_file {
 public:
  // `path` opened for reading and writing; nullptr unless it is a regular file that opens for
  // writing and has a write permission bit (a WAD without any is write-protected by its owner,
  // for root too). A FIFO or device of that name is refused without blocking on it.
  static std::unique_ptr<posix_wad_file> open(const std::string& path);
  ~posix_wad_file() override;
  posix_wad_file(const posix_wad_file&) = delete;
  posix_wad_file& operator=(const posix_wad_file&) = delete;

  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;
  int write_at(std::uint64_t offset, std::span<const std::uint8_t> data) override;
  int sync() override;
  int truncate(std::uint64_t length) override;
  std::uint64_t length() override;

  // flock(2) on the descriptor, waiting for it: exclusive for a run that writes, shared for one
  // that only reads, so that no run reads a picture while another one writes it. Held until
  // close. The lock is then on the file that the path names: when the name was given to another
  // file while the run waited (a WAD replaced by rename), the open file is let go and the one
  // that now has the name is opened and locked in its turn, until the two agree. 0 or errno
  // (ENOENT when the name no longer names a file that open would take).
  int lock(bool exclusive);
  // 0 or errno; the descriptor is released either way.
  int close();

  const std::string& path() const { return path_; }

 private:
  posix_wad_file(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd_;
  std::string path_;
};

}  // namespace quillon
