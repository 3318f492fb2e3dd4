// SPDX-License-Identifier: GPL-2.0-or-later
// What /proc tells of the program that runs in a tmux pane: its process id, the names of its
// threads, and how often its threads have gone to sleep (the kernel's count of voluntary context
// switches, summed over the threads). A thread that blocks until something happens adds nothing
// to the count while nothing happens; one that polls adds one for every sleep, however busy the
// machine is.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tmux_session.h"

namespace e2e {

// The program that the pane's shell runs (the shell's only child); -1 when there is none.
int PaneProgram(TmuxSession& tmux);

// The names of the process's threads (/proc/PID/task/TID/comm).
std::vector<std::string> ThreadNames(int pid);

// The voluntary context switches of all the process's threads so far.
std::uint64_t VoluntarySwitches(int pid);

// Waits until the threads other than the process's main thread have gone to sleep: none of them
// made a voluntary context switch for a quarter of a second.
testing::AssertionResult WaitForOtherThreadsAtRest(
    int pid, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Waits until the process has (`present`) or has not a thread whose name begins with `prefix`.
testing::AssertionResult WaitForThread(
    int pid, const std::string& prefix, bool present,
    std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The name prefix of the threads of SDL's audio devices: one runs while a device is open.
inline constexpr const char* kSdlAudioThread = "SDLAudio";

}  // namespace e2e
