// SPDX-License-Identifier: GPL-2.0-or-later
#include "command_line.h"

namespace kelvane {

const char kUsageText[] =
    "Usage: kelvane [-d] [-w WADFILE]\n"
    "The DOOM sound editor: lists, plays and replaces the sounds of a WAD.\n"
    "\n"
    "  -d, -D       (as the first word) do not reset the Sound Blaster at start-up\n"
    "  -w WADFILE   edit the sound lumps of WADFILE, any IWAD or PWAD, through its\n"
    "               directory; soundfiles are then PWADs\n"
    "  --help       show this text and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Without -w the WAD is DOOM.WAD or DOOM1.WAD in the program's directory, or in the\n"
    "current directory when the program's directory holds neither. See KELVANE.DOC.\n";

// Scans from left to right and returns at the first --help, --version or -w without a value. Words
// after that point are not looked at, while fields set before it keep their values.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  if (!args.empty() && (args.front() == "-d" || args.front() == "-D")) line.SkipCardInit = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help") {
      line.Help = true;
      return line;
    }
    if (args[i] == "--version") {
      line.Version = true;
      return line;
    }
    if (args[i] == "-w") {
      if (i + 1 == args.size()) {
        line.Error = "kelvane: option requires an argument -- 'w'";
        return line;
      }
      // The index moves past the value, so "-w --help" names a WAD called "--help" and does not
      // ask for help. When -w is given twice, the later value replaces the earlier.
      line.Wad = args[++i];
    }
  }
  return line;
}

}  // namespace kelvane
