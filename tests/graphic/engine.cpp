// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <thread>

#include "headless_engine.h"
#include "whole_file.h"

namespace qtest {

using testing_support::ReadText;

// Starts the engine headless and polls it every 50 ms until it exits or a deadline kills it. The
// output file in `dir` serves twice: the loop watches it for progress, and its final text becomes
// the result.
engine_run run_engine(const scratch_dir& dir, const std::filesystem::path& iwad,
                      const std::vector<std::string>& args, bool until_drawn) {
  const std::string out = (dir / "engine.out").string();
  // stdbuf: the engine's progress lines reach the file as they are printed.
  std::vector<std::string> words{"/usr/bin/stdbuf", "-oL",         chocolate_doom.string(),
                                 "-iwad",           iwad.string(), "-nosound",
                                 "-nomusic",        "-nograbmouse"};
  words.insert(words.end(), args.begin(), args.end());
  const pid_t child = testing_support::StartHeadless(words, dir.path(), out,
                                                     {{"SDL_AUDIODRIVER", "dummy"}});
  engine_run run;
  const auto start = std::chrono::steady_clock::now();
  // Empty until the progress line is seen, so until then only the five-minute limit applies.
  std::optional<std::chrono::steady_clock::time_point> drawn_by;
  for (;;) {
    int wait_status = 0;
    if (::waitpid(child, &wait_status, WNOHANG) == child) {
      // A death by signal is reported as a shell does: SIGSEGV, 11, gives 139.
      run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    // `!drawn_by` fixes the deadline at the first sighting; otherwise each poll would push it
    // three seconds on.
    if (until_drawn && !drawn_by && ReadText(out).find("ST_Init") != std::string::npos) {
      drawn_by = now + std::chrono::seconds(3);
    }
    if ((drawn_by && now > *drawn_by) || now - start > std::chrono::minutes(5)) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      // `run.status` is not set on this path and keeps its initial value.
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  run.output = ReadText(out);
  return run;
}

}  // namespace qtest
