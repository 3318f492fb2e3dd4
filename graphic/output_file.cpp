// SPDX-License-Identifier: GPL-2.0-or-later
#include "output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "failure.h"
#include "file_path.h"

namespace quillon {

namespace {

// The directory `directory` ("" the current one), open for the temporary file and for syncing.
int open_directory(const std::string& directory) {
  return ::open(openable_directory(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// ".quillon-" and twelve random hex digits; a name taken already is drawn again.
std::string random_name() {
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, 0) != sizeof random) {
    // Only without a kernel random source; the pid and a counter still keep runs apart.
    static unsigned counter = 0;
    const unsigned value = static_cast<unsigned>(::getpid()) * 65599u + counter++;
    std::memcpy(random, &value, sizeof value);
  }
  std::string name = ".quillon-";
  for (const unsigned char byte : random) name += format_message("%02x", byte);
  return name;
}

class temporary_file {
 public:
  explicit temporary_file(const std::string& path) : path_(path) {
    directory_ = open_directory(parent_directory(path));
    int fd = -1;
    for (int attempt = 0; directory_ >= 0 && fd < 0 && attempt < 100; ++attempt) {
      name_ = random_name();
      // 0666 and the umask, as any new file of the user's.
      fd = ::openat(directory_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd >= 0) stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
      const int error = errno;
      if (fd >= 0) {
        ::close(fd);
        ::unlinkat(directory_, name_.c_str(), 0);
      }
      close_directory();
      throw fatal_error(status_output_write, format_message("Can't create %s: %s\n", path_.c_str(),
                                                            std::strerror(error)));
    }
  }
  ~temporary_file() {
    if (stream_ != nullptr) std::fclose(stream_);
    if (!named_) ::unlinkat(directory_, name_.c_str(), 0);
    close_directory();
  }
  temporary_file(const temporary_file&) = delete;
  temporary_file& operator=(const temporary_file&) = delete;

  std::FILE* stream() { return stream_; }

  // The file's bytes on disk, then the file under its name, then the name on disk.
  void commit() {
    const int fd = ::fileno(stream_);
    if (std::fflush(stream_) != 0 || ::fsync(fd) != 0) fail(errno);
    const int closed = std::fclose(stream_);
    stream_ = nullptr;
    if (closed != 0) fail(errno);
    give_name();
    if (::fsync(directory_) != 0) {
      const int error = errno;
      ::unlink(path_.c_str());
      fail(error);
    }
  }

  // For a batch: the file's bytes written and closed, unsynced; the batch takes over the
  // temporary name.
  std::string hand_over() {
    const int closed = std::fflush(stream_) != 0 ? EOF : std::fclose(stream_);
    if (closed != 0) fail(errno);
    stream_ = nullptr;
    named_ = true;
    return path_in(parent_directory(path_), name_);
  }

  [[noreturn]] void fail(int error) {
    throw fatal_error(status_output_write, format_message("Error writing %s: %s; file removed\n",
                                                          path_.c_str(), std::strerror(error)));
  }

 private:
  // renameat2 with RENAME_NOREPLACE takes the name in one step; a file system without it gets a
  // hard link, which never replaces either, and the temporary name is removed after it.
  void give_name() {
    int result = ::renameat2(directory_, name_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      result = ::linkat(directory_, name_.c_str(), AT_FDCWD, path_.c_str(), 0);
      if (result == 0) ::unlinkat(directory_, name_.c_str(), 0);
    }
    if (result != 0) {
      if (errno == EEXIST) {
        throw fatal_error(status_exists,
                          format_message("File %s exists, will not overwrite\n", path_.c_str()));
      }
      fail(errno);
    }
    named_ = true;
  }

  void close_directory() {
    if (directory_ >= 0) ::close(directory_);
    directory_ = -1;
  }

  std::string path_;
  int directory_ = -1;
  std::string name_;
  std::FILE* stream_ = nullptr;
  bool named_ = false;
};

new_file_batch* open_batch = nullptr;

[[noreturn]] void batch_failure(const std::string& path, int error) {
  throw fatal_error(status_output_write, format_message("Error writing %s: %s; file removed\n",
                                                        path.c_str(), std::strerror(error)));
}

}  // namespace

void write_new_file(const std::string& path, const std::function<bool(std::FILE*)>& write) {
  temporary_file file(path);
  // Each writer hands over its whole file in one piece; unbuffered, the stream passes it on in
  // one write, with nothing copied and no buffer set up.
  if (std::setvbuf(file.stream(), nullptr, _IONBF, 0) != 0 || !write(file.stream())) {
    file.fail(errno);
  }
  if (open_batch != nullptr) {
    open_batch->pending_.push_back({file.hand_over(), path});
  } else {
    file.commit();
  }
}

new_file_batch::new_file_batch() { open_batch = this; }

new_file_batch::~new_file_batch() {
  open_batch = nullptr;
  for (const pending& file : pending_) ::unlink(file.temporary.c_str());
}

void new_file_batch::finish() {
  open_batch = nullptr;
  if (pending_.empty()) return;
  // One sync of the file system makes every file's bytes durable before any of them is named.
  const int directory = open_directory(parent_directory(pending_.front().path));
  if (directory < 0 || ::syncfs(directory) != 0) {
    const int error = errno;
    if (directory >= 0) ::close(directory);
    batch_failure(pending_.front().path, error);
  }
  ::close(directory);
  std::vector<std::string> directories;
  while (!pending_.empty()) {
    const pending& file = pending_.front();
    int result = ::renameat2(AT_FDCWD, file.temporary.c_str(), AT_FDCWD, file.path.c_str(),
                             RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      result = ::link(file.temporary.c_str(), file.path.c_str());
      if (result == 0) ::unlink(file.temporary.c_str());
    }
    if (result != 0) {
      if (errno == EEXIST) {
        throw fatal_error(status_exists, format_message("File %s exists, will not overwrite\n",
                                                        file.path.c_str()));
      }
      batch_failure(file.path, errno);
    }
    const std::string parent = parent_directory(file.path);
    if (std::find(directories.begin(), directories.end(), parent) == directories.end()) {
      directories.push_back(parent);
    }
    pending_.erase(pending_.begin());
  }
  for (const std::string& parent : directories) {
    const int fd = open_directory(parent);
    const int error = fd < 0 || ::fsync(fd) != 0 ? errno : 0;
    if (fd >= 0) ::close(fd);
    if (error != 0) batch_failure(parent, error);
  }
}

}  // namespace quillon
