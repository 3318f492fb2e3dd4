// SPDX-License-Identifier: GPL-2.0-or-later
// Lumps that share bytes with another entry: merged identical lumps (two entries, one space, a
// known way to shrink a WAD) and entries whose spaces overlap. A picture that would fit is
// appended then, so that the other entry keeps its bytes; a neighbour that only touches the
// lump's space, or an empty marker inside it, takes none of its bytes, and the store stays in
// place.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "wad_edit.h"

namespace qtest {
namespace {

const std::vector<std::vector<int>> smaller_rows{{9, 8}, {-1, 7}};

struct layout {
  const char* name;
  // TWIN's place, relative to PIC's 30-byte space.
  std::int64_t begin;
  std::uint32_t size;
  bool shared;
};

const layout layouts[] = {
    {"merged_identical", 0, 30, true},     {"begins_inside", 10, 30, true},
    {"ends_inside", -10, 11, true},        {"lies_inside", 4, 2, true},
    {"contains_it", -4, 40, true},         {"last_byte_only", 29, 1, true},
    {"touches_its_end", 30, 8, false},     {"touches_its_start", -8, 8, false},
    {"empty_marker_inside", 12, 0, false},
};

TEST(shared_space, a_picture_is_appended_when_another_entry_points_into_its_space) {
  for (const layout& l : layouts) {
    scratch_dir dir("shared_space");
    Bytes before = game_wad({{"PIC", two_by_three_lump()}, {"TWIN", two_by_three_lump()}}).Build();
    const std::size_t pic = entry_at(before, "PIC");
    const std::uint32_t space = wadtools::GetLe32(before, pic);
    const std::size_t twin = entry_at(before, "TWIN");
    wadtools::PutLe32(before, twin, static_cast<std::uint32_t>(space + l.begin));
    wadtools::PutLe32(before, twin + 4, l.size);
    wadtools::WriteFileBytes(dir / "doom.wad", before);
    wadtools::WriteFileBytes(dir / "in.ppm", ppm_of(smaller_rows, "# 1 1\n"));

    const run_result result = run_quillon(dir.path(), {"pic", "-s", "in.ppm"});
    ASSERT_EQ(result.status, 0) << l.name << result.err;
    const Bytes lump = picture_lump(smaller_rows, 1, 1);
    Bytes expected = before;
    if (l.shared) {
      wadtools::PutLe32(expected, pic, static_cast<std::uint32_t>(before.size()));
      wadtools::PutLe32(expected, pic + 4, static_cast<std::uint32_t>(lump.size()));
      expected.insert(expected.end(), lump.begin(), lump.end());
    } else {
      std::copy(lump.begin(), lump.end(), expected.begin() + space);
    }
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), expected) << l.name;
  }
}

}  // namespace
}  // namespace qtest
