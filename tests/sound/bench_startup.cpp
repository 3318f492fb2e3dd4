// SPDX-License-Identifier: GPL-2.0-or-later
// The start-up on the shareware WAD of 4 MB, up to the first painted screen and the quit key:
// in-process on fake services, and as the real program in a terminal (a pseudo-terminal of
// 80x25) beside the floors of such a start: a process that does nothing, a bare full-screen
// curses program, the same linked to SDL2, and the same with SDL's audio output opened
// (tests/support/baselines). Each run is timed to its first full screen (its last text, the
// "Speed:" of the information panel, has come out) and by the processor time it took in all,
// start to quit.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "kelvane_harness.h"

extern "C" char** environ;

namespace kelvane_test {
namespace {

void BM_StartUpToFirstScreen(benchmark::State& state) {
  testing_support::TempDir game;
  WriteGame(game.path(), WadKind::kShareware110);
  CurrentDirectory here(game.path());
  for (auto _ : state) {
    Program program(game.dir());
    program.keys.Type("q");
    if (program.k.Run() != 0) state.SkipWithError("the start-up did not reach the quit key");
    benchmark::DoNotOptimize(program.k.Sounds.SoundCount);
  }
}
BENCHMARK(BM_StartUpToFirstScreen)->Unit(benchmark::kMillisecond);

// --- The real program in a terminal ---------------------------------------------------------

struct TerminalRun {
  double first_screen = 0;  // seconds from the start until the first screen's last text
  double processor = 0;     // user and system time of the whole run
};

// Starts `program` on a new pseudo-terminal of 80x25 as the leader of its own session, reads
// what it writes until `last_text` has come out, types q and waits for the end. A program
// without a screen (`last_text` empty) is only waited for.
bool RunInTerminal(const std::string& program, const std::string& last_text, TerminalRun& run) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return false;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  for (const int fd : {0, 1, 2}) posix_spawn_file_actions_adddup2(&files, slave, fd);
  posix_spawn_file_actions_addclose(&files, master);
  posix_spawn_file_actions_addclose(&files, slave);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  // The same terminal type for every run, whatever the benchmark was started in.
  std::vector<std::string> variables{"TERM=xterm-256color"};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, "TERM=", 5) != 0) variables.emplace_back(*variable);
  }
  std::vector<char*> env;
  for (std::string& variable : variables) env.push_back(variable.data());
  env.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const bool started =
      ::posix_spawn(&child, path.c_str(), &files, &attributes, argv, env.data()) == 0;
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  ::close(slave);
  if (!started) {
    ::close(master);
    return false;
  }
  std::string output;
  char block[65536];
  bool seen = last_text.empty();
  // The text may come split over reads; only the tail of what came before can complete it.
  while (!seen) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0) break;
    const ssize_t n = ::read(master, block, sizeof block);
    if (n <= 0) break;
    const std::size_t from =
        output.size() > last_text.size() ? output.size() - last_text.size() : 0;
    output.append(block, static_cast<std::size_t>(n));
    seen = output.find(last_text, from) != std::string::npos;
  }
  run.first_screen =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (seen && !last_text.empty()) {
    ssize_t typed = ::write(master, "q", 1);
    (void)typed;  // a program that is gone already shows in its status
  }
  // Drained until the program closes the terminal, so that it never waits to write.
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0 || ::read(master, block, sizeof block) <= 0) break;
  }
  int status = 0;
  rusage usage{};
  const bool ended = ::wait4(child, &status, 0, &usage) == child;
  ::close(master);
  run.processor = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  return seen && ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Contender {
  std::string name;
  std::string program;
  std::string last_text;
  TerminalRun total{};
};

// Each round starts every contender once, in an order shuffled anew each round.
void BM_StartUpInTerminal(benchmark::State& state) {
  testing_support::TempDir game;
  WriteGame(game.path(), WadKind::kShareware110);
  std::filesystem::create_symlink(KELVANE_PATH, game.path() / "kelvane");
  const std::string baselines = BASELINES_DIR;
  std::vector<Contender> contenders{
      {"kelvane", (game.path() / "kelvane").string(), "Speed:"},
      {"do_nothing", baselines + "/do_nothing", ""},
      {"bare_screen", baselines + "/bare_screen", "Speed:"},
      {"bare_screen_sdl", baselines + "/bare_screen_sdl", "Speed:"},
      {"bare_screen_sdl_audio", baselines + "/bare_screen_sdl_audio", "Speed:"},
  };
  std::vector<std::size_t> order(contenders.size());
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 shuffle(5);
  for (auto _ : state) {
    std::shuffle(order.begin(), order.end(), shuffle);
    for (const std::size_t k : order) {
      TerminalRun run;
      if (!RunInTerminal(contenders[k].program, contenders[k].last_text, run)) {
        state.SkipWithError(("the run of " + contenders[k].name + " failed").c_str());
        return;
      }
      contenders[k].total.first_screen += run.first_screen;
      contenders[k].total.processor += run.processor;
    }
  }
  const double rounds = static_cast<double>(state.iterations());
  for (const Contender& c : contenders) {
    if (!c.last_text.empty()) {
      state.counters[c.name + "_screen_ms"] = 1000 * c.total.first_screen / rounds;
    }
    state.counters[c.name + "_cpu_ms"] = 1000 * c.total.processor / rounds;
  }
}
BENCHMARK(BM_StartUpInTerminal)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
}  // namespace kelvane_test

BENCHMARK_MAIN();
