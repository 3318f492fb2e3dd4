// SPDX-License-Identifier: GPL-2.0-or-later
// The program the crash-state explorer's tests record: it changes a file in one of the ways,
// right and wrong, that a program may. "done" on standard output when every call succeeded.
//
//   in-place FILE OFFSET TEXT          pwrite TEXT at OFFSET, close, no fsync
//   in-place-synced FILE OFFSET TEXT   the same with fsync before close
//   replace FILE TEXT                  FILE.tmp created with TEXT, fsync, rename over FILE,
//                                      fsync of the directory
//   replace-unsynced FILE TEXT         the same without the fsync of FILE.tmp
//   replace-no-dir-sync FILE TEXT      the same without the fsync of the directory
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

int fail(const char* what) {
  perror(what);
  return 1;
}

int in_place(const char* path, off_t offset, const char* text, bool sync) {
  const int fd = open(path, O_RDWR);
  if (fd < 0) return fail("open");
  if (pwrite(fd, text, strlen(text), offset) != static_cast<ssize_t>(strlen(text)))
    return fail("pwrite");
  if (sync && fsync(fd) != 0) return fail("fsync");
  return close(fd) == 0 ? 0 : fail("close");
}

int replace(const std::string& path, const char* text, bool sync_file, bool sync_dir) {
  const std::string temporary = path + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return fail("open");
  if (write(fd, text, strlen(text)) != static_cast<ssize_t>(strlen(text))) return fail("write");
  if (sync_file && fsync(fd) != 0) return fail("fsync");
  if (close(fd) != 0) return fail("close");
  if (rename(temporary.c_str(), path.c_str()) != 0) return fail("rename");
  if (!sync_dir) return 0;
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir_fd < 0 || fsync(dir_fd) != 0) return fail("directory fsync");
  return close(dir_fd) == 0 ? 0 : fail("close");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  int status = 2;
  if ((mode == "in-place" || mode == "in-place-synced") && argc == 5)
    status = in_place(argv[2], atoll(argv[3]), argv[4], mode == "in-place-synced");
  else if (mode == "replace" && argc == 4)
    status = replace(argv[2], argv[3], true, true);
  else if (mode == "replace-unsynced" && argc == 4)
    status = replace(argv[2], argv[3], false, true);
  else if (mode == "replace-no-dir-sync" && argc == 4)
    status = replace(argv[2], argv[3], true, false);
  else
    fputs("usage: crash_writer MODE FILE ...\n", stderr);
  if (status == 0) puts("done");
  return status;
}
