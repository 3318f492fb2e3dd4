// SPDX-License-Identifier: GPL-2.0-or-later
// Writes that fail as on a full disk: the runs get a file size limit (RLIMIT_FSIZE), so any
// write that would grow a file past it fails with EFBIG, and SIGXFSZ keeps its default action,
// which would kill a run that did not ignore it. A store that fails leaves the WAD
// byte-identical, its entry pointing at the old picture; a store in place needs no room to grow
// the WAD, also in a WAD of 4 GiB and more; an extraction that could not be written leaves no
// file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

TEST(write_failure, an_append_without_room_leaves_the_wad_byte_identical) {
  // 0 bytes of room, or room for a part of the picture, which is then cut off again.
  const std::size_t size = picture_lump(larger_rows, 1, 1).size();
  for (const std::size_t room : {std::size_t{0}, size / 2, size - 1}) {
    const Bytes wad = game_wad({{"PIC", two_by_three_lump()}}).Build();
    const limited_store s = store_under_limit(larger_rows, wad.size() + room);
    EXPECT_EQ(s.result.status, 12) << room;
    EXPECT_EQ(s.result.err,
              "Failed to store PIC: writing the WAD: File too large; the WAD is unchanged\n");
    EXPECT_EQ(s.after, s.before) << room;
  }
}

// A picture that fits is written in place: the WAD never grows, and only its journal, a small
// file beside it, needs room.
TEST(write_failure, a_picture_that_fits_needs_no_room_to_grow_the_wad) {
  const Bytes wad = game_wad({{"PIC", two_by_three_lump()}}).Build();
  const limited_store s = store_under_limit(smaller_rows, wad.size());
  EXPECT_EQ(s.result.status, 0) << s.result.err;
  Bytes expected = wad;
  const Bytes smaller = picture_lump(smaller_rows, 1, 1);
  std::copy(smaller.begin(), smaller.end(),
            expected.begin() + wadtools::GetLe32(wad, entry_at(wad, "PIC")));
  EXPECT_EQ(s.after, expected);
}

TEST(write_failure, store_with_just_enough_room_succeeds) {
  const Bytes wad = game_wad({{"PIC", two_by_three_lump()}}).Build();
  const Bytes larger = picture_lump(larger_rows, 1, 1);
  const limited_store appended = store_under_limit(larger_rows, wad.size() + larger.size());
  EXPECT_EQ(appended.result.status, 0) << appended.result.err;
  EXPECT_EQ(appended.after.size(), wad.size() + larger.size());
  EXPECT_EQ(Bytes(appended.after.end() - static_cast<long>(larger.size()), appended.after.end()),
            larger);

  // In place only the lump's bytes change.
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

// The first `count` bytes of a file too large to read whole.
Bytes first_bytes(const std::filesystem::path& path, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes(count);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

TEST(write_failure, a_wad_of_4_gib_and_more_stores_in_place_and_refuses_only_an_append) {
  // The WAD's lumps and directory lie at its start; a hole of zeros makes it 4 GiB and more.
  const std::uint64_t length = (std::uint64_t{1} << 32) + 4096;
  const Bytes wad = game_wad({{"PIC", two_by_three_lump()}}).Build();
  const Bytes smaller = picture_lump(smaller_rows, 1, 1);
  Bytes stored = wad;
  std::copy(smaller.begin(), smaller.end(),
            stored.begin() + wadtools::GetLe32(wad, entry_at(wad, "PIC")));

  scratch_dir dir("large_wad");
  wadtools::WriteFileBytes(dir / "doom.wad", wad);
  std::filesystem::resize_file(dir / "doom.wad", length);
  wadtools::WriteFileBytes(dir / "in.ppm", ppm_of(smaller_rows, "# 1 1\n"));
  const run_result in_place = run_quillon(dir.path(), {"pic", "-s", "in.ppm"});
  EXPECT_EQ(in_place.status, 0) << in_place.err;
  EXPECT_EQ(first_bytes(dir / "doom.wad", wad.size()), stored);
  EXPECT_EQ(std::filesystem::file_size(dir / "doom.wad"), length);

  // The end of the file lies beyond what an entry's 32-bit offset can point at.
  wadtools::WriteFileBytes(dir / "in.ppm", ppm_of(larger_rows, "# 1 1\n"));
  const run_result append = run_quillon(dir.path(), {"pic", "-s", "in.ppm"});
  EXPECT_EQ(append.status, 3);
  EXPECT_EQ(append.err, "WAD too large to hold PIC at its end\n");
  EXPECT_EQ(first_bytes(dir / "doom.wad", wad.size()), stored);
  EXPECT_EQ(std::filesystem::file_size(dir / "doom.wad"), length);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"doom.wad", "in.ppm"}));
}

}  // namespace
}  // namespace qtest
