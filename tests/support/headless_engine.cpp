// SPDX-License-Identifier: GPL-2.0-or-later
#include "headless_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace testing_support {

pid_t StartHeadless(std::vector<std::string> command, const std::filesystem::path& dir,
                    const std::filesystem::path& output,
                    const std::vector<std::pair<std::string, std::string>>& environment) {
  // The pointers lead into this function's own copy of the command, and the array is ready before
  // the fork; execv needs the null at its end.
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("HOME", dir.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    // Set last and with overwriting on, so an entry here can replace HOME or SDL_VIDEODRIVER.
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    // Opened before chdir, so a relative output path is resolved in the caller's directory.
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0 || ::chdir(dir.c_str()) != 0) {
      ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

}  // namespace testing_support
