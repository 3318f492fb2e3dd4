// SPDX-License-Identifier: GPL-2.0-or-later
// A scratch directory for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
 public:
  // A fresh directory named `label` and a unique suffix, in `base` (the system's temporary
  // directory unless a test needs another file system).
  explicit TempDir(const std::string& label = "doomedit",
                   const std::filesystem::path& base = std::filesystem::temp_directory_path());
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // path() as a string ending in "/".
  std::string dir() const { return path_.string() + "/"; }
  // The names of the entries in the directory, sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
