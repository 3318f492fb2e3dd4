// SPDX-License-Identifier: GPL-2.0-or-later
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string_view>
#include <utility>

#include "dos_error.h"

namespace platform {

std::unique_ptr<File> Files::TryOpen(const std::string& path) {
  try {
    return Open(path);
  } catch (const RuntimeError&) {
    return nullptr;  // the caller notes the failure and goes on
  }
}

namespace {

[[noreturn]] void ThrowErrno() { throw RuntimeError(DosErrorFromErrno(errno)); }

// The directory part of `path` with its "/", or "" for a bare name.
std::string DirectoryPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The operations on an open descriptor, shared by the files opened in place and the new files.
template <class Base>
class DescriptorFile : public Base {
 public:
  explicit DescriptorFile(int fd) : fd_(fd) {}
  // Closing a regular file that nothing was written to, or whose writes were flushed, does not
  // fail; a new file that was not committed is thrown away, so its close does not matter.
  ~DescriptorFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  DescriptorFile(const DescriptorFile&) = delete;
  DescriptorFile& operator=(const DescriptorFile&) = delete;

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

  void Sync() override {
    if (::fsync(fd_) != 0) throw RuntimeError(kShortWrite);
  }

  void SetSize(std::int64_t size) override {
    int result;
    do {
      result = ::ftruncate(fd_, size);
    } while (result != 0 && errno == EINTR);
    if (result != 0) ThrowErrno();
  }

  void Lock() override {
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) ThrowErrno();
    }
  }

  // Giving back a lock of an open descriptor cannot fail; the close would give it back anyway.
  void Unlock() override { ::flock(fd_, LOCK_UN); }

 protected:
  int fd_;
};

using PosixFile = DescriptorFile<File>;

// Flushes a directory's entries to disk, so that a rename in it survives a power cut. A file
// system that cannot flush a directory (EINVAL) keeps its entries as it does.
void FlushDirectory(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw RuntimeError(kShortWrite);
  const bool flushed = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  if (!flushed) throw RuntimeError(kShortWrite);
}

class PosixNewFile : public DescriptorFile<NewFile> {
 public:
  PosixNewFile(int fd, std::string temporary_path, std::string path)
      : DescriptorFile<NewFile>(fd),
        temporary_path_(std::move(temporary_path)),
        path_(std::move(path)) {}
  ~PosixNewFile() override {
    if (!named_) ::unlink(temporary_path_.c_str());  // the final name keeps what it had
  }

  // The descriptor, and with it the temporary file's lock, is kept until the file has its name:
  // a writer of the same name that found the temporary file unlocked would take it for one that
  // a kill left behind and remove it.
  void Commit() override {
    // A failed flush means that the bytes may not all have reached the disk.
    if (::fsync(fd_) != 0) throw RuntimeError(kShortWrite);
    if (::rename(temporary_path_.c_str(), path_.c_str()) != 0) ThrowErrno();
    named_ = true;
    FlushDirectory(DirectoryPart(path_));
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) throw RuntimeError(kShortWrite);
  }

 private:
  std::string temporary_path_;
  std::string path_;
  bool named_ = false;
};

// DOS tells a missing file (2) from a missing directory on the way to it (3).
[[noreturn]] void ThrowOpenError(const std::string& path) {
  const int error = errno;
  if (error == ENOENT) {
    const std::string dir = DirectoryPart(path);
    struct stat info {};
    if (::stat(dir.empty() ? "." : dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      throw RuntimeError(kPathNotFound);
    }
  }
  throw RuntimeError(DosErrorFromErrno(error));
}

// Opens the existing `path` for reading and writing, refusing anything but a regular file.
// O_NONBLOCK keeps a FIFO from blocking the open; it is taken off again for the regular file.
int OpenRegular(const std::string& path) {
  // A device is refused before it is opened: opening one can act (a tape rewinds, a watchdog
  // arms). The type is tested again on the open file below, against a change in between.
  struct stat before {};
  if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
    throw RuntimeError(kAccessDenied);
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) ThrowOpenError(path);
  struct stat info {};
  // A file without any write permission bit is read-only even for root, as the DOS read-only
  // attribute is for every user.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0) {
    ::close(fd);
    throw RuntimeError(kAccessDenied);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// FNV-1a, 64 bits: a short, fixed stand-in for a name of any length.
std::uint64_t NameHash(const std::string& name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// A token that no other writer's temporary file is likely to have; the exclusive create is what
// makes it sure.
std::string UniqueToken() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  char token[13];
  std::snprintf(token, sizeof token, "%012llx",
                static_cast<unsigned long long>(generator() & 0xFFFFFFFFFFFFull));
  return token;
}

// Whether the open `fd` is the file that `path` names now.
bool NamesThisFile(int fd, const std::string& path) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Creates a temporary file of `prefix` and takes its lock, which it holds until the file is
// named or given up. Gives the descriptor and the name.
std::pair<int, std::string> CreateTemporary(const std::string& prefix) {
  for (;;) {
    std::string temporary = prefix + UniqueToken() + ".tmp";
    const int fd =
        ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      ThrowOpenError(temporary);
    }
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd);
        ThrowErrno();
      }
    }
    // Another writer may have found the file before its lock was taken, taken it for a leftover
    // and removed it; then it is made anew.
    if (NamesThisFile(fd, temporary)) return {fd, std::move(temporary)};
    ::close(fd);
  }
}

// Removes the temporary files of `prefix` other than `own` whose lock is free: no writer holds
// them, so a kill left them behind. A file removed is locked and named as found while it goes.
void RemoveLeftovers(const std::string& prefix, const std::string& own) {
  const std::string dir = DirectoryPart(prefix);
  const std::string start = prefix.substr(dir.size());
  DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!listing) return;  // then the leftovers stay, as they would without this write
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(start) || !name.ends_with(".tmp")) continue;
    const std::string path = dir + std::string(name);
    struct stat info {};
    if (path == own || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && NamesThisFile(fd, path)) ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(listing);
}

}  // namespace

std::string TemporaryPrefix(const std::string& path) {
  const std::string dir = DirectoryPart(path);
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(NameHash(path.substr(dir.size()))));
  return dir + ".kelvane-" + hash + "-";
}

std::unique_ptr<File> PosixFiles::Open(const std::string& path) {
  if (path.empty()) throw RuntimeError(kFileNotFound);
  return std::make_unique<PosixFile>(OpenRegular(path));
}

std::unique_ptr<NewFile> PosixFiles::Create(const std::string& path) {
  if (path.empty()) throw RuntimeError(kPathNotFound);
  // A file of that name is replaced only where DOS could have opened it to write it anew: a
  // regular file with a write permission. Its permissions carry over to the new file.
  struct stat existing {};
  const bool replaces = ::stat(path.c_str(), &existing) == 0;
  if (replaces) ::close(OpenRegular(path));
  const std::string prefix = TemporaryPrefix(path);
  auto [fd, temporary] = CreateTemporary(prefix);
  RemoveLeftovers(prefix, temporary);
  // A file system without permission bits keeps its own, so a failure here changes nothing.
  if (replaces) ::fchmod(fd, existing.st_mode & 07777);
  return std::make_unique<PosixNewFile>(fd, temporary, path);
}

void PosixFiles::Remove(const std::string& path) {
  if (path.empty()) return;
  if (::unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return;
    ThrowErrno();
  }
  FlushDirectory(DirectoryPart(path));
}

}  // namespace platform
