// SPDX-License-Identifier: GPL-2.0-or-later
#include "process_state.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {

namespace {

namespace fs = std::filesystem;

// WaitForThread looks at the thread list this often; kRest is the stretch without a sleep that
// WaitForOtherThreadsAtRest takes as rest.
constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr auto kRest = std::chrono::milliseconds(250);

// The error code keeps the opening of the directory from throwing: a process that is already gone
// gives an empty list.
std::vector<fs::path> Tasks(int pid) {
  std::vector<fs::path> tasks;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    tasks.push_back(task.path());
  }
  return tasks;
}

// A thread that ended after it was listed has no status to read and counts as 0.
std::uint64_t SwitchesOf(const fs::path& task) {
  std::ifstream status(task / "status");
  std::string line;
  while (std::getline(status, line)) {
    // Matched at the line's start, because "nonvoluntary_ctxt_switches:" contains the same text.
    if (line.starts_with("voluntary_ctxt_switches:")) {
      return std::stoull(line.substr(line.find(':') + 1));
    }
  }
  return 0;
}

}  // namespace

int PaneProgram(TmuxSession& tmux) {
  const std::string shell = tmux.Format("#{pane_pid}");
  std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
  int pid = -1;
  // With no child to read, the extraction fails before it converts anything and pid stays -1.
  children >> pid;
  return pid;
}

std::vector<std::string> ThreadNames(int pid) {
  std::vector<std::string> names;
  for (const fs::path& task : Tasks(pid)) {
    std::ifstream comm(task / "comm");
    std::string name;
    if (std::getline(comm, name)) names.push_back(name);
  }
  return names;
}

// A thread's count leaves the sum when it ends, so two readings compare only while the threads
// stay the same.
std::uint64_t VoluntarySwitches(int pid) {
  std::uint64_t total = 0;
  for (const fs::path& task : Tasks(pid)) total += SwitchesOf(task);
  return total;
}

testing::AssertionResult WaitForOtherThreadsAtRest(int pid, std::chrono::milliseconds timeout) {
  const std::string main_thread = std::to_string(pid);
  const auto others = [&] {
    std::uint64_t total = 0;
    for (const fs::path& task : Tasks(pid)) {
      // The main thread's task directory is named after the process id itself.
      if (task.filename() != main_thread) total += SwitchesOf(task);
    }
    return total;
  };
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::uint64_t seen = others();
  for (;;) {
    std::this_thread::sleep_for(kRest);
    const std::uint64_t now = others();
    // Compared before the deadline, so even a zero timeout measures one whole kRest; with no other
    // threads both sums are 0, which is rest.
    if (now == seen) return testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() > deadline) break;
    seen = now;
  }
  return testing::AssertionFailure()
         << "the threads of process " << pid << " beside its main thread kept waking";
}

testing::AssertionResult WaitForThread(int pid, const std::string& prefix, bool present,
                                       std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Kept outside the loop so that the failure message can list the threads last seen.
  std::vector<std::string> names;
  for (;;) {
    names = ThreadNames(pid);
    const bool found = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
      return name.starts_with(prefix);
    });
    // An empty list, as from a process that has ended, satisfies a wait for absence.
    if (found == present) return testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(kPoll);
  }
  std::ostringstream shown;
  for (const std::string& name : names) shown << " " << name;
  return testing::AssertionFailure() << "process " << pid << (present ? " has no" : " still has a")
                                     << " thread " << prefix << "...; its threads:" << shown.str();
}

}  // namespace e2e
