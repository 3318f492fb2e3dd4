// SPDX-License-Identifier: GPL-2.0-or-later
// journal_edit: one transaction on a real WAD through the journal, for the tests that record a
// real run's writes (the crash states) and for counting a commit's system calls.
//
//   journal_edit WAD recover             recovers; prints "none", "rolled back" or "discarded"
//   journal_edit WAD OFFSET:HEX... [length:N]
//                                        recovers, then writes each HEX byte string at OFFSET
//                                        and sets the length N, in one commit
// The WAD is opened read-write and locked with flock for the run, as the editors do. Exit
// status 0, 1 for a failed commit or recovery (the step and errno on standard error), 2 for a
// usage error.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "posix_storage.h"

namespace {

int usage() {
  std::fputs("usage: journal_edit WAD recover | journal_edit WAD OFFSET:HEX... [length:N]\n",
             stderr);
  return 2;
}

bool parse_hex(const char* text, std::vector<std::uint8_t>& out) {
  const std::size_t n = std::strlen(text);
  if (n == 0 || n % 2 != 0) return false;
  for (std::size_t i = 0; i < n; i += 2) {
    char pair[3] = {text[i], text[i + 1], '\0'};
    char* end = nullptr;
    const unsigned long value = std::strtoul(pair, &end, 16);
    if (*end != '\0') return false;
    out.push_back(static_cast<std::uint8_t>(value));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const int fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
    std::fprintf(stderr, "journal_edit: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  wad_journal::posix_storage wad(fd, argv[1]);
  const wad_journal::recover_result recovered = wad_journal::recover(wad);
  if (!recovered.ok()) {
    std::fprintf(stderr, "journal_edit: recovery failed at step %d: %s\n",
                 static_cast<int>(recovered.failed), std::strerror(recovered.error));
    return 1;
  }
  if (std::strcmp(argv[2], "recover") == 0) {
    std::puts(recovered.outcome == wad_journal::recovery::none          ? "none"
              : recovered.outcome == wad_journal::recovery::rolled_back ? "rolled back"
                                                                        : "discarded");
    return 0;
  }
  wad_journal::transaction t(wad);
  for (int i = 2; i < argc; ++i) {
    const char* colon = std::strchr(argv[i], ':');
    if (!colon) return usage();
    const std::string key(argv[i], static_cast<std::size_t>(colon - argv[i]));
    char* end = nullptr;
    if (key == "length") {
      const unsigned long long length = std::strtoull(colon + 1, &end, 10);
      if (*end != '\0') return usage();
      t.set_length(length);
      continue;
    }
    const unsigned long long offset = std::strtoull(key.c_str(), &end, 10);
    std::vector<std::uint8_t> bytes;
    if (*end != '\0' || !parse_hex(colon + 1, bytes)) return usage();
    t.write(offset, bytes);
  }
  const wad_journal::commit_result result = t.commit();
  if (!result.committed()) {
    std::fprintf(stderr, "journal_edit: commit failed at step %d: %s%s\n",
                 static_cast<int>(result.failed), std::strerror(result.error),
                 result.wad_unchanged ? "" : " (the WAD is left for the next recovery)");
    return 1;
  }
  std::printf("changed %llu bytes, journal of %llu bytes\n",
              static_cast<unsigned long long>(result.bytes_changed),
              static_cast<unsigned long long>(result.journal_size));
  return ::close(fd) == 0 ? 0 : 1;
}
