// SPDX-License-Identifier: GPL-2.0-or-later
// The program the fault injector's tests run under it. It writes files the way the editors do
// and reports every failure in its exit code, with "STEP errno=N" on standard error.
//
//   stdio PATH TOTAL CHUNK [thread]  TOTAL bytes ('a' + i % 26) to PATH.tmp with fwrite and
//                                    fflush of CHUNK bytes at a time, fsync, fclose, rename to
//                                    PATH; "done" on standard output. With "thread" all of it
//                                    runs in a second thread. Exit 2 fopen, 3 fwrite/fflush,
//                                    4 fsync, 5 fclose, 6 rename.
//   raw PATH COUNT                   one write(2) of COUNT bytes; "wrote=R" on standard output
//   rawv PATH A B                    one writev(2) of two parts of A and B bytes; "wrote=R
//                                    iov=A',B'" with the lengths the iovecs hold afterwards
//   exit CODE                        exits with CODE
//   signal SIG                       raises SIG
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/uio.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<char> pattern(size_t length) {
  std::vector<char> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

int fail(const char* step, int status) {
  fprintf(stderr, "%s errno=%d\n", step, errno);
  return status;
}

int write_with_stdio(const std::string& path, size_t total, size_t chunk) {
  std::string temporary = path + ".tmp";
  FILE* file = fopen(temporary.c_str(), "wb");
  if (!file) return fail("fopen", 2);
  std::vector<char> bytes = pattern(total);
  for (size_t done = 0; done < total; done += chunk) {
    size_t length = std::min(chunk, total - done);
    if (fwrite(bytes.data() + done, 1, length, file) != length || fflush(file) != 0)
      return fail("fwrite", 3);
  }
  if (fsync(fileno(file)) != 0) return fail("fsync", 4);
  if (fclose(file) != 0) return fail("fclose", 5);
  if (rename(temporary.c_str(), path.c_str()) != 0) return fail("rename", 6);
  printf("done\n");
  return 0;
}

int open_for_writing(const char* path) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644); }

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "stdio" && (argc == 5 || argc == 6)) {
    std::string path = argv[2];
    size_t total = std::stoul(argv[3]);
    size_t chunk = std::stoul(argv[4]);
    if (argc == 5) return write_with_stdio(path, total, chunk);
    int status = 1;
    std::thread writer([&] { status = write_with_stdio(path, total, chunk); });
    writer.join();
    return status;
  }
  if (mode == "raw" && argc == 4) {
    int fd = open_for_writing(argv[2]);
    if (fd < 0) return fail("open", 2);
    std::vector<char> bytes = pattern(std::stoul(argv[3]));
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) return fail("write", 3);
    printf("wrote=%zd\n", written);
    return close(fd) == 0 ? 0 : fail("close", 5);
  }
  if (mode == "rawv" && argc == 5) {
    int fd = open_for_writing(argv[2]);
    if (fd < 0) return fail("open", 2);
    size_t first = std::stoul(argv[3]);
    std::vector<char> bytes = pattern(first + std::stoul(argv[4]));
    iovec parts[2] = {{bytes.data(), first}, {bytes.data() + first, bytes.size() - first}};
    ssize_t written = writev(fd, parts, 2);
    if (written < 0) return fail("writev", 3);
    printf("wrote=%zd iov=%zu,%zu\n", written, parts[0].iov_len, parts[1].iov_len);
    return close(fd) == 0 ? 0 : fail("close", 5);
  }
  if (mode == "exit" && argc == 3) return std::stoi(argv[2]);
  if (mode == "signal" && argc == 3) {
    raise(std::stoi(argv[2]));
    return 1;
  }
  fprintf(stderr, "usage: fault_inject_target stdio|raw|rawv|exit|signal ...\n");
  return 64;
}
