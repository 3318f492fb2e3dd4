// SPDX-License-Identifier: GPL-2.0-or-later
// Files' names as text and a directory's names as the system lists them: the run's few names
// need nothing more, and std::filesystem would bring the C++ library's streams and locales into
// the program with all their start-up work.
#pragma once

#include <string>
#include <vector>

namespace quillon {

// The directory part of `path` as std::filesystem::path::parent_path gives it: everything before
// the last '/', without the '/'s that end it ("a/b" and "a//b" give "a", "/a" gives "/"), or ""
// for a name without a directory; a name of '/'s alone is its own parent.
std::string parent_directory(const std::string& path);

// `directory` as a name to open: "." for "".
std::string openable_directory(const std::string& directory);

// `name` inside `directory` ("" being the current directory).
std::string path_in(const std::string& directory, const std::string& name);

// A file name's extension as std::filesystem::path::extension gives it: from its last '.' on,
// none for "." and "..", nor for a name whose only '.' leads it (".ppm"). The stem is the rest.
struct name_parts {
  std::string stem;
  std::string extension;
};
name_parts split_name(const std::string& file_name);

// Whether `path` is a directory (symbolic links followed) into `directory`: 0, or the errno of
// the failed stat (ENOENT for nothing there), with `directory` false.
int directory_state(const std::string& path, bool& directory);

// An entry of a directory listing: its name, and whether it is a regular file (symbolic links
// followed; an entry that cannot be looked at is not).
struct listed_name {
  std::string name;
  bool regular_file = false;
};

// The entries of `directory` but "." and "..", in the order the system lists them; 0 or the
// errno of the failed opendir or readdir into `error`.
std::vector<listed_name> list_directory(const std::string& directory, int& error);

}  // namespace quillon
