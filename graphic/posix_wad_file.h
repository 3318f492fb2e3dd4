// SPDX-License-Identifier: GPL-2.0-or-later
// The file backend of wad_file: the WAD as a file descriptor, read with pread, locked with
// flock, its journal "<path>-journal" beside it (wad_journal::posix_storage). Everything that
// asks the OS about the WAD's file lives here and in the modules that find or create one
// (game_wad.h, named_wad.h); the WAD's format code sees only wad_file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "posix_storage.h"
#include "wad_file.h"
#include "wad_journal.h"

namespace quillon {

// The WAD on disk, opened by open_wad (game_wad.h) or open_named_wad (named_wad.h), with its
// journal "<path>-journal" beside it. The descriptor is closed by close(), or by the destructor
// when the run ends early.
class posix_wad_file final : public wad_file {
 public:
  // `path` opened for reading and writing; nullptr unless it is a regular file that opens for
  // writing and has a write permission bit (a WAD without any is write-protected by its owner,
  // for root too). A FIFO or device of that name is refused without blocking on it.
  static std::unique_ptr<posix_wad_file> open(const std::string& path);
  // A descriptor of the regular file `path` that the caller opened, for reading and writing or,
  // when not `writable`, for reading only (a WAD named on the command line that a run only
  // reads); the lock's reopening opens the file the same way.
  static std::unique_ptr<posix_wad_file> adopt(int fd, std::string path, bool writable);
  ~posix_wad_file() override;
  posix_wad_file(const posix_wad_file&) = delete;
  posix_wad_file& operator=(const posix_wad_file&) = delete;

  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;
  wad_journal::storage& storage() override { return *storage_; }

  // flock(2) on the descriptor, waiting for it: exclusive for a run that writes, shared for one
  // that only reads, so that no run reads a picture while another one writes it. Held until
  // close; a shared lock may be made exclusive by calling again. The lock is then on the file
  // that the path names: when the name was given to another file while the run waited (a WAD
  // replaced by rename), the open file is let go and the one that now has the name is opened
  // and locked in its turn, until the two agree. 0 or errno (ENOENT when the name no longer
  // names a file that open would take).
  int lock(bool exclusive);
  // 0 or errno; the descriptor is released either way.
  int close();

  const std::string& path() const { return path_; }
  const std::string& journal_path() const { return storage_->journal().path(); }

 private:
  posix_wad_file(int fd, std::string path, bool writable);

  int fd_;
  std::string path_;
  bool writable_;
  std::optional<wad_journal::posix_storage> storage_;
};

}  // namespace quillon
