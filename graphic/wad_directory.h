// SPDX-License-Identifier: GPL-2.0-or-later
// A WAD's whole directory, read as the Doom engines read it, for a WAD named on the command
// line (-w, -p): any IWAD or PWAD, its lumps found by name anywhere in the directory, the last
// entry of a name winning, so that a PWAD's later lumps override earlier ones. Names compare
// without regard to case, as the engines compare them.
//
// The whole directory is read at once and checked against the file: a header whose magic is
// neither IWAD nor PWAD, a negative entry count, or a directory that does not lie wholly inside
// the file is refused (status 3), since a store would write a new directory from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "wad.h"

namespace quillon {

struct wad_directory {
  wad_header header;
  std::vector<dir_entry> entries;

  // The last entry named `name` (upper case), or none.
  std::optional<std::size_t> find(const std::string& name) const;
  // The first entry at or after `from` named `name`, or entries.size().
  std::size_t find_from(std::size_t from, const std::string& name) const;
  // Entry `index` with the file offset of its 16 bytes.
  found_lump lump(std::size_t index) const;
};

// The entries of a directory by name, for a caller that looks up many names: find gives what
// wad_directory::find gives, from a table made once rather than by a scan of every entry. It
// holds indices only, and stays right while the directory keeps its names and their order
// (a store into a lump changes only an entry's offset and size).
class name_index {
 public:
  explicit name_index(const wad_directory& directory);
  std::optional<std::size_t> find(const std::string& name) const;

 private:
  std::unordered_map<std::uint64_t, std::size_t> last_;  // by upper_key
};

// Reads the directory of `wad`; `label` names the file in the messages. Throws fatal_error
// (status 3): "FILE is not a WAD\n", "FILE: its directory runs past the end of the file\n".
wad_directory read_directory(wad_file& wad, const std::string& label);

// The directory of doom.wad or doom1.wad as find_lump reads it: the magic is not looked at, and
// a directory that runs past the end of the file ends where the file does.
wad_directory read_game_directory(wad_file& wad);

// The name of an entry in upper case, as the engines compare it.
std::string upper_name(const dir_entry& entry);

// A name as one number, for comparing and hashing names without making text of them: its 8
// bytes up to the first zero, little-endian, the rest zero. upper_key takes an entry's name in
// upper case, exact_key as it stands; name_key a name of at most 8 characters as given.
std::uint64_t upper_key(const dir_entry& entry);
std::uint64_t exact_key(const dir_entry& entry);
std::uint64_t name_key(std::string_view name);

}  // namespace quillon
