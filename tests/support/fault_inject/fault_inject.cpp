// SPDX-License-Identifier: GPL-2.0-or-later
// fault_inject: runs a program under ptrace (Linux x86_64) and makes one of its system calls
// fail, cuts it short, or kills the program there, so that a test can show what the program
// leaves behind when a write goes wrong at any point.
//
//   fault_inject [options] -- PROGRAM ARGS...
//     --calls LIST       syscalls to count (comma list): write, pwrite64, writev, pwritev
//                        (also pwritev2), fsync, fdatasync, close, ftruncate, rename (rename,
//                        renameat, renameat2), openat; default write,pwrite64,writev,pwritev
//     --path-contains S  count only calls whose fd's path (readlink of /proc/TID/fd/N) contains
//                        S, or for rename/openat either path argument as the program gave it;
//                        default: every call on an fd >= 3, every rename and openat
//     --nth N            act on the Nth counted call (1-based), with --action:
//     --action A         errno:ENOSPC|errno:EIO|errno:EFBIG|errno:EDQUOT: the call does not run
//                        and fails with that errno; short:K: a write-type call is cut to at most
//                        K bytes and really runs (only with write-type --calls); kill: SIGKILL
//                        the program before the call runs
//     --kill-at-byte B   instead of --nth: the counted write-type calls are cut so that exactly
//                        B bytes in all are written, and the program is killed at the exit of
//                        the call that reaches B
//     --report FILE      written at the end: "matched=M injected=0|1"
//     --log FILE         every write-side call that succeeded, one line each (call_log.h),
//                        whatever --calls says; with --log-under DIR only those on files in
//                        DIR (or on DIR itself)
// Without --nth and --kill-at-byte the calls are only counted.
//
// Every thread and child process is followed; counting starts when PROGRAM has been executed.
// Exit status: the program's exit code, or 128+signal when it died of a signal; 125 for a usage
// error or a failure of the injector itself; 127 when the program cannot be started.
// Fds >= 3 include the dynamic loader's library files and, under AddressSanitizer, a pipe it
// writes to when a thread starts: give --path-contains to count only the files of interest.
// LeakSanitizer cannot run in a traced process, so "detect_leaks=0" is added to the program's
// ASAN_OPTIONS.
#include <errno.h>
#include <getopt.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "call_log.h"
#include "tracee.h"

#if !defined(__x86_64__)
#error "fault_inject reads and writes x86_64 registers"
#endif

namespace {

constexpr int kUsageStatus = 125;
constexpr int kCannotStartStatus = 127;

// How a system call names what it works on.
enum class Kind {
  Write,     // fd in rdi, byte count in rdx
  WriteIov,  // fd in rdi, iovec array in rsi, iovec count in rdx
  Fd,        // fd in rdi
  Rename,    // two path arguments
  Openat,    // path in rsi
};

struct Family {
  std::string_view name;
  Kind kind;
  std::vector<long> numbers;
};

const std::vector<Family>& families() {
  static const std::vector<Family> table = {
      {"write", Kind::Write, {SYS_write}},
      {"pwrite64", Kind::Write, {SYS_pwrite64}},
      {"writev", Kind::WriteIov, {SYS_writev}},
      {"pwritev", Kind::WriteIov, {SYS_pwritev, SYS_pwritev2}},
      {"fsync", Kind::Fd, {SYS_fsync}},
      {"fdatasync", Kind::Fd, {SYS_fdatasync}},
      {"close", Kind::Fd, {SYS_close}},
      {"ftruncate", Kind::Fd, {SYS_ftruncate}},
      {"rename", Kind::Rename, {SYS_rename, SYS_renameat, SYS_renameat2}},
      {"openat", Kind::Openat, {SYS_openat}},
  };
  return table;
}

bool is_write(Kind kind) { return kind == Kind::Write || kind == Kind::WriteIov; }

enum class Action { None, Errno, Short, Kill };

struct Options {
  std::map<long, Kind> calls;
  std::optional<std::string> path_contains;
  unsigned long long nth = 0;
  Action action = Action::None;
  int error = 0;
  unsigned long long short_length = 0;
  std::optional<unsigned long long> kill_at_byte;
  std::optional<std::string> report;
  std::optional<std::string> log;
  std::string log_under;
  char** program = nullptr;
};

constexpr const char* kUsage =
    "usage: fault_inject [--calls LIST] [--path-contains S] [--nth N --action A |\n"
    "                    --kill-at-byte B] [--report FILE] [--log FILE [--log-under DIR]]\n"
    "                    -- PROGRAM ARGS...\n";

[[noreturn]] void usage_error(const std::string& message) {
  fprintf(stderr, "fault_inject: %s\n%s", message.c_str(), kUsage);
  exit(kUsageStatus);
}

unsigned long long parse_number(const char* text, const char* what) {
  if (*text < '0' || *text > '9') usage_error(std::string("bad ") + what + ": " + text);
  errno = 0;
  char* end = nullptr;
  unsigned long long value = strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0') usage_error(std::string("bad ") + what + ": " + text);
  return value;
}

std::map<long, Kind> parse_calls(std::string_view list) {
  std::map<long, Kind> calls;
  while (true) {
    size_t comma = list.find(',');
    std::string_view name = list.substr(0, comma);
    auto family = std::find_if(families().begin(), families().end(),
                               [&](const Family& f) { return f.name == name; });
    if (family == families().end()) usage_error("unknown call: " + std::string(name));
    for (long number : family->numbers) calls[number] = family->kind;
    if (comma == std::string_view::npos) return calls;
    list.remove_prefix(comma + 1);
  }
}

void parse_action(std::string_view text, Options& options) {
  static const std::map<std::string_view, int> errors = {
      {"ENOSPC", ENOSPC}, {"EIO", EIO}, {"EFBIG", EFBIG}, {"EDQUOT", EDQUOT}};
  if (text == "kill") {
    options.action = Action::Kill;
  } else if (text.starts_with("errno:")) {
    auto found = errors.find(text.substr(6));
    if (found == errors.end()) usage_error("unknown errno in action: " + std::string(text));
    options.action = Action::Errno;
    options.error = found->second;
  } else if (text.starts_with("short:")) {
    options.action = Action::Short;
    options.short_length = parse_number(std::string(text.substr(6)).c_str(), "short length");
  } else {
    usage_error("unknown action: " + std::string(text));
  }
}

Options parse_options(int argc, char** argv) {
  enum { kCalls = 1, kPath, kNth, kAction, kKillAtByte, kReport, kLog, kLogUnder };
  static const option long_options[] = {
      {"calls", required_argument, nullptr, kCalls},
      {"path-contains", required_argument, nullptr, kPath},
      {"nth", required_argument, nullptr, kNth},
      {"action", required_argument, nullptr, kAction},
      {"kill-at-byte", required_argument, nullptr, kKillAtByte},
      {"report", required_argument, nullptr, kReport},
      {"log", required_argument, nullptr, kLog},
      {"log-under", required_argument, nullptr, kLogUnder},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  options.calls = parse_calls("write,pwrite64,writev,pwritev");
  bool action_given = false;
  opterr = 0;
  int option_code;
  while ((option_code = getopt_long(argc, argv, "+", long_options, nullptr)) != -1) {
    switch (option_code) {
      case kCalls:
        options.calls = parse_calls(optarg);
        break;
      case kPath:
        options.path_contains = optarg;
        break;
      case kNth:
        options.nth = parse_number(optarg, "--nth");
        if (options.nth == 0) usage_error("--nth counts from 1");
        break;
      case kAction:
        parse_action(optarg, options);
        action_given = true;
        break;
      case kKillAtByte:
        options.kill_at_byte = parse_number(optarg, "--kill-at-byte");
        break;
      case kReport:
        options.report = optarg;
        break;
      case kLog:
        options.log = optarg;
        break;
      case kLogUnder: {
        char* real = realpath(optarg, nullptr);
        if (!real) usage_error(std::string("--log-under: no such directory: ") + optarg);
        options.log_under = real;
        free(real);
        break;
      }
      default:
        usage_error(std::string("bad option: ") + argv[optind - 1]);
    }
  }
  if (optind == 0 || optind > argc || strcmp(argv[optind - 1], "--") != 0)
    usage_error("the program must follow \"--\"");
  if (optind == argc) usage_error("no program given");
  if ((options.nth != 0) != action_given) usage_error("--nth and --action go together");
  if (options.nth != 0 && options.kill_at_byte)
    usage_error("--nth and --kill-at-byte exclude each other");
  if (!options.log_under.empty() && !options.log) usage_error("--log-under needs --log");
  if (options.action == Action::Short) {
    for (const auto& [number, kind] : options.calls)
      if (!is_write(kind)) usage_error("short: needs --calls of write-type calls only");
  }
  options.program = argv + optind;
  return options;
}

// One traced thread, and what its current system call needs at its exit.
struct Thread {
  bool started = false;  // its attach SIGSTOP has been seen
  bool in_syscall = false;
  std::optional<unsigned long long> saved_rdx;  // restored at exit: the program keeps its rdx
  std::optional<std::pair<uint64_t, uint64_t>> saved_iov_len;  // address, original length
  int fail_with = 0;                                           // errno the skipped call returns
  std::optional<uint64_t> bytes_grant;  // --kill-at-byte: bytes this call may write
};

class Tracer {
 public:
  Tracer(const Options& options, call_log* log) : options_(options), log_(log) {}
  int run();
  unsigned long long matched() const { return matched_; }
  bool injected() const { return injected_; }

 private:
  void on_entry(pid_t tid, Thread& thread);
  void on_exit(pid_t tid, Thread& thread);
  bool path_matches(pid_t tid, Kind kind, const user_regs_struct& regs);
  uint64_t requested_bytes(pid_t tid, Kind kind, const user_regs_struct& regs);
  void limit_bytes(pid_t tid, Thread& thread, Kind kind, user_regs_struct& regs, uint64_t limit);
  void kill_program();

  const Options& options_;
  call_log* log_;  // null without --log
  std::map<pid_t, Thread> threads_;
  pid_t root_ = 0;
  bool armed_ = false;   // the program has been executed
  bool killed_ = false;  // SIGKILL sent; nothing more is counted
  unsigned long long matched_ = 0;
  bool injected_ = false;
  uint64_t written_ = 0;  // --kill-at-byte: bytes written by counted calls
  uint64_t granted_ = 0;  // bytes promised to calls in flight or written
};

[[noreturn]] void fatal(const char* what) {
  fprintf(stderr, "fault_inject: %s: %s\n", what, strerror(errno));
  exit(kUsageStatus);
}

bool get_regs(pid_t tid, user_regs_struct& regs) {
  return ptrace(PTRACE_GETREGS, tid, nullptr, &regs) == 0;
}

void set_regs(pid_t tid, const user_regs_struct& regs) {
  // A thread killed meanwhile has nothing left to change.
  ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
}

using tracee::fd_path;
using tracee::read_memory;
using tracee::read_string;

bool Tracer::path_matches(pid_t tid, Kind kind, const user_regs_struct& regs) {
  const std::optional<std::string>& needle = options_.path_contains;
  auto contains = [&](uint64_t address) {
    std::optional<std::string> path = read_string(tid, address);
    return path && path->find(*needle) != std::string::npos;
  };
  switch (kind) {
    case Kind::Rename:
      if (!needle) return true;
      if (regs.orig_rax == SYS_rename) return contains(regs.rdi) || contains(regs.rsi);
      return contains(regs.rsi) || contains(regs.r10);
    case Kind::Openat:
      return !needle || contains(regs.rsi);
    default:
      if (!needle) return static_cast<int>(regs.rdi) >= 3;
      return fd_path(tid, static_cast<int>(regs.rdi)).find(*needle) != std::string::npos;
  }
}

uint64_t Tracer::requested_bytes(pid_t tid, Kind kind, const user_regs_struct& regs) {
  if (kind == Kind::Write) return regs.rdx;
  std::vector<iovec> iov(std::min<uint64_t>(regs.rdx, IOV_MAX));
  if (!read_memory(tid, regs.rsi, iov.data(), iov.size() * sizeof(iovec))) return 0;
  uint64_t total = 0;
  for (const iovec& part : iov) total += part.iov_len;
  return total;
}

// Cuts the call so that it writes at most `limit` bytes: the count for write/pwrite64; for
// writev/pwritev the iovec count, and the length of the last iovec kept, which is put back
// at the call's exit.
void Tracer::limit_bytes(pid_t tid, Thread& thread, Kind kind, user_regs_struct& regs,
                         uint64_t limit) {
  if (kind == Kind::Write) {
    if (regs.rdx <= limit) return;
    thread.saved_rdx = regs.rdx;
    regs.rdx = limit;
    set_regs(tid, regs);
    return;
  }
  std::vector<iovec> iov(std::min<uint64_t>(regs.rdx, IOV_MAX));
  if (!read_memory(tid, regs.rsi, iov.data(), iov.size() * sizeof(iovec))) return;
  uint64_t before = 0;
  for (size_t i = 0; i < iov.size(); ++i) {
    if (before + iov[i].iov_len < limit) {
      before += iov[i].iov_len;
      continue;
    }
    uint64_t keep = limit - before;
    thread.saved_rdx = regs.rdx;
    regs.rdx = keep == 0 ? i : i + 1;
    if (keep != 0 && keep != iov[i].iov_len) {
      uint64_t address = regs.rsi + i * sizeof(iovec) + offsetof(iovec, iov_len);
      thread.saved_iov_len = {address, iov[i].iov_len};
      ptrace(PTRACE_POKEDATA, tid, address, keep);
    }
    set_regs(tid, regs);
    return;
  }
}

void Tracer::kill_program() {
  killed_ = true;
  for (const auto& [tid, thread] : threads_) kill(tid, SIGKILL);
}

void Tracer::on_entry(pid_t tid, Thread& thread) {
  user_regs_struct regs;
  if (!armed_ || killed_ || !get_regs(tid, regs)) return;
  if (log_) log_->on_entry(tid, regs);
  auto call = options_.calls.find(static_cast<long>(regs.orig_rax));
  if (call == options_.calls.end()) return;
  Kind kind = call->second;
  if (!path_matches(tid, kind, regs)) return;
  ++matched_;

  if (options_.kill_at_byte) {
    if (injected_ || !is_write(kind)) return;
    uint64_t allowed = *options_.kill_at_byte - granted_;
    uint64_t grant = std::min(requested_bytes(tid, kind, regs), allowed);
    limit_bytes(tid, thread, kind, regs, grant);
    granted_ += grant;
    thread.bytes_grant = grant;
    return;
  }
  if (matched_ != options_.nth) return;
  injected_ = true;
  switch (options_.action) {
    case Action::Errno:
      regs.orig_rax = static_cast<unsigned long long>(-1);  // no such call: nothing runs
      set_regs(tid, regs);
      thread.fail_with = options_.error;
      break;
    case Action::Short:
      limit_bytes(tid, thread, kind, regs, options_.short_length);
      break;
    case Action::Kill:
      regs.orig_rax = static_cast<unsigned long long>(-1);
      set_regs(tid, regs);
      kill_program();
      break;
    case Action::None:
      break;
  }
}

void Tracer::on_exit(pid_t tid, Thread& thread) {
  user_regs_struct regs;
  bool have_regs = get_regs(tid, regs);
  // Logged as the kernel left it, before an injected errno or a cut length is put back.
  if (log_ && have_regs) log_->on_exit(tid, regs);
  if (have_regs && (thread.saved_rdx || thread.fail_with)) {
    if (thread.saved_rdx) regs.rdx = *thread.saved_rdx;
    if (thread.fail_with) regs.rax = static_cast<unsigned long long>(-thread.fail_with);
    set_regs(tid, regs);
  }
  if (thread.saved_iov_len)
    ptrace(PTRACE_POKEDATA, tid, thread.saved_iov_len->first, thread.saved_iov_len->second);
  if (thread.bytes_grant && have_regs) {
    auto result = static_cast<long long>(regs.rax);
    uint64_t done = result > 0 ? static_cast<uint64_t>(result) : 0;
    written_ += done;
    granted_ -= *thread.bytes_grant - std::min(done, *thread.bytes_grant);
    if (!killed_ && written_ >= *options_.kill_at_byte) {
      injected_ = true;
      kill_program();
    }
  }
  thread.saved_rdx.reset();
  thread.saved_iov_len.reset();
  thread.fail_with = 0;
  thread.bytes_grant.reset();
}

int exit_status(int status) {
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

int Tracer::run() {
  // LeakSanitizer stops the world with ptrace, which a traced process cannot do.
  const char* asan_options = getenv("ASAN_OPTIONS");
  std::string asan = asan_options && *asan_options ? std::string(asan_options) + ":" : "";
  setenv("ASAN_OPTIONS", (asan + "detect_leaks=0").c_str(), 1);

  root_ = fork();
  if (root_ < 0) fatal("fork");
  if (root_ == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
      fprintf(stderr, "fault_inject: cannot trace: %s\n", strerror(errno));
      _exit(kUsageStatus);
    }
    raise(SIGSTOP);
    execvp(options_.program[0], options_.program);
    fprintf(stderr, "fault_inject: cannot run %s: %s\n", options_.program[0], strerror(errno));
    _exit(kCannotStartStatus);
  }
  int status;
  if (waitpid(root_, &status, __WALL) != root_) fatal("waitpid");
  if (!WIFSTOPPED(status)) return exit_status(status);
  long trace_options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK |
                       PTRACE_O_TRACEVFORK | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
  if (ptrace(PTRACE_SETOPTIONS, root_, nullptr, trace_options) != 0) fatal("PTRACE_SETOPTIONS");
  threads_[root_].started = true;
  if (ptrace(PTRACE_SYSCALL, root_, nullptr, 0) != 0) fatal("PTRACE_SYSCALL");

  int result = kUsageStatus;
  while (true) {
    pid_t tid = waitpid(-1, &status, __WALL);
    if (tid < 0) {
      if (errno == EINTR) continue;
      if (errno == ECHILD) break;
      fatal("waitpid");
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (tid == root_) result = exit_status(status);
      threads_.erase(tid);
      if (log_) log_->forget(tid);
      continue;
    }
    if (!WIFSTOPPED(status)) continue;
    Thread& thread = threads_[tid];
    int signal = WSTOPSIG(status);
    int event = status >> 16;
    int deliver = 0;
    if (!thread.started && signal == SIGSTOP) {
      thread.started = true;  // a new thread or child, attached by the kernel
    } else if (signal == (SIGTRAP | 0x80)) {
      thread.started = true;
      if (thread.in_syscall)
        on_exit(tid, thread);
      else
        on_entry(tid, thread);
      thread.in_syscall = !thread.in_syscall;
    } else if (signal == SIGTRAP && event != 0) {
      thread.started = true;
      if (event == PTRACE_EVENT_EXEC) {
        // The thread that called execve takes the group leader's id; the exit stop of execve
        // follows.
        unsigned long former = 0;
        ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &former);
        if (static_cast<pid_t>(former) != tid) threads_.erase(static_cast<pid_t>(former));
        Thread& leader = threads_[tid];
        leader = Thread{};
        leader.started = true;
        leader.in_syscall = true;
        armed_ = true;
      }
    } else {
      thread.started = true;
      siginfo_t info;
      // A group-stop has no siginfo; it is resumed rather than delivered again.
      if (ptrace(PTRACE_GETSIGINFO, tid, nullptr, &info) == 0) deliver = signal;
    }
    ptrace(PTRACE_SYSCALL, tid, nullptr, deliver);
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse_options(argc, argv);
  FILE* report = nullptr;
  if (options.report) {
    // Opened before the run, so that a report of an earlier run is never read as this one's.
    report = fopen(options.report->c_str(), "we");  // not inherited by the program
    if (!report) fatal(options.report->c_str());
  }
  FILE* log_file = nullptr;
  std::optional<call_log> log;
  if (options.log) {
    log_file = fopen(options.log->c_str(), "we");
    if (!log_file) fatal(options.log->c_str());
    log.emplace(log_file, options.log_under);
  }
  Tracer tracer(options, log ? &*log : nullptr);
  int status = tracer.run();
  if (log_file && fclose(log_file) != 0) fatal(options.log->c_str());
  if (report) {
    fprintf(report, "matched=%llu injected=%d\n", tracer.matched(), tracer.injected() ? 1 : 0);
    if (fclose(report) != 0) fatal(options.report->c_str());
  }
  return status;
}
