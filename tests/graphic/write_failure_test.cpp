// Writes that fail as on a full disk: the runs get a file size limit (RLIMIT_FSIZE), so any
// write that would grow a file past it fails with EFBIG. A picture that could not be appended
// leaves the WAD byte-identical, its entry still pointing at the old picture; an extraction
// that could not be written leaves no file.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "wad_edit.h"

namespace qtest {
namespace {

const std::vector<std::vector<int>> larger_rows{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};

TEST(write_failure, append_that_fails_leaves_the_wad_and_its_entry_as_they_were) {
  // 0: nothing of the picture gets written; 40: a part of it does and is cut off again.
  for (const rlim_t room : {rlim_t{0}, rlim_t{40}}) {
    scratch_dir dir("append_fails");
    const Bytes wad = game_wad({{"PIC", two_by_three_lump()}}).Build();
    wadtools::WriteFileBytes(dir / "doom.wad", wad);
    wadtools::WriteFileBytes(dir / "in.ppm", ppm_of(larger_rows));
    const run_result result = run_quillon(dir.path(), {"pic", "-s", "in.ppm"}, wad.size() + room);
    EXPECT_EQ(result.status, 12);
    EXPECT_EQ(result.err,
              "Failed to write PIC at the end of the WAD: File too large; directory entry "
              "unchanged\n");
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), wad) << room;
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"doom.wad", "in.ppm"}));
  }
}

TEST(write_failure, append_with_room_succeeds_under_the_same_limit) {
  scratch_dir dir("append_fits");
  const Bytes wad = game_wad({{"PIC", two_by_three_lump()}}).Build();
  wadtools::WriteFileBytes(dir / "doom.wad", wad);
  wadtools::WriteFileBytes(dir / "in.ppm", ppm_of(larger_rows));
  const Bytes lump = picture_lump(larger_rows, 1, 3);
  const run_result result =
      run_quillon(dir.path(), {"pic", "-s", "in.ppm"}, wad.size() + lump.size());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad").size(), wad.size() + lump.size());
}

TEST(write_failure, in_place_write_that_fails_is_reported) {
  // The lump's space begins at the end of the file, so writing it in place grows the file.
  Bytes wad = game_wad({{"PIC", two_by_three_lump()}}).Build();
  move_to_end(wad, "PIC", {});
  wadtools::PutLe32(wad, entry_at(wad, "PIC") + 4, 1000);
  scratch_dir dir("in_place_fails");
  wadtools::WriteFileBytes(dir / "doom.wad", wad);
  wadtools::WriteFileBytes(dir / "in.ppm", ppm_of(larger_rows));
  const run_result result = run_quillon(dir.path(), {"pic", "-s", "in.ppm"}, wad.size());
  EXPECT_EQ(result.status, 12);
  EXPECT_EQ(result.err, "Failed to write PIC into the WAD: File too large\n");
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), wad);
}

TEST(write_failure, extraction_that_cannot_be_written_removes_its_file) {
  std::vector<std::vector<int>> rows(200, std::vector<int>(320, 17));
  scratch_dir dir("extract_fails");
  const Bytes wad = game_wad({{"PIC", picture_lump(rows, 160, 0)}}).Build();
  wadtools::WriteFileBytes(dir / "doom.wad", wad);
  const run_result result = run_quillon(dir.path(), {"pic", "-e", "p.ppm"}, 100);
  EXPECT_EQ(result.status, 11);
  EXPECT_EQ(result.err, "Error writing p.ppm: File too large; file removed\n");
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"doom.wad"});
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), wad);
}

}  // namespace
}  // namespace qtest
