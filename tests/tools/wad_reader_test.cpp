// SPDX-License-Identifier: GPL-2.0-or-later
// The WAD reader on WADs that lie about their sizes: every lie is refused, none is read past.
#include "wad_reader.h"

#include <gtest/gtest.h>

namespace wadtools {
namespace {

TEST(WadReader, ReadsNamesAndFindsTheFirstOfTwo) {
  const WadReader wad(WadBuilder().Add("ABCDEFGH", {1, 2}).Add("X", {3}).Add("X", {4, 5}).Build());
  ASSERT_EQ(wad.Lumps().size(), 3u);
  EXPECT_EQ(wad.Lumps()[0].name, "ABCDEFGH");  // eight characters, no terminating zero
  EXPECT_EQ(wad.Find("X"), Bytes{3});
  EXPECT_EQ(wad.Find("ABCDEFGH"), (Bytes{1, 2}));
  EXPECT_FALSE(wad.Find("x"));
  EXPECT_FALSE(wad.Has("ABCDEFGHI"));
}

TEST(WadReader, RefusesHeadersAndEntriesOutsideTheFile) {
  const Bytes good = WadBuilder().Add("A", {1, 2, 3}).Build();  // directory at 15
  struct Row {
    const char* what;
    std::size_t offset;  // a 32-bit field to overwrite; SIZE_MAX cuts the file instead
    std::uint32_t value;
  };
  const Row rows[] = {
      {"shorter than a header", SIZE_MAX, 11},  {"directory past the end", 8, 16},
      {"entry count past the end", 4, 2},       {"entry count that overflows", 4, 0x10000000},
      {"lump data past the end", 15, 29},       {"lump size past the end", 19, 20},
      {"lump size that wraps", 19, 0xFFFFFFFF},
  };
  for (const Row& row : rows) {
    Bytes bad = good;
    if (row.offset == SIZE_MAX) {
      bad.resize(row.value);
    } else {
      PutLe32(bad, row.offset, row.value);
    }
    EXPECT_THROW(WadReader{bad}, WadFormatError) << row.what;
  }
  EXPECT_NO_THROW(WadReader{good});
}

}  // namespace
}  // namespace wadtools
