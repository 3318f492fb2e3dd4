// SPDX-License-Identifier: GPL-2.0-or-later
// The store path's second half: encodes the image read from the PPM or PNG into a picture lump and
// writes it into the WAD under graphic_name, with the lump's directory entry as the commit
// point. At every moment the entry points at a whole picture, the old one or the new one, and a
// store that fails is undone, so that the WAD is byte for byte as it was.
//
// A picture larger than the lump's data_size is appended at the end of the file and flushed to
// disk; then the entry is rewritten to point at it and flushed. A picture that fits is staged
// first: appended and flushed, the entry pointed at that copy and flushed; then the picture is
// written into the lump's own space and flushed, the entry pointed back there and flushed, and
// the staged copy is cut off again. What the store leaves is therefore the picture in its old
// place with the entry unchanged when it fits, and the WAD grown by the picture when it does
// not; the header and the number of entries never change.
//
// When a step fails, the steps done so far are undone in reverse order, each undo flushed
// before the next (the old bytes of the lump's space are kept in memory to be written back), so
// that the entry keeps pointing at a whole picture during the undo too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "color_match.h"
#include "picture.h"
#include "wad.h"
#include "wad_file.h"

namespace quillon {

// The picture's insertion point: -i before the one the file carries (a PPM's comment, a PNG's
// grAb chunk), each coordinate on its own. A value from the file is taken as it stands, 0
// included. A file that carries none, stored without -i, keeps the point of the picture it
// replaces (`replaced`: the lump's current picture, or for a new lump the IWAD's picture of that
// name) when that has the same width and height, since paint programs drop the comment and the
// grAb chunk. Otherwise missing values default to the middle of the bottom line; in -i values
// and the defaults, 320 and 200 stand for 0.
std::pair<std::int16_t, std::int16_t> insertion_point(
    std::int16_t insert_x, std::int16_t insert_y, const matched_image& image,
    const std::optional<picture_header>& replaced = std::nullopt);

// Throws fatal_error before anything is written: 9 (compbuf overflow), 8 (not found), 3 (a lump
// smaller than the picture header; a lump whose space overlaps the WAD's header or directory or
// runs past the end of the file; a WAD too large to take the picture at a 32-bit offset). Throws
// status 12 when a write fails; the message then says whether the WAD is as it was (always,
// unless undoing the store failed too) or what it holds.
void store_picture(wad_file& wad, const std::string& graphic_name, const matched_image& image,
                   std::int16_t insert_x, std::int16_t insert_y);

// The same store into the lump `lump` found by the caller, with the columns already encoded
// (encode_columns of the image; its failure, status 9, comes before the lump is looked for).
void store_into_lump(wad_file& wad, const std::string& graphic_name, const found_lump& lump,
                     const matched_image& image, const encoded_columns& columns,
                     std::int16_t insert_x, std::int16_t insert_y);

}  // namespace quillon
