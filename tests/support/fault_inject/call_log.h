// SPDX-License-Identifier: GPL-2.0-or-later
// The log of every write-side system call of a traced run that succeeded, one line each, for
// rebuilding the states a power cut can leave (tests/support/crash_states reads it). A call is
// logged at its exit, with what it did:
//
//   open INODE FLAGS CREATED PATH     open, openat, creat; FLAGS in hex; CREATED 1 when O_CREAT
//                                     made the file
//   write INODE OFFSET HEX            write, pwrite64, writev, pwritev(2): the bytes written
//   truncate INODE LENGTH             ftruncate, truncate
//   fsync INODE                       fsync and fdatasync (a directory's too)
//   rename FLAGS OLD NEW              rename, renameat, renameat2 (FLAGS in hex)
//   link OLD NEW                      link, linkat
//   unlink PATH                       unlink, unlinkat (not of a directory)
//   close INODE
//   sync                              sync, syncfs
//   unsupported NAME                  fallocate, copy_file_range, sendfile on a logged file
//
// Paths are absolute and lexically normal, with every byte that is a space, a control
// character, '%' or not ASCII written as %XX. Only calls on files (or paths) inside the
// directory `under` (or on it) are logged; with `under` empty, every call on a descriptor of 3
// or more and every path.
#pragma once

#include <stdio.h>
#include <sys/types.h>
#include <sys/user.h>

#include <cstdint>
#include <map>
#include <string>

class call_log {
 public:
  call_log(FILE* out, std::string under) : out_(out), under_(std::move(under)) {}

  void on_entry(pid_t tid, const user_regs_struct& regs);
  void on_exit(pid_t tid, const user_regs_struct& regs);
  // A thread that ended inside a call.
  void forget(pid_t tid) { pending_.erase(tid); }

 private:
  struct pending {
    long number = -1;
    user_regs_struct args{};
    std::string path, other_path;  // resolved at entry, before the call changes them
    std::uint64_t inode = 0;       // close: the inode, read before the descriptor goes
    bool existed = false;          // open: the path named a file before the call
  };
  bool inside(const std::string& path) const;
  bool fd_inside(pid_t tid, int fd) const;
  void log_write(pid_t tid, const pending& call, long long result);

  FILE* out_;
  std::string under_;
  std::map<pid_t, pending> pending_;
};
