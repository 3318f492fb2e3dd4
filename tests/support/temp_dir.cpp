// SPDX-License-Identifier: GPL-2.0-or-later
#include "temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace testing_support {

// mkdtemp replaces the six X's in the buffer itself, so the pattern must be a writable string and
// afterwards holds the real name. `base` must already exist.
TempDir::TempDir(const std::string& label, const std::filesystem::path& base) {
  std::string pattern = (base / (label + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern + " failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overloads that take an error code keep the destructor from throwing on a failed clean-up.
  std::error_code ignored;  // a test that left a read-only file must not fail its clean-up
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so sorting makes comparisons repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
