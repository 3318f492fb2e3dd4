// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_dump.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "cp437.h"

namespace platform {

namespace {

// Prints the virtual screen as plain text through bare write calls. DumpScreen finds the last row
// with visible text, then builds each line in a stack buffer and hands it to WriteAll. Codes 0 and
// 255 count as blanks like the space, both when trimming and when printing.
bool IsBlank(std::uint8_t code) { return code == ' ' || code == 0 || code == 255; }

bool RowIsBlank(const TextScreen& screen, int row) {
  for (int column = 1; column <= TextScreen::kColumns; ++column) {
    if (!IsBlank(screen.At(column, row).Char)) return false;
  }
  return true;
}

void WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t put = ::write(fd, bytes, count);
    // An interrupted write is retried; a partial one advances `bytes` and goes round again for the
    // rest.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // the terminal is gone; there is nobody left to tell
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
}

}  // namespace

void DumpScreen(const TextScreen& screen, bool utf8, int fd) {
  // On an entirely blank screen this falls to 0 and nothing is written.
  int last = TextScreen::kRows;
  while (last > 0 && RowIsBlank(screen, last)) --last;
  for (int row = 1; row <= last; ++row) {
    int end = TextScreen::kColumns;
    while (end > 0 && IsBlank(screen.At(end, row).Char)) --end;
    // Room for 80 characters of up to 4 UTF-8 bytes each, plus the newline.
    char line[TextScreen::kColumns * 4 + 1];
    std::size_t length = 0;
    for (int column = 1; column <= end; ++column) {
      const std::uint8_t code = screen.At(column, row).Char;
      if (IsBlank(code)) {
        line[length++] = ' ';
      } else if (utf8) {
        length += EncodeUtf8(Cp437ToUnicode(code), line + length);
      } else {
        line[length++] = Cp437ToAscii(code);
      }
    }
    line[length++] = '\n';
    WriteAll(fd, line, length);
  }
}

}  // namespace platform
