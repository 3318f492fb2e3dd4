// SPDX-License-Identifier: GPL-2.0-or-later
// Files with DOS meaning. Every file is opened for reading and writing; only regular files open
// (a directory, device, FIFO or socket fails with error 5), so nothing can hang on a pipe.
// Failures throw RuntimeError with the DOS error number; a File closes itself when destroyed.
// A file that the program creates takes its name only when it is complete (NewFile), so no
// partial file ever carries the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class File {
 public:
  virtual ~File() = default;
  // Reads up to `count` bytes; returns how many were read (0 at the end of the file).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes all `count` bytes, or throws 101 (short write, full disk).
  virtual void Write(const void* buffer, std::size_t count) = 0;
  virtual void Seek(std::int64_t position) = 0;
  virtual std::int64_t Position() = 0;
  virtual std::int64_t Size() = 0;
  // Takes the exclusive lock of the file (flock LOCK_EX), waiting while another process holds
  // it; the WAD's editors take it for each write, so their writes never interleave.
  virtual void Lock() = 0;
  // Gives the lock back; closing the file gives it back too.
  virtual void Unlock() = 0;
};

// Holds a file's exclusive lock for as long as it lives.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(File& file) : file_(file) { file_.Lock(); }
  ~ExclusiveLock() { file_.Unlock(); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  File& file_;
};

// A file being written under a temporary name in the directory of its final name (see
// TemporaryPath). Commit flushes its bytes to disk, renames it over the final name and flushes
// the directory, so the name holds either what it held before or the whole new file; a failed
// flush or rename throws (101 for the flush). Destroyed without a Commit, it removes the
// temporary file, and the final name keeps what it had.
class NewFile : public File {
 public:
  virtual void Commit() = 0;
};

class Files {
 public:
  virtual ~Files() = default;
  // Opens an existing regular file for reading and writing; throws RuntimeError (2, 3, 5, ...).
  virtual std::unique_ptr<File> Open(const std::string& path) = 0;
  // Starts a new file that replaces `path` at its Commit. Refused (nothing changed) when `path`
  // could not be created or replaced: a missing directory (3), an existing file that cannot be
  // opened for writing or is no regular file (5). A temporary file that an earlier, interrupted
  // write of `path` left behind is removed first.
  virtual std::unique_ptr<NewFile> Create(const std::string& path) = 0;

  // Open, with a failure to open given back as nullptr (for steps that note the failure).
  std::unique_ptr<File> TryOpen(const std::string& path);
};

// The temporary name under which `path` is written: in the same directory, hidden, and the same
// for every write of `path`, so that one interrupted by a kill leaves one file that the next
// write of `path` removes. Short whatever the length of the name (a hash of it).
std::string TemporaryPath(const std::string& path);

// The real file services over POSIX.
class PosixFiles : public Files {
 public:
  std::unique_ptr<File> Open(const std::string& path) override;
  std::unique_ptr<NewFile> Create(const std::string& path) override;
};

}  // namespace platform
