// SPDX-License-Identifier: GPL-2.0-or-later
// Kelvane's paths: the browser's listing of the current directory (ReadFileList), the path of the
// highlighted entry (SelectedFilePath), and a name in the game directory under the spelling by
// which DOS would find it (InProgDir).
#include <string>

#include "kelvane.h"

namespace kelvane {

void Kelvane::ReadFileList(bool startup) { Browser.List(os_.Dirs.Search(), startup); }

std::string Kelvane::SelectedFilePath() {
  std::string path = os_.Dirs.CurrentDir();
  if (!path.ends_with('/')) path += '/';
  return path + Browser.SelectedEntry().FileName;
}

std::string Kelvane::InProgDir(const std::string& dir, const std::string& name) const {
  if (name.find('/') != std::string::npos) return dir + name;
  for (const std::string& spelling : os_.Dirs.NameSpellings(dir, name)) {
    if (os_.Dirs.Exists(dir + spelling)) return dir + spelling;
  }
  return dir + name;
}

}  // namespace kelvane
