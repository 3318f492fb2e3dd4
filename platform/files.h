// Files with DOS meaning. Every file is opened for reading and writing; only regular files open
// (a directory, device, FIFO or socket fails with error 5), so nothing can hang on a pipe.
// Failures throw RuntimeError with the DOS error number; a File closes itself when destroyed.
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

  // One typed byte read: the end of the file is error 100.
  std::uint8_t ReadByte();
};

class Files {
 public:
  virtual ~Files() = default;
  // Opens an existing regular file for reading and writing; throws RuntimeError (2, 3, 5, ...).
  virtual std::unique_ptr<File> Open(const std::string& path) = 0;
  // Creates a file, or truncates an existing one, for reading and writing.
  virtual std::unique_ptr<File> Create(const std::string& path) = 0;

  // Open, with a failure to open given back as nullptr (for steps that note the failure).
  std::unique_ptr<File> TryOpen(const std::string& path);
};

// The real file services over POSIX.
class PosixFiles : public Files {
 public:
  std::unique_ptr<File> Open(const std::string& path) override;
  std::unique_ptr<File> Create(const std::string& path) override;
};

}  // namespace platform
