// SPDX-License-Identifier: GPL-2.0-or-later
#include "folder.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "extract.h"
#include "failure.h"
#include "file_path.h"
#include "options.h"
#include "output_file.h"
#include "picture_lumps.h"

namespace quillon {

namespace {

// Moves whole folders of pictures out of a WAD and gathers a folder's files for storing into one.
// Extraction first settles the full list of pictures, then the full list of file names, and only
// then writes; the two lists run in parallel, entry i of one belonging to entry i of the other.
// The gathering direction only reads the folder: it filters, names and sorts the files and returns
// at most one per lump name, leaving their contents unopened.
struct chosen_picture {
  std::string name;
  named_picture picture;
};

// Every picture in the order of the listing: directory order, the last entry of each name.
std::vector<chosen_picture> every_picture(wad_file& wad, const wad_directory& directory) {
  // Computed once for the whole directory and passed to each picture_at call.
  const std::vector<bool> never = never_pictures(directory);
  std::unordered_set<std::uint64_t> seen;
  std::vector<chosen_picture> chosen;
  for (std::size_t i = directory.entries.size(); i-- > 0;) {
    // The walk runs backwards, so the first entry met of a name is its last in the directory. The
    // name is recorded before the picture test: a last entry that is no picture still hides an
    // earlier picture of that name.
    if (!seen.insert(upper_key(directory.entries[i])).second) continue;
    if (const auto header = picture_at(wad, directory, never, i)) {
      chosen.push_back({name_text(directory.entries[i]), {directory.lump(i), *header}});
    }
  }
  // Undoes the backward walk, giving directory order again.
  std::reverse(chosen.begin(), chosen.end());
  return chosen;
}

// `wanted` must be lower-case and include the dot. Only A to Z are folded, whatever the locale:
// ".PNG" gives ".png".
bool lower_extension(const std::string& file_name, const char* wanted) {
  std::string extension = split_name(file_name).extension;
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == wanted;
}

}  // namespace

void extract_folder(wad_file& wad, const wad_directory& directory, std::vector<std::string> names,
                    const std::string& dir, bool png, const palette& colors,
                    const std::string& label) {
  bool is_directory = false;
  // An error of 0 without a directory means that something else stands there; strerror has no
  // useful text for that, hence the fixed one.
  if (const int error = directory_state(dir, is_directory); !is_directory) {
    throw fatal_error(status_output_write,
                      format_message("Can't extract into %s: %s\n", dir.c_str(),
                                     error != 0 ? std::strerror(error) : "not a directory"));
  }
  std::vector<chosen_picture> chosen;
  if (names.empty()) {
    chosen = every_picture(wad, directory);
  } else {
    std::unordered_set<std::string> seen;
    for (std::string& name : names) {
      // Upper-casing comes before the duplicate check, so "help1" and "HELP1" give one file.
      name = upper_case(std::move(name));
      if (!seen.insert(name).second) continue;
      chosen.push_back({name, find_picture(wad, directory, name, label)});
    }
  }
  std::vector<std::string> files;
  files.reserve(chosen.size());
  for (const chosen_picture& one : chosen) {
    // A '/' in a lump name would make the path lead into another directory.
    if (one.name.find('/') != std::string::npos || one.name == "." || one.name == "..") {
      throw fatal_error(status_wad, format_message("Picture %s cannot be extracted into a file of "
                                                   "its name\n",
                                                   one.name.c_str()));
    }
    files.push_back(path_in(dir, one.name + (png ? ".png" : ".ppm")));
    refuse_existing_output(files.back());
  }
  new_file_batch batch;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    extract_lump(wad, chosen[i].name, chosen[i].picture.lump, chosen[i].picture.header, files[i],
                 colors);
  }
  // Reached only once every extraction has returned; a throw from extract_lump skips it.
  batch.finish();
}

std::vector<folder_file> folder_pictures(const std::string& dir) {
  std::vector<folder_file> found;
  int error = 0;
  for (const listed_name& entry : list_directory(dir, error)) {
    // The order of the tests matters: a directory called "LONGDIRNAME.png" is passed over, not
    // refused for its long stem.
    if (!lower_extension(entry.name, ".ppm") && !lower_extension(entry.name, ".png")) continue;
    if (!entry.regular_file) continue;
    const std::string path = path_in(dir, entry.name);
    const std::string stem = split_name(entry.name).stem;
    if (stem.empty() || stem.size() > 8) {
      throw fatal_error(status_input,
                        format_message("%s: NAME must have 1 to 8 characters\n", path.c_str()));
    }
    found.push_back({upper_case(stem), path});
  }
  // Checked before the empty case, so that a failed listing isn't reported as a folder without
  // pictures, and a partial one is never returned.
  if (error != 0) {
    throw fatal_error(status_input, format_message("Can't read the folder %s: %s\n", dir.c_str(),
                                                   std::strerror(error)));
  }
  if (found.empty()) {
    throw fatal_error(status_input,
                      format_message("%s holds no NAME.ppm or NAME.png\n", dir.c_str()));
  }
  // Puts files of one lump side by side for the check below; the path as second key makes its
  // message independent of the listing order.
  std::sort(found.begin(), found.end(), [](const folder_file& a, const folder_file& b) {
    return a.lump != b.lump ? a.lump < b.lump : a.path < b.path;
  });
  // "help1.ppm" and "HELP1.png" both give HELP1 and are refused here.
  for (std::size_t i = 1; i < found.size(); ++i) {
    if (found[i].lump == found[i - 1].lump) {
      throw fatal_error(status_input, format_message("%s and %s are both for the lump %s\n",
                                                     found[i - 1].path.c_str(),
                                                     found[i].path.c_str(), found[i].lump.c_str()));
    }
  }
  return found;
}

}  // namespace quillon
