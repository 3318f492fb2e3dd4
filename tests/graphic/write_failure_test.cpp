// SPDX-License-Identifier: GPL-2.0-or-later
// Writes that fail as on a full disk: the runs get a file size limit (RLIMIT_FSIZE), so any
// write that would grow a file past it fails with EFBIG, and SIGXFSZ keeps its default action,
// which would kill a run that did not ignore it. A store that fails leaves the WAD
// byte-identical, its entry pointing at the old picture; an extraction that could not be
// written leaves no file.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "wad_edit.h"

namespace qtest {
namespace {

const std::vector<std::vector<int>> larger_rows{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
const std::vector<std::vector<int>> smaller_rows{{9, 8}, {-1, 7}};

struct limited_store {
  Bytes before;
  Bytes after;
  run_result result;
};

limited_store store_under_limit(const std::vector<std::vector<int>>& rows, rlim_t limit) {
  scratch_dir dir("limited_store");
  limited_store s;
  s.before = game_wad({{"PIC", two_by_three_lump()}}).Build();
  wadtools::WriteFileBytes(dir / "doom.wad", s.before);
  wadtools::WriteFileBytes(dir / "in.ppm", ppm_of(rows, "# 1 1\n"));
  s.result = run_quillon(dir.path(), {"pic", "-s", "in.ppm"}, {.file_size_limit = limit});
  s.after = wadtools::ReadFileBytes(dir / "doom.wad");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"doom.wad", "in.ppm"}));
  return s;
}

TEST(write_failure, store_without_room_leaves_the_wad_byte_identical) {
  // An append, and a picture that fits but has no room for its staged copy; 0 bytes of room,
  // or room for a part of the picture, which is then cut off again.
  for (const auto* rows : {&larger_rows, &smaller_rows}) {
    const std::size_t size = picture_lump(*rows, 1, 1).size();
    for (const std::size_t room : {std::size_t{0}, size / 2, size - 1}) {
      const Bytes wad = game_wad({{"PIC", two_by_three_lump()}}).Build();
      const limited_store s = store_under_limit(*rows, wad.size() + room);
      EXPECT_EQ(s.result.status, 12) << room;
      EXPECT_EQ(s.result.err,
                "Failed to store PIC: writing the picture at the end of the WAD: File too large; "
                "the WAD is unchanged\n");
      EXPECT_EQ(s.after, s.before) << room;
    }
  }
}

TEST(write_failure, store_with_just_enough_room_succeeds) {
  const Bytes wad = game_wad({{"PIC", two_by_three_lump()}}).Build();
  const Bytes larger = picture_lump(larger_rows, 1, 1);
  const limited_store appended = store_under_limit(larger_rows, wad.size() + larger.size());
  EXPECT_EQ(appended.result.status, 0) << appended.result.err;
  EXPECT_EQ(appended.after.size(), wad.size() + larger.size());
  EXPECT_EQ(Bytes(appended.after.end() - static_cast<long>(larger.size()), appended.after.end()),
            larger);

  // In place, the staged copy is cut off again: only the lump's bytes change.
  const Bytes smaller = picture_lump(smaller_rows, 1, 1);
  const limited_store in_place = store_under_limit(smaller_rows, wad.size() + smaller.size());
  EXPECT_EQ(in_place.result.status, 0) << in_place.result.err;
  Bytes expected = wad;
  const std::size_t offset = wadtools::GetLe32(wad, entry_at(wad, "PIC"));
  std::copy(smaller.begin(), smaller.end(), expected.begin() + static_cast<long>(offset));
  EXPECT_EQ(in_place.after, expected);
}

TEST(write_failure, extraction_that_cannot_be_written_removes_its_file) {
  std::vector<std::vector<int>> rows(200, std::vector<int>(320, 17));
  for (const std::string name : {"p.ppm", "p.png"}) {
    scratch_dir dir("extract_fails");
    const Bytes wad = game_wad({{"PIC", picture_lump(rows, 160, 0)}}).Build();
    wadtools::WriteFileBytes(dir / "doom.wad", wad);
    const run_result result =
        run_quillon(dir.path(), {"pic", "-e", name}, {.file_size_limit = 100});
    EXPECT_EQ(result.status, 11) << name;
    EXPECT_EQ(result.err, "Error writing " + name + ": File too large; file removed\n");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"doom.wad"}) << name;
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), wad) << name;
  }
}

}  // namespace
}  // namespace qtest
