// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "whole_file.h"

namespace qtest {

using testing_support::ReadText;

engine_run run_engine(const scratch_dir& dir, const std::filesystem::path& iwad,
                      const std::vector<std::string>& args, bool until_drawn) {
  const std::string out = (dir / "engine.out").string();
  // stdbuf: the engine's progress lines reach the file as they are printed.
  std::vector<std::string> words{"/usr/bin/stdbuf", "-oL",         chocolate_doom.string(),
                                 "-iwad",           iwad.string(), "-nosound",
                                 "-nomusic",        "-nograbmouse"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("HOME", dir.path().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0 || ::chdir(dir.path().c_str()) != 0) {
      ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  engine_run run;
  const auto start = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> drawn_by;
  for (;;) {
    int wait_status = 0;
    if (::waitpid(child, &wait_status, WNOHANG) == child) {
      run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (until_drawn && !drawn_by && ReadText(out).find("ST_Init") != std::string::npos) {
      drawn_by = now + std::chrono::seconds(3);
    }
    if ((drawn_by && now > *drawn_by) || now - start > std::chrono::minutes(5)) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  run.output = ReadText(out);
  return run;
}

}  // namespace qtest
