// SPDX-License-Identifier: GPL-2.0-or-later
// The fault injector driven over fault_inject_target: the file left behind after every
// injected failure, short write and kill, the path filter, threads, and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "whole_file.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteText;

struct Result {
  int status = -1;  // exit code, or 128+signal
  std::string out;
  std::string err;
};

std::string pattern(size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

// Runs `args` with standard output and error going to files in `dir`.
Result run(const std::vector<std::string>& args, const fs::path& dir) {
  fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
  pid_t child = fork();
  if (child == 0) {
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out_fd < 0 || err_fd < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) _exit(120);
    close(out_fd);
    close(err_fd);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(121);
  }
  Result result;
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return result;
  result.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  result.out = ReadText(out);
  result.err = ReadText(err);
  return result;
}

struct Report {
  unsigned long long matched = 0;
  int injected = -1;
};

class FaultInject : public testing::Test {
 protected:
  fs::path file() const { return temp_.path() / "out.bin"; }
  fs::path temporary() const { return temp_.path() / "out.bin.tmp"; }

  // fault_inject OPTIONS --report R -- fault_inject_target TARGET_ARGS
  Result inject(std::vector<std::string> options, const std::vector<std::string>& target_args) {
    std::vector<std::string> args = {FAULT_INJECT_PATH};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--report", report_path().string(), "--", FAULT_INJECT_TARGET_PATH});
    args.insert(args.end(), target_args.begin(), target_args.end());
    return run(args, temp_.path());
  }

  Report report() const {
    Report parsed;
    std::string text = ReadText(report_path());
    if (sscanf(text.c_str(), "matched=%llu injected=%d", &parsed.matched, &parsed.injected) != 2)
      ADD_FAILURE() << "report: \"" << text << "\"";
    return parsed;
  }

  std::vector<std::string> stdio_writer(size_t total, size_t chunk, bool thread = false) const {
    std::vector<std::string> args = {"stdio", file().string(), std::to_string(total),
                                     std::to_string(chunk)};
    if (thread) args.push_back("thread");
    return args;
  }

  TempDir temp_;

 private:
  fs::path report_path() const { return temp_.path() / "report.txt"; }
};

// The stdio writer of 1000 bytes in chunks of 100 makes 10 writes, then fsync, close and rename.
// Failing each of those calls in turn: every failure is reported with the injected errno, and
// the file keeps its old contents until the run with nothing left to fail writes it whole. The
// path filter leaves out the dynamic loader's close of the libraries.
TEST_F(FaultInject, ErrnoAtEveryCallUntilNoneIsLeft) {
  struct Case {
    bool thread;
    const char* action;
    int error;
  };
  for (const Case& c : {Case{false, "errno:ENOSPC", ENOSPC}, Case{true, "errno:EIO", EIO},
                        Case{false, "errno:EDQUOT", EDQUOT}}) {
    SCOPED_TRACE(std::string(c.action) + (c.thread ? " in a thread" : ""));
    WriteText(file(), "old");
    unsigned long long n = 1;
    for (;; ++n) {
      SCOPED_TRACE("call " + std::to_string(n));
      Result result = inject({"--calls", "write,fsync,close,rename", "--path-contains", "out.bin",
                              "--nth", std::to_string(n), "--action", c.action},
                             stdio_writer(1000, 100, c.thread));
      if (report().injected == 0) {
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(report().matched, 13u);
        EXPECT_EQ(ReadText(file()), pattern(1000));
        break;
      }
      ASSERT_LE(n, 13u);
      int step = n <= 10 ? 3 : static_cast<int>(n) - 7;  // fwrite, fsync, fclose, rename
      EXPECT_EQ(result.status, step) << result.err;
      EXPECT_NE(result.err.find("errno=" + std::to_string(c.error)), std::string::npos)
          << result.err;
      EXPECT_EQ(ReadText(file()), "old");
    }
    EXPECT_EQ(n, 14u);
  }
}

// short:K really runs the call with K bytes; the program sees K and the iovecs it passed are
// left as they were.
TEST_F(FaultInject, ShortWriteWritesExactlyKBytes) {
  struct Case {
    std::vector<std::string> target;  // after the mode, the file name comes first
    const char* action;
    const char* output;
    size_t written;
  };
  const std::vector<Case> cases = {
      {{"raw", "100"}, "short:37", "wrote=37\n", 37},
      {{"raw", "100"}, "short:0", "wrote=0\n", 0},
      {{"raw", "100"}, "short:500", "wrote=100\n", 100},
      {{"rawv", "30", "50"}, "short:40", "wrote=40 iov=30,50\n", 40},
      {{"rawv", "30", "50"}, "short:30", "wrote=30 iov=30,50\n", 30},
      {{"rawv", "30", "50"}, "short:10", "wrote=10 iov=30,50\n", 10},
      {{"rawv", "30", "50"}, "short:0", "wrote=0 iov=30,50\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target[0] + " " + c.action);
    std::vector<std::string> target = {c.target[0], file().string()};
    target.insert(target.end(), c.target.begin() + 1, c.target.end());
    Result result = inject({"--calls", "write,writev", "--nth", "1", "--action", c.action}, target);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.output);
    EXPECT_EQ(ReadText(file()), pattern(c.written));
    EXPECT_EQ(report().injected, 1);
  }
}

// stdio continues a short write, so the file is complete and one write more is made.
TEST_F(FaultInject, ShortWriteIsContinuedByStdio) {
  Result result = inject({"--nth", "3", "--action", "short:37"}, stdio_writer(1000, 100));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadText(file()), pattern(1000));
  EXPECT_EQ(report().matched, 11u);
  EXPECT_EQ(report().injected, 1);
}

// kill stops the program before the call runs: the file holds what earlier calls wrote. The
// tests that run a thread filter on the file: AddressSanitizer writes to a pipe of its own when a
// thread starts and ends.
TEST_F(FaultInject, KillLeavesTheFileAtTheKillPoint) {
  struct Case {
    const char* calls;
    int nth;
    bool thread;
    size_t left;
  };
  for (const Case& c :
       {Case{"write", 1, false, 0}, Case{"write", 4, false, 300}, Case{"write", 10, true, 900},
        Case{"fsync", 1, false, 1000}, Case{"rename", 1, true, 1000}}) {
    SCOPED_TRACE(std::string(c.calls) + " " + std::to_string(c.nth));
    WriteText(file(), "old");
    Result result = inject({"--calls", c.calls, "--path-contains", "out.bin", "--nth",
                            std::to_string(c.nth), "--action", "kill"},
                           stdio_writer(1000, 100, c.thread));
    EXPECT_EQ(result.status, 128 + SIGKILL);
    EXPECT_EQ(ReadText(temporary()), pattern(c.left));
    EXPECT_EQ(ReadText(file()), "old");
    EXPECT_EQ(report().injected, 1);
  }
}

TEST_F(FaultInject, KillAtByteLeavesExactlyThatManyBytes) {
  struct Case {
    unsigned long long byte;
    bool thread;
  };
  for (const Case& c : {Case{0, false}, Case{1, false}, Case{99, false}, Case{100, true},
                        Case{101, false}, Case{550, true}, Case{999, false}, Case{1000, false}}) {
    SCOPED_TRACE(std::to_string(c.byte) + (c.thread ? " in a thread" : ""));
    Result result = inject({"--path-contains", "out.bin", "--kill-at-byte", std::to_string(c.byte)},
                           stdio_writer(1000, 100, c.thread));
    EXPECT_EQ(result.status, 128 + SIGKILL);
    EXPECT_EQ(ReadText(temporary()), pattern(c.byte));
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(report().injected, 1);
  }
}

TEST_F(FaultInject, KillAtByteCutsAWritev) {
  Result result = inject({"--kill-at-byte", "45"}, {"rawv", file().string(), "30", "50"});
  EXPECT_EQ(result.status, 128 + SIGKILL);
  EXPECT_EQ(ReadText(file()), pattern(45));
}

TEST_F(FaultInject, KillAtByteBeyondTheWritesLetsTheProgramFinish) {
  Result result = inject({"--kill-at-byte", "1001"}, stdio_writer(1000, 100));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadText(file()), pattern(1000));
  EXPECT_EQ(report().matched, 10u);
  EXPECT_EQ(report().injected, 0);
}

// The writer's "done" goes to standard output, a file named stdout.txt: fd 1 is left out by
// default and counted when its path is asked for. rename and openat match their path arguments.
TEST_F(FaultInject, PathFilterCountsTheCallsOnMatchingFiles) {
  struct Case {
    const char* calls;
    std::string path;  // empty: no --path-contains
    unsigned long long matched;
  };
  const std::vector<Case> cases = {
      {"write", "", 10},
      {"write", "out.bin.tmp", 10},
      {"write", "stdout.txt", 1},
      {"write", "elsewhere", 0},
      {"write,fsync,close", "out.bin", 12},
      {"openat", "out.bin.tmp", 1},
      {"rename", "out.bin.tmp", 1},
      {"rename", "stdout.txt", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.calls) + " " + c.path);
    std::vector<std::string> options = {"--calls", c.calls};
    if (!c.path.empty()) options.insert(options.end(), {"--path-contains", c.path});
    Result result = inject(options, stdio_writer(1000, 100));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(report().matched, c.matched);
    EXPECT_EQ(report().injected, 0);
  }
}

std::string hex_of(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// --log writes down every write-side call that ran, with the bytes and offsets that reached the
// file, and with --log-under only those inside that directory (the run's standard output,
// outside it, is left out). The inode is the file's, which the rename keeps.
TEST_F(FaultInject, LogRecordsEveryWriteSideCallInTheDirectory) {
  const fs::path sub = temp_.path() / "sub";
  fs::create_directories(sub);
  const fs::path log = temp_.path() / "log.txt";
  Result result = inject({"--log", log.string(), "--log-under", sub.string()},
                         {"stdio", (sub / "out.bin").string(), "250", "100"});
  ASSERT_EQ(result.status, 0) << result.err;
  struct stat info {};
  ASSERT_EQ(stat((sub / "out.bin").c_str(), &info), 0);
  const std::string inode = std::to_string(info.st_ino);
  const std::string real = fs::canonical(sub).string();
  const std::string all = pattern(250);
  const std::string expected = "open " + inode + " 241 1 " + real + "/out.bin.tmp\n" + "write " +
                               inode + " 0 " + hex_of(all.substr(0, 100)) + "\n" + "write " +
                               inode + " 100 " + hex_of(all.substr(100, 100)) + "\n" + "write " +
                               inode + " 200 " + hex_of(all.substr(200)) + "\n" + "fsync " + inode +
                               "\n" + "close " + inode + "\n" + "rename 0 " + real +
                               "/out.bin.tmp " + real + "/out.bin\n";
  EXPECT_EQ(ReadText(log), expected);
}

// What the log holds of a call that the injector changed: a cut write with the bytes that
// really went in, a failed call not at all, and nothing after a kill.
TEST_F(FaultInject, LogHoldsWhatReallyRan) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> target;  // the file name goes after the mode
    std::vector<std::string> writes;  // the "write INODE" lines' offset and bytes
  };
  const std::vector<Case> cases = {
      {{"--calls", "write", "--nth", "1", "--action", "short:37"},
       {"raw", "100"},
       {"0 " + hex_of(pattern(37))}},
      {{"--calls", "writev", "--nth", "1", "--action", "short:40"},
       {"rawv", "30", "50"},
       {"0 " + hex_of(pattern(40))}},
      {{"--calls", "write", "--nth", "1", "--action", "errno:ENOSPC"}, {"raw", "100"}, {}},
      {{"--path-contains", "out.bin", "--nth", "3", "--action", "kill"},
       {"stdio", "1000", "100"},
       {"0 " + hex_of(pattern(100)), "100 " + hex_of(pattern(200).substr(100))}},
  };
  const fs::path log = temp_.path() / "log.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.back() + " " + c.target[0]);
    fs::remove(file());
    fs::remove(temporary());
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--log", log.string(), "--log-under", temp_.path().string()});
    std::vector<std::string> target = {c.target[0], file().string()};
    target.insert(target.end(), c.target.begin() + 1, c.target.end());
    inject(options, target);
    // The target's file, not its standard output (stdout.txt, in the same directory).
    struct stat info {};
    ASSERT_EQ(stat((fs::exists(file()) ? file() : temporary()).c_str(), &info), 0);
    const std::string prefix = "write " + std::to_string(info.st_ino) + " ";
    std::istringstream lines(ReadText(log));
    std::vector<std::string> writes;
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with(prefix)) writes.push_back(line.substr(prefix.size()));
    EXPECT_EQ(writes, c.writes);
  }
}

TEST_F(FaultInject, FailedOpenatIsReportedByTheProgram) {
  Result result = inject(
      {"--calls", "openat", "--path-contains", "out.bin", "--nth", "1", "--action", "errno:EFBIG"},
      stdio_writer(1000, 100));
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("fopen errno=" + std::to_string(EFBIG)), std::string::npos);
  EXPECT_FALSE(fs::exists(temporary()));
}

TEST_F(FaultInject, ExitStatusIsTheProgramsOr128PlusSignal) {
  struct Case {
    std::vector<std::string> target;
    int status;
  };
  for (const Case& c : {Case{{"exit", "0"}, 0}, Case{{"exit", "7"}, 7},
                        Case{{"signal", "15"}, 128 + SIGTERM}, Case{{"signal", "9"}, 137}}) {
    SCOPED_TRACE(c.target[0] + " " + c.target[1]);
    EXPECT_EQ(inject({}, c.target).status, c.status);
    EXPECT_EQ(report().matched, 0u);
    EXPECT_EQ(report().injected, 0);
  }
}

TEST_F(FaultInject, ProgramThatCannotStartGives127) {
  std::string missing = (temp_.path() / "no-such-program").string();
  Result result = run({FAULT_INJECT_PATH, "--", missing}, temp_.path());
  EXPECT_EQ(result.status, 127);
  EXPECT_NE(result.err.find("no-such-program"), std::string::npos);
}

TEST_F(FaultInject, UsageErrorsGive125) {
  const std::vector<std::vector<std::string>> cases = {
      {FAULT_INJECT_TARGET_PATH},
      {"--nth", "1", "--action", "kill"},
      {
          "--nth",
          "1",
          "--action",
          "kill",
          "--",
      },
      {"--bogus", "--", FAULT_INJECT_TARGET_PATH},
      {"--calls", "write,read", "--", FAULT_INJECT_TARGET_PATH},
      {"--nth", "0", "--action", "kill", "--", FAULT_INJECT_TARGET_PATH},
      {"--nth", "1x", "--action", "kill", "--", FAULT_INJECT_TARGET_PATH},
      {"--nth", "-1", "--action", "kill", "--", FAULT_INJECT_TARGET_PATH},
      {"--nth", "1", "--", FAULT_INJECT_TARGET_PATH},
      {"--action", "kill", "--", FAULT_INJECT_TARGET_PATH},
      {"--nth", "1", "--action", "errno:EPERM", "--", FAULT_INJECT_TARGET_PATH},
      {"--nth", "1", "--action", "stop", "--", FAULT_INJECT_TARGET_PATH},
      {"--nth", "1", "--action", "short:", "--", FAULT_INJECT_TARGET_PATH},
      {"--calls", "write,fsync", "--nth", "1", "--action", "short:5", "--",
       FAULT_INJECT_TARGET_PATH},
      {"--nth", "1", "--action", "kill", "--kill-at-byte", "5", "--", FAULT_INJECT_TARGET_PATH},
      {"--log-under", "/", "--", FAULT_INJECT_TARGET_PATH},
      {"--log", "log.txt", "--log-under", "/no/such/directory", "--", FAULT_INJECT_TARGET_PATH},
  };
  for (const std::vector<std::string>& options : cases) {
    std::vector<std::string> args = {FAULT_INJECT_PATH};
    args.insert(args.end(), options.begin(), options.end());
    std::string joined;
    for (const std::string& arg : options) joined += arg + " ";
    SCOPED_TRACE(joined);
    Result result = run(args, temp_.path());
    EXPECT_EQ(result.status, 125);
    EXPECT_NE(result.err.find("usage: fault_inject"), std::string::npos) << result.err;
  }
}

}  // namespace
