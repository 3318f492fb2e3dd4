// SPDX-License-Identifier: GPL-2.0-or-later
#include "game_wad.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <vector>

#include "failure.h"

namespace quillon {

namespace {

// The names in the current directory that equal `wanted` but for case, sorted so that the
// choice among several is stable.
std::vector<std::string> case_variants(const char* wanted) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(".")) {
    while (const dirent* item = ::readdir(dir)) {
      if (::strcasecmp(item->d_name, wanted) == 0 && std::string(item->d_name) != wanted) {
        names.emplace_back(item->d_name);
      }
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::unique_ptr<posix_wad_file> open_wad() {
  for (const char* wanted : {"doom.wad", "doom1.wad"}) {
    if (auto wad = posix_wad_file::open(wanted)) return wad;
    for (const std::string& variant : case_variants(wanted)) {
      if (auto wad = posix_wad_file::open(variant)) return wad;
    }
  }
  throw fatal_error(status_wad, "doom.wad or doom1.wad not found\n");
}

}  // namespace quillon
