// SPDX-License-Identifier: GPL-2.0-or-later
#include <string>

#include "kelvane.h"

namespace kelvane {

void Kelvane::ReadFileList(bool startup) { Browser.List(os_.Dirs.Search(), startup); }

std::string Kelvane::SelectedFilePath() {
  std::string path = os_.Dirs.CurrentDir();
  if (!path.ends_with('/')) path += '/';
  return path + Browser.SelectedEntry().FileName;
}

}  // namespace kelvane
