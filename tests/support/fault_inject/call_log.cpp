// SPDX-License-Identifier: GPL-2.0-or-later
#include "call_log.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>

#include <algorithm>
#include <vector>

#include "tracee.h"

namespace {

// Escaping '%' itself keeps the encoding reversible, and escaping spaces keeps a path one field of
// a space-separated log line: "a b%" becomes "a%20b%25". The loop takes bytes as unsigned, so
// those from 0x80 up pass the 0x7F test and index kHex in range.
std::string encoded(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (c <= 0x20 || c >= 0x7F || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A string that cannot be read from the traced thread becomes an empty one.
std::string string_arg(pid_t tid, unsigned long long address) {
  return tracee::read_string(tid, address).value_or(std::string());
}

// A descriptor is the low 32 bits of its register: 0xFFFFFF9C becomes -100, which is AT_FDCWD.
int fd_arg(unsigned long long value) { return static_cast<int>(value); }

}  // namespace

// With `under_` "/a/b", "/a/b" and "/a/b/c" match but "/a/bc" does not, because the byte after the
// prefix must be '/'. The size test comes first so that this byte exists.
bool call_log::inside(const std::string& path) const {
  if (under_.empty()) return true;
  return path == under_ ||
         (path.size() > under_.size() && path.compare(0, under_.size(), under_) == 0 &&
          path[under_.size()] == '/');
}

// The kernel appends " (deleted)" to the link of an unlinked file that is still open; it is cut
// off so that such a file still counts by its former path.
bool call_log::fd_inside(pid_t tid, int fd) const {
  if (under_.empty()) return fd >= 3;
  std::string path = tracee::fd_path(tid, fd);
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return !path.empty() && inside(path);
}

// Leaves a record in `pending_` for on_exit of the same thread to turn into a log line. Returning
// early drops the call, since on_exit ignores a thread without a record.
void call_log::on_entry(pid_t tid, const user_regs_struct& regs) {
  pending call;
  call.number = static_cast<long>(regs.orig_rax);
  call.args = regs;
  auto path_at = [&](int dirfd, unsigned long long address) {
    return tracee::absolute_path(tid, dirfd, string_arg(tid, address));
  };
  switch (call.number) {
    case SYS_open:
    case SYS_creat:
      call.path = path_at(AT_FDCWD, regs.rdi);
      break;
    case SYS_openat:
      call.path = path_at(fd_arg(regs.rdi), regs.rsi);
      break;
    case SYS_truncate:
    case SYS_unlink:
      call.path = path_at(AT_FDCWD, regs.rdi);
      break;
    case SYS_unlinkat:
      // Removing a directory is not logged.
      if (regs.rdx & AT_REMOVEDIR) return;
      call.path = path_at(fd_arg(regs.rdi), regs.rsi);
      break;
    case SYS_rename:
    case SYS_link:
      call.path = path_at(AT_FDCWD, regs.rdi);
      call.other_path = path_at(AT_FDCWD, regs.rsi);
      break;
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_linkat:
      call.path = path_at(fd_arg(regs.rdi), regs.rsi);
      call.other_path = path_at(fd_arg(regs.rdx), regs.r10);
      break;
    case SYS_close:
      // The directory test for close has to happen here, as the descriptor no longer leads to the
      // file at exit.
      if (!fd_inside(tid, fd_arg(regs.rdi))) return;
      call.inode = tracee::fd_inode(tid, fd_arg(regs.rdi));
      break;
    // These calls need only their saved registers; on_exit tests the descriptors where a line
    // depends on them.
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
    case SYS_pwritev2:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_ftruncate:
    case SYS_sync:
    case SYS_syncfs:
    case SYS_fallocate:
    case SYS_sendfile:
      break;
    case SYS_copy_file_range:
      break;
    default:
      return;
  }
  // A rename or link with just one end inside is kept, since it moves or adds a name across the
  // directory's border.
  if (!call.path.empty() && !inside(call.path) && !inside(call.other_path)) return;
  if (call.number == SYS_open || call.number == SYS_creat || call.number == SYS_openat) {
    struct stat info {};
    // Asked before the call runs: afterwards the file exists whether or not O_CREAT made it.
    call.existed = lstat(call.path.c_str(), &info) == 0;
  }
  pending_[tid] = call;
}

// Reads the written bytes back from the thread's memory at the call's exit. The buffer is sized by
// the result, not by the requested count, so a short write logs only what was written. If a read
// fails, no line is written, because printing starts after the last read.
void call_log::log_write(pid_t tid, const pending& call, long long result) {
  const user_regs_struct& a = call.args;
  const int fd = fd_arg(a.rdi);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(result));
  if (call.number == SYS_write || call.number == SYS_pwrite64) {
    if (!tracee::read_memory(tid, a.rsi, bytes.data(), bytes.size())) return;
  } else {
    std::vector<iovec> iov(std::min<unsigned long long>(a.rdx, IOV_MAX));
    if (!tracee::read_memory(tid, a.rsi, iov.data(), iov.size() * sizeof(iovec))) return;
    std::size_t done = 0;
    for (const iovec& part : iov) {
      // With parts of 4 and 10 bytes and a result of 6, this takes 4, then 2; later parts take 0
      // and are not read.
      const std::size_t take = std::min(part.iov_len, bytes.size() - done);
      if (take && !tracee::read_memory(tid, reinterpret_cast<std::uint64_t>(part.iov_base),
                                       bytes.data() + done, take))
        return;
      done += take;
    }
  }
  // pwritev2 with offset -1 writes at the file position, as writev does.
  const bool positioned = call.number == SYS_pwrite64 || call.number == SYS_pwritev ||
                          (call.number == SYS_pwritev2 && static_cast<long long>(a.r10) != -1);
  std::uint64_t offset = a.r10;
  // The position has already moved past the written bytes: 100 after a write of 30 gives offset
  // 70.
  if (!positioned)
    offset = tracee::fd_position(tid, fd).value_or(0) - static_cast<std::uint64_t>(result);
  fprintf(out_, "write %llu %llu ", static_cast<unsigned long long>(tracee::fd_inode(tid, fd)),
          static_cast<unsigned long long>(offset));
  for (unsigned char b : bytes) fprintf(out_, "%02x", b);
  fputc('\n', out_);
}

void call_log::on_exit(pid_t tid, const user_regs_struct& regs) {
  auto found = pending_.find(tid);
  if (found == pending_.end()) return;
  const pending call = found->second;
  // Erased before the checks below, so a failed call leaves no record behind for the next one.
  pending_.erase(found);
  const auto result = static_cast<long long>(regs.rax);
  // A negative result is an error number. The call number must also be the one seen at entry;
  // fault_inject sets it to -1 for a call it keeps from running.
  if (result < 0 || call.number != static_cast<long>(regs.orig_rax)) return;
  const user_regs_struct& a = call.args;
  const int fd = fd_arg(a.rdi);
  auto inode = [&](int descriptor) {
    return static_cast<unsigned long long>(tracee::fd_inode(tid, descriptor));
  };
  switch (call.number) {
    case SYS_open:
    case SYS_creat:
    case SYS_openat: {
      // creat takes no flags argument, so the equivalent open flags are logged.
      unsigned long long flags = call.number == SYS_open     ? a.rsi
                                 : call.number == SYS_openat ? a.rdx
                                                             : O_CREAT | O_WRONLY | O_TRUNC;
      fprintf(out_, "open %llu %llx %d %s\n", inode(static_cast<int>(result)), flags,
              (flags & O_CREAT) && !call.existed ? 1 : 0, encoded(call.path).c_str());
      break;
    }
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
    case SYS_pwritev2:
      // A write of zero bytes leaves no line.
      if (result > 0 && fd_inside(tid, fd)) log_write(tid, call, result);
      break;
    case SYS_fsync:
    case SYS_fdatasync:
      if (fd_inside(tid, fd)) fprintf(out_, "fsync %llu\n", inode(fd));
      break;
    case SYS_ftruncate:
      if (fd_inside(tid, fd)) fprintf(out_, "truncate %llu %llu\n", inode(fd), a.rsi);
      break;
    case SYS_truncate: {
      struct stat info {};
      // truncate has no descriptor, so the inode comes from the path, with symbolic links followed
      // as the call itself does.
      if (stat(call.path.c_str(), &info) == 0)
        fprintf(out_, "truncate %llu %llu\n", static_cast<unsigned long long>(info.st_ino), a.rsi);
      break;
    }
    case SYS_rename:
    case SYS_renameat:
    case SYS_renameat2:
      // Only renameat2 has flags, in its fifth argument, r8; the other two log 0.
      fprintf(out_, "rename %llx %s %s\n", call.number == SYS_renameat2 ? a.r8 : 0ull,
              encoded(call.path).c_str(), encoded(call.other_path).c_str());
      break;
    case SYS_link:
    case SYS_linkat:
      fprintf(out_, "link %s %s\n", encoded(call.path).c_str(), encoded(call.other_path).c_str());
      break;
    case SYS_unlink:
    case SYS_unlinkat:
      fprintf(out_, "unlink %s\n", encoded(call.path).c_str());
      break;
    case SYS_close:
      fprintf(out_, "close %llu\n", static_cast<unsigned long long>(call.inode));
      break;
    // Logged whatever `under_` is, as no path or descriptor is tested for these.
    case SYS_sync:
    case SYS_syncfs:
      fprintf(out_, "sync\n");
      break;
    case SYS_fallocate:
      if (fd_inside(tid, fd)) fprintf(out_, "unsupported fallocate\n");
      break;
    // The first argument of sendfile is the descriptor written to.
    case SYS_sendfile:
      if (fd_inside(tid, fd)) fprintf(out_, "unsupported sendfile\n");
      break;
    case SYS_copy_file_range:
      // Here the output descriptor is the third argument, so rdx is tested instead of `fd`.
      if (fd_inside(tid, fd_arg(a.rdx))) fprintf(out_, "unsupported copy_file_range\n");
      break;
  }
}
