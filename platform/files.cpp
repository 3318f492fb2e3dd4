#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos_error.h"

namespace platform {

std::uint8_t File::ReadByte() {
  std::uint8_t byte = 0;
  if (Read(&byte, 1) != 1) throw RuntimeError(kShortRead);
  return byte;
}

std::unique_ptr<File> Files::TryOpen(const std::string& path) {
  try {
    return Open(path);
  } catch (const RuntimeError&) {
    return nullptr;  // the caller notes the failure and goes on
  }
}

namespace {

[[noreturn]] void ThrowErrno() { throw RuntimeError(DosErrorFromErrno(errno)); }

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }  // closing a regular file opened here does not fail
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
      const ssize_t got = ::read(fd_, out + done, count - done);
      if (got < 0) {
        if (errno == EINTR) continue;
        ThrowErrno();
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  void Write(const void* buffer, std::size_t count) override {
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
      const ssize_t put = ::write(fd_, in + done, count - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) throw RuntimeError(kShortWrite);
        ThrowErrno();
      }
      if (put == 0) throw RuntimeError(kShortWrite);
      done += static_cast<std::size_t>(put);
    }
  }

  void Seek(std::int64_t position) override {
    if (::lseek(fd_, position, SEEK_SET) < 0) ThrowErrno();
  }

  std::int64_t Position() override {
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) ThrowErrno();
    return at;
  }

  std::int64_t Size() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) ThrowErrno();
    return info.st_size;
  }

 private:
  int fd_;
};

// DOS tells a missing file (2) from a missing directory on the way to it (3).
[[noreturn]] void ThrowOpenError(const std::string& path) {
  const int error = errno;
  if (error == ENOENT) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      throw RuntimeError(kPathNotFound);
    }
  }
  throw RuntimeError(DosErrorFromErrno(error));
}

// Opens `path` with `flags`, refusing anything but a regular file. O_NONBLOCK keeps a FIFO from
// blocking the open; it is taken off again for the regular file. `truncate` empties the file
// only once it is known to be a writable regular file, so a refused file is left as it was.
std::unique_ptr<File> OpenRegular(const std::string& path, int flags, bool truncate) {
  // A device is refused before it is opened: opening one can act (a tape rewinds, a watchdog
  // arms). The type is tested again on the open file below, against a change in between.
  struct stat before {};
  if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
    throw RuntimeError(kAccessDenied);
  }
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) ThrowOpenError(path);
  struct stat info {};
  // A file without any write permission bit is read-only even for root, as the DOS read-only
  // attribute is for every user.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0) {
    ::close(fd);
    throw RuntimeError(kAccessDenied);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (truncate && ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    throw RuntimeError(DosErrorFromErrno(error));
  }
  return std::make_unique<PosixFile>(fd);
}

}  // namespace

std::unique_ptr<File> PosixFiles::Open(const std::string& path) {
  if (path.empty()) throw RuntimeError(kFileNotFound);
  return OpenRegular(path, O_RDWR, /*truncate=*/false);
}

std::unique_ptr<File> PosixFiles::Create(const std::string& path) {
  if (path.empty()) throw RuntimeError(kPathNotFound);
  return OpenRegular(path, O_RDWR | O_CREAT, /*truncate=*/true);
}

}  // namespace platform
