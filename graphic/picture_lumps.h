// SPDX-License-Identifier: GPL-2.0-or-later
// Which lumps of a WAD are pictures, for a WAD read by name (-w) and for the listing (-l).
//
// A lump is a picture when its bytes decode as one: a header of width and height 1 to 4096, a
// column offset table that fits in the lump, and for every column a list of posts, reached
// through its table entry, that ends with 0xFF inside the lump. Some lumps of other kinds can
// pass that test by chance, so these never count as pictures, whatever their bytes: a map's
// lumps (THINGS, LINEDEFS, SIDEDEFS, ... by name), flats (between F_START or FF_START and
// F_END or FF_END), and markers (0 bytes). Sounds, music, palettes, texture lists and the like
// fail the test on their headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "failure.h"
#include "picture.h"
#include "wad_directory.h"

namespace quillon {

// The header of the picture that `lump` holds, or none when its bytes do not decode as one.
std::optional<picture_header> picture_in(std::span<const std::uint8_t> lump);

// For each entry of the directory: whether its name and place rule it out as a picture.
std::vector<bool> never_pictures(const wad_directory& directory);

// Entry `index` of `directory`, read from `wad`, when it is a picture; `never` is what
// never_pictures gave. A lump that runs past the end of the file is none.
std::optional<picture_header> picture_at(wad_file& wad, const wad_directory& directory,
                                         const std::vector<bool>& never, std::size_t index);

// The lump named `name` (the last of that name) when it is a picture; throws fatal_error:
// status 8 "Failed to locate: NAME\n" when the WAD has no lump of that name, status 3
// "Lump NAME is not a picture ...\n" when it has one that is not a picture.
struct named_picture {
  found_lump lump;
  picture_header header;
};
named_picture find_picture(wad_file& wad, const wad_directory& directory, const std::string& name,
                           const std::string& label);
// The same with what never_pictures gave for `directory`, for a caller that looks up many names.
named_picture find_picture(wad_file& wad, const wad_directory& directory,
                           const std::vector<bool>& never, const std::string& name,
                           const std::string& label);

// The status-3 refusal of entry `index` of `directory`, named `name`, for a caller that found it
// to be no picture: "Lump NAME of LABEL is not a picture: WHY\n", WHY saying what it is.
fatal_error not_a_picture(const wad_directory& directory, const std::vector<bool>& never,
                          std::size_t index, const std::string& name, const std::string& label);

}  // namespace quillon
