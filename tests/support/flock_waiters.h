// SPDX-License-Identifier: GPL-2.0-or-later
// Whether another process waits for a file's flock, as /proc/locks shows a blocked request: what
// a test of the WAD's lock waits for before it lets the lock go.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace testing_support {

// Polls /proc/locks until a process is blocked on a flock of the file with inode `inode`, for up
// to `within`; whether one was.
bool SomeoneWaitsForFlock(ino_t inode, std::chrono::milliseconds within);

}  // namespace testing_support
