// SPDX-License-Identifier: GPL-2.0-or-later
#include "file_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

namespace quillon {

// Takes path strings apart, joins them, and queries directories. An empty directory string stands
// for a path without a slash: path_in then adds none, and openable_directory turns it into "." for
// system calls. The two queries report failure as an errno value, with 0 for success.
std::string parent_directory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  // Steps back over a run of slashes: "a//b" has slash 2 and kept 0, giving "a".
  const std::size_t kept = path.find_last_not_of('/', slash);
  // Only slashes before the name: the root; a name of slashes alone is its own parent.
  if (kept == std::string::npos) return slash + 1 == path.size() ? path : path.substr(0, 1);
  return path.substr(0, kept + 1);
}

std::string openable_directory(const std::string& directory) {
  return directory.empty() ? "." : directory;
}

std::string path_in(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

name_parts split_name(const std::string& file_name) {
  const std::size_t dot = file_name.rfind('.');
  // A leading dot starts no extension: ".rc" stays whole, while "a.b.c" gives "a.b" and ".c".
  if (file_name == "." || file_name == ".." || dot == std::string::npos || dot == 0) {
    return {file_name, ""};
  }
  return {file_name.substr(0, dot), file_name.substr(dot)};
}

int directory_state(const std::string& path, bool& directory) {
  struct stat info {};
  directory = false;
  // stat follows links, so a link to a directory counts as a directory.
  if (::stat(path.c_str(), &info) != 0) return errno;
  directory = S_ISDIR(info.st_mode);
  return 0;
}

std::vector<listed_name> list_directory(const std::string& directory, int& error) {
  std::vector<listed_name> names;
  error = 0;
  DIR* const listing = ::opendir(directory.c_str());
  if (listing == nullptr) {
    error = errno;
    return names;
  }
  for (;;) {
    // readdir returns null both at the end and on failure, and only an errno cleared beforehand
    // tells them apart. After a failure the names read so far are still returned.
    errno = 0;
    const dirent* const entry = ::readdir(listing);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool regular = entry->d_type == DT_REG;
    // The entry gives no target type for a link, and some file systems give no type at all, so
    // stat decides. If it fails, the name is still listed, as not regular.
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      regular = ::stat(path_in(directory, name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }
    names.push_back({name, regular});
  }
  ::closedir(listing);
  return names;
}

}  // namespace quillon
