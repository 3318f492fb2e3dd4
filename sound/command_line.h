// SPDX-License-Identifier: GPL-2.0-or-later
// KELVANE's command line: kelvane [-d] [-w WADFILE], and --help and --version. Only "-d" or
// "-D" as the first word skips the card's reset; "-w" takes the next word as the WAD to edit
// through its directory, wherever it stands; every other word is ignored, as it always was.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvane {

struct CommandLine {
  bool SkipCardInit = false;
  std::optional<std::string> Wad;  // -w WADFILE
  bool Help = false;               // --help: the usage text to standard output, exit code 0
  bool Version = false;            // --version: "kelvane VERSION", exit code 0
  std::string Error;               // a -w without its WAD: the message, then the usage, code 1
};

// `args` are the words after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

extern const char kUsageText[];

}  // namespace kelvane
