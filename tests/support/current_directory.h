// SPDX-License-Identifier: GPL-2.0-or-later
// Keeps the process's current directory for one test: the directory in effect when the guard is
// made comes back when it goes, however the test changed it. With a path, the guard also moves
// there at once.
#pragma once

#include <filesystem>

namespace testing_support {

class CurrentDirectory {
 public:
  CurrentDirectory() : previous_(std::filesystem::current_path()) {}
  explicit CurrentDirectory(const std::filesystem::path& dir) : CurrentDirectory() {
    std::filesystem::current_path(dir);
  }
  ~CurrentDirectory() { std::filesystem::current_path(previous_); }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace testing_support
