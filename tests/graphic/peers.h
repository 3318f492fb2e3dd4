// SPDX-License-Identifier: GPL-2.0-or-later
// What QUILLON's tests against real peers share: reading lumps and the working palette from a
// WAD's bytes, a picture lump's colours, a scratch place in memory, Debian's Python; and
// REQUIRE_PEER for a missing peer.
#pragma once

#include <filesystem>
#include <string>

#include "palette.h"
#include "picture.h"
#include "require_peer.h"
#include "wad_builder.h"

namespace qtest {

// The data of the first lump named `name`.
wadtools::Bytes lump_named(const wadtools::Bytes& wad, const std::string& name);

// PLAYPAL's first palette through COLORMAP's first map.
quillon::palette working_palette_of(const wadtools::Bytes& wad);

// The picture lump `lump` decoded as extraction decodes it, in `colors`: graphbuf, its width x
// height colours in raster order, 0,255,255 where no post covers a pixel. A lump that does not
// decode whole fails the test.
quillon::bytes decoded_picture(const wadtools::Bytes& lump, const quillon::palette& colors);

// A scratch directory in memory where there is one: the stores flush every step to disk.
std::filesystem::path fast_temp();

// Debian's Python, not one that a user put earlier in the search path, with its packages.
inline const std::filesystem::path system_python = "/usr/bin/python3";

}  // namespace qtest
