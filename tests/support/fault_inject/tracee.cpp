// SPDX-License-Identifier: GPL-2.0-or-later
#include "tracee.h"

#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tracee {

bool read_memory(pid_t tid, std::uint64_t address, void* buffer, std::size_t length) {
  iovec local{buffer, length};
  iovec remote{reinterpret_cast<void*>(address), length};
  // A read that runs into an unmapped page can return fewer bytes than asked. That counts as
  // failure too, although the start of the buffer may already be filled.
  return process_vm_readv(tid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
}

std::optional<std::string> read_string(pid_t tid, std::uint64_t address) {
  constexpr std::uint64_t kPage = 4096;
  std::string text;
  while (text.size() < PATH_MAX) {
    char chunk[kPage];
    // Each read ends at a page boundary. With address % 4096 equal to 4000 the first read takes 96
    // bytes, after which the address is page-aligned and the reads are 4096 long.
    std::size_t length = kPage - address % kPage;
    if (!read_memory(tid, address, chunk, length)) return std::nullopt;
    const char* end = static_cast<const char*>(memchr(chunk, '\0', length));
    if (end) return text.append(chunk, static_cast<std::size_t>(end - chunk));
    text.append(chunk, length);
    address += length;
  }
  // Reached when PATH_MAX bytes or more held no NUL: the text so far is returned, not nullopt.
  return text;
}

namespace {

std::string read_link(const std::string& link) {
  char target[PATH_MAX];
  ssize_t length = readlink(link.c_str(), target, sizeof target);
  return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

std::string proc(pid_t tid) { return "/proc/" + std::to_string(tid); }

}  // namespace

std::string fd_path(pid_t tid, int fd) {
  return read_link(proc(tid) + "/fd/" + std::to_string(fd));
}

std::uint64_t fd_inode(pid_t tid, int fd) {
  struct stat info {};
  // stat follows the /proc link to the open file itself, so the inode is right even after a rename
  // or unlink.
  if (stat((proc(tid) + "/fd/" + std::to_string(fd)).c_str(), &info) != 0) return 0;
  return info.st_ino;
}

std::optional<std::uint64_t> fd_position(pid_t tid, int fd) {
  std::ifstream in(proc(tid) + "/fdinfo/" + std::to_string(fd));
  std::string key;
  std::uint64_t value = 0;
  while (in >> key >> value)
    if (key == "pos:") return value;
  return std::nullopt;
}

std::string absolute_path(pid_t tid, int dirfd, const std::string& path) {
  if (!path.empty() && path[0] == '/') return std::filesystem::path(path).lexically_normal();
  const std::string base = dirfd == AT_FDCWD ? read_link(proc(tid) + "/cwd") : fd_path(tid, dirfd);
  // Works on the text alone: base /a/b with ../c gives /a/c, without resolving symbolic links.
  return (std::filesystem::path(base) / path).lexically_normal();
}

}  // namespace tracee
