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
  // Makes the file's bytes and size durable (fsync), so that they survive a power cut; 101 when
  // the disk cannot.
  virtual void Sync() = 0;
  // Cuts the file, or grows it with zero bytes, to `size` bytes; 101 on a full disk.
  virtual void SetSize(std::int64_t size) = 0;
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

// A file being written under a temporary name of its own in the directory of its final name
// (see TemporaryPrefix). Commit flushes its bytes to disk, renames it over the final name and
// flushes the directory, so the name holds either what it held before or the whole new file; a
// failed flush or rename throws (101 for the flush). Destroyed without a Commit, it removes the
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
  // opened for writing or is no regular file (5). Two new files of one name, in one program or
  // in two, never share their temporary file, so each commit names its own writer's whole file.
  // The temporary files of `path` that interrupted writes left behind are removed; those of
  // writers still at work are not.
  virtual std::unique_ptr<NewFile> Create(const std::string& path) = 0;
  // Removes the file `path` and flushes its directory, so that it stays gone after a power cut.
  // A name that is not there is no failure; another failure throws (5 for a directory).
  virtual void Remove(const std::string& path) = 0;

  // Open, with a failure to open given back as nullptr (for steps that note the failure).
  std::unique_ptr<File> TryOpen(const std::string& path);
};

// How the temporary files of `path` begin: in the same directory, hidden, the same for every
// write of `path` and short whatever the length of the name (a hash of it). Each new file adds a
// token of its own and ".tmp", so a later write of `path` can find what a kill left behind.
std::string TemporaryPrefix(const std::string& path);

// The real file services over POSIX.
class PosixFiles : public Files {
 public:
  std::unique_ptr<File> Open(const std::string& path) override;
  std::unique_ptr<NewFile> Create(const std::string& path) override;
  void Remove(const std::string& path) override;
};

}  // namespace platform
