// SPDX-License-Identifier: GPL-2.0-or-later
// The picture decoding as the lump layout states it, for the tests and the fuzzer to hold the
// editor's decoding against: every pixel n = column * height + row of a post set in a buffer
// kept column by column, bounded by the picture as a whole, then the rows gathered from it.
#pragma once

#include "palette.h"
#include "picture.h"

namespace qtest {

struct plain_decoding {
  quillon::decode_result result = quillon::decode_result::complete;
  quillon::bytes raster;  // width x height RGB triples in raster order, whatever the result
};

plain_decoding decode_plainly(const quillon::bytes& columns, int width, int height,
                              const quillon::palette& colors);

}  // namespace qtest
