// SPDX-License-Identifier: GPL-2.0-or-later
// A scratch directory for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // path() as a string ending in "/".
  std::string dir() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
