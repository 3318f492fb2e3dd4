// SPDX-License-Identifier: GPL-2.0-or-later
// KELVANE's entry point: the editor on the real files, directories, terminal and sound card.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "card_calibration.h"
#include "command_line.h"
#include "curses_terminal.h"
#include "directories.h"
#include "files.h"
#include "host_sound_card.h"
#include "kelvane.h"
#include "text_screen.h"
#include "version.h"

int main(int argc, char** argv) {
  // A file-size limit makes a write fail (a short write, 101) instead of killing the program in
  // the middle of a soundfile.
  std::signal(SIGXFSZ, SIG_IGN);
  platform::PosixFiles files;
  platform::PosixDirectories dirs(argc > 0 ? argv[0] : "");
  platform::TextScreen screen;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // --help, --version and a -w without its WAD are answered on the standard streams, without
  // the terminal.
  const kelvane::CommandLine line = kelvane::ParseCommandLine(args);
  if (line.Help) {
    std::fputs(kelvane::kUsageText, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (line.Version) {
    std::printf("kelvane %s\n", KELVANE_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (!line.Error.empty()) {
    std::fprintf(stderr, "%s\n%s", line.Error.c_str(), kelvane::kUsageText);
    return 1;
  }
  return platform::RunInTerminal(screen, [&](platform::Keyboard& keys, platform::Clock& clock) {
    // The sound card opens only once the terminal is known to be usable.
    const auto ports = platform::OpenHostPortBus(kelvane::kBusTicksPerSecond);
    kelvane::Kelvane editor({files, dirs, screen, keys, clock, *ports}, args);
    return editor.Run();
  });
}
