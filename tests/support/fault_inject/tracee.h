// SPDX-License-Identifier: GPL-2.0-or-later
// What a tracer reads of a stopped thread of the traced program: its memory, its strings, and
// through /proc its descriptors' paths, inodes and positions and its working directory.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tracee {

bool read_memory(pid_t tid, std::uint64_t address, void* buffer, std::size_t length);
// A NUL-terminated string, read up to each page end so that a string that ends just before an
// unmapped page is still read.
std::optional<std::string> read_string(pid_t tid, std::uint64_t address);
// The path that /proc gives for the descriptor; empty when it is not open.
std::string fd_path(pid_t tid, int fd);
// The inode of the file open on the descriptor (0 when it is not open).
std::uint64_t fd_inode(pid_t tid, int fd);
// The descriptor's file position, from /proc's fdinfo; nullopt when it is not open.
std::optional<std::uint64_t> fd_position(pid_t tid, int fd);
// `path` as the thread names it relative to `dirfd` (AT_FDCWD: its working directory), made
// absolute and lexically normal.
std::string absolute_path(pid_t tid, int dirfd, const std::string& path);

}  // namespace tracee
