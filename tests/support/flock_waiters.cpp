// SPDX-License-Identifier: GPL-2.0-or-later
#include "flock_waiters.h"

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace testing_support {
namespace {

// A blocked request reads "N: -> FLOCK ADVISORY WRITE PID MAJOR:MINOR:INODE START END".
bool BlockedOnFlock(ino_t inode) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream words(line);
    std::string number, arrow, kind, advisory, mode, pid, device;
    // The line of a held lock has no arrow, so its words land one variable early: arrow receives
    // "FLOCK" and the test below rejects it.
    words >> number >> arrow >> kind >> advisory >> mode >> pid >> device;
    // The colon keeps inode 23 from matching a device field that ends in 123.
    if (arrow == "->" && kind == "FLOCK" && device.ends_with(":" + std::to_string(inode))) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool SomeoneWaitsForFlock(ino_t inode, std::chrono::milliseconds within) {
  const auto give_up = std::chrono::steady_clock::now() + within;
  // The first look comes before the deadline check, so even a zero wait polls once.
  while (!BlockedOnFlock(inode)) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace testing_support
