// SPDX-License-Identifier: GPL-2.0-or-later
// The store path's second half: encodes the image read from the PPM or PNG into a picture lump and
// writes it into the WAD under graphic_name as one transaction of the WAD's journal
// (journal/wad_journal.h): the old bytes of what changes go into the journal beside the WAD
// first, then the WAD is written and synced, then the journal is removed, which is the commit
// point. A store is therefore whole or not at all, also across a kill or a power cut, after
// which the next run rolls the WAD back (wad_access.h); one that fails is rolled back at once,
// so that the WAD is byte for byte as it was.
//
// A picture that fits into the lump's data_size is written over the lump's own space in place:
// the entry keeps its values, the WAD its length, and only the bytes that differ are journaled
// and written, so that a full disk needs room only for the journal. A larger picture, or one
// whose lump shares any of its bytes with another entry (merged identical lumps, overlapping
// ones), is appended at the end of the file and the entry rewritten to point at it, in the same
// transaction; the other entries' bytes stay as they were. The header and the number of
// entries never change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "matched_image.h"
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

// The caller holds the WAD's exclusive lock and has recovered its journal (open_locked_wad).
// Throws fatal_error before anything is written: 9 (compbuf overflow), 8 (not found), 3 (a lump
// smaller than the picture header; a lump whose space overlaps the WAD's header or directory or
// runs past the end of the file; a picture to append to a WAD of 4 GiB or more, whose end a
// 32-bit offset cannot reach). Throws status 12 when a step of the transaction fails, "Failed
// to store NAME: STEP: ERROR; the WAD is unchanged\n", or, when rolling it back failed too, a
// message that says that the next run rolls the WAD back from its journal.
void store_picture(wad_file& wad, const std::string& graphic_name, const matched_image& image,
                   std::int16_t insert_x, std::int16_t insert_y);

// The same store into the lump `lump` found by the caller, with the columns already encoded
// (encode_columns of the image; its failure, status 9, comes before the lump is looked for).
void store_into_lump(wad_file& wad, const std::string& graphic_name, const found_lump& lump,
                     const matched_image& image, const encoded_columns& columns,
                     std::int16_t insert_x, std::int16_t insert_y);

}  // namespace quillon
