// SPDX-License-Identifier: GPL-2.0-or-later
// Successful runs of the real binary: extraction, storing in place and at the end of the WAD,
// round trips, the insertion point, the choice of the WAD file and the verbose report.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "options.h"
#include "png_files.h"
#include "wad_edit.h"

namespace qtest {
namespace {

// Builds small WADs in memory, writes them to scratch directories, runs quillon there and compares
// its exit status, its output and the files it leaves with expected bytes. Pictures are rows of
// palette indices with -1 for a transparent pixel; picture_lump turns such rows into WAD form, and
// expected_ppm into the file that extraction should write. The storing tests that need a single
// run go through store(), which hands back the WAD from before and after it. Files are mostly
// compared whole, so a stray change outside the picture fails as well. No WAD passes from one case
// to the next, since it is written anew into a fresh scratch directory.
struct lump_place {
  std::uint32_t offset;
  std::uint32_t size;
};

// entry_at gives the byte position of the directory entry, not its number; the entry begins with
// the lump's offset, and its size follows four bytes later, both little-endian.
lump_place place_of(const Bytes& wad, const std::string& name) {
  const std::size_t at = entry_at(wad, name);
  return {wadtools::GetLe32(wad, at), wadtools::GetLe32(wad, at + 4)};
}

// A negative index stands for a transparent pixel, which a PPM can only show as a colour: cyan, 0,
// 255, 255. It is spelled out here instead of taken from the program, so a changed transparent
// colour would fail the tests.
Bytes color_bytes(int index) {
  if (index < 0) return {0x00, 0xFF, 0xFF};
  const quillon::rgb c = working_color(index);
  return {c.red, c.green, c.blue};
}

// The PPM that extraction writes for a picture given by rows.
Bytes expected_ppm(const rows_t& rows, int left, int top) {
  // The raster runs row by row, three bytes a pixel, although the lump itself is stored by
  // columns. Rows must not be empty and must be of equal length, as the width in the header comes
  // from the first one.
  Bytes raster;
  for (const auto& row : rows) {
    for (const int index : row) {
      const Bytes c = color_bytes(index);
      raster.insert(raster.end(), c.begin(), c.end());
    }
  }
  // The insertion point travels in the comment line, left before top. A 2 x 3 picture at 1,3 gets
  // the header "P6", "# 1 3", "2 3 255", each ended by a newline.
  return ppm_file("P6\n# " + std::to_string(left) + " " + std::to_string(top) + "\n" +
                      std::to_string(rows[0].size()) + " " + std::to_string(rows.size()) + " 255\n",
                  raster);
}

// A sprite with holes: transparent margins, a hole in the middle, and columns opaque all the
// way down, so that some posts are 200 pixels long.
rows_t sprite() {
  rows_t rows(200, std::vector<int>(64, -1));
  for (int r = 0; r < 200; ++r) {
    for (int c = 0; c < 64; ++c) {
      // The hole covers rows 81 to 119 of columns 21 to 39, which splits those columns into a post
      // above and a post below it.
      const bool hole = r > 80 && r < 120 && c > 20 && c < 40;
      // Columns 61 to 63 lose every third row, which gives them many posts of two pixels.
      const bool margin = c < 4 || (c > 60 && r % 3 == 0);
      // Columns 5, 21, 37 and 53 begin at row 11, so their first post does not start at the top.
      // Column 4, by contrast, is opaque from row 0 to row 199. The modulo keeps the index in 0 to
      // 255.
      if (!hole && !margin && (c % 16 != 5 || r > 10)) rows[r][c] = (r + 3 * c) % 256;
    }
  }
  return rows;
}

// Without an opaque pixel the columns have no posts at all, the smallest lump a given size can
// have.
rows_t all_transparent(int width, int height) {
  return rows_t(static_cast<std::size_t>(height), std::vector<int>(width, -1));
}

const rows_t two_by_three{{5, -1}, {6, 7}, {-1, 8}};

TEST(cli_run, name_alone_checks_the_wad_and_writes_nothing) {
  scratch_dir dir("name_alone");
  const Bytes wad = game_wad().Build();
  wadtools::WriteFileBytes(dir / "doom.wad", wad);
  // The name is not in the WAD, yet with no action asked for this is no error: the run ends with
  // status 0 and prints nothing.
  const run_result result = run_quillon(dir.path(), {"nosuchname"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), wad);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"doom.wad"});
}

TEST(cli_run, extracts_the_two_by_three_picture_with_the_working_palette) {
  // The same request in three spellings: options after the name, options before it, and the file
  // name joined to -e with "--" ending the options. The last also shows that the lump name is
  // matched without regard to case.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"help1", "-e", "h.ppm"},
                                               {"-e", "h.ppm", "help1"},
                                               {"-eh.ppm", "--", "Help1"}}) {
    scratch_dir dir("extract");
    const Bytes wad = game_wad().Build();
    wadtools::WriteFileBytes(dir / "doom.wad", wad);
    const run_result result = run_quillon(dir.path(), args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const Bytes written = wadtools::ReadFileBytes(dir / "h.ppm");
    const Bytes head{'P', '6', '\n', '#', ' ', '1', ' ', '3', '\n',
                     '2', ' ', '3',  ' ', '2', '5', '5', '\n'};
    // The header is written out byte by byte here, so that this check does not depend on
    // expected_ppm, which many other tests rely on.
    ASSERT_EQ(Bytes(written.begin(), written.begin() + head.size()), head);
    EXPECT_EQ(written, expected_ppm(two_by_three, 1, 3));
    // Index 5 comes out as raw PLAYPAL entry 250, through COLORMAP.
    EXPECT_EQ(Bytes(written.begin() + head.size(), written.begin() + head.size() + 3),
              (Bytes{raw_color(250).red, raw_color(250).green, raw_color(250).blue}));
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), wad);
  }
}

TEST(cli_run, extraction_carries_a_negative_insertion_point_and_lets_posts_run_on) {
  // Column 0's post runs past its bottom row into the top of column 1.
  Bytes lump{2, 0, 3, 0, 0xFB, 0xFF, 10, 0, 16, 0, 0, 0, 23, 0, 0, 0, 2, 2, 9, 9, 4, 4, 0xFF, 0xFF};
  // In the lump above, the columns start at offsets 16 and 23. Column 0 has one post at row 2 with
  // two pixels, 9 and 4, in a picture three rows high: 9 lands on row 2, and 4 runs on to row 0 of
  // column 1. Column 1 itself holds just the end mark. The bytes FB FF are -5, little-endian and
  // signed.
  scratch_dir dir("run_on");
  wadtools::WriteFileBytes(dir / "doom.wad", game_wad({{"PIC", lump}}).Build());
  const run_result result = run_quillon(dir.path(), {"pic", "-e", "p.ppm"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "p.ppm"),
            expected_ppm({{-1, 4}, {-1, -1}, {9, -1}}, -5, 10));
}

TEST(cli_run, verbose_report_shows_size_insertion_point_and_allocation) {
  scratch_dir dir("verbose");
  wadtools::WriteFileBytes(dir / "doom.wad",
                           game_wad({{"PIC", picture_lump({{1, 2, 3}}, -7, 9)}}).Build());
  const run_result result = run_quillon(dir.path(), {"-V", "pic"});
  EXPECT_EQ(result.status, 0);
  // The allocation is the lump's size in the WAD: 8 bytes of header, 3 column offsets of 4 bytes,
  // and 3 columns of 6 bytes (post start, length, pad, one pixel, pad, end mark), so 8 + 12 + 18 =
  // 38.
  EXPECT_EQ(result.out, "size: 3 x 1; insert point: -7,9; allocation: 38\n");
  EXPECT_EQ(result.err, "");
}

TEST(cli_run, finds_the_wad_by_name_and_case) {
  struct wad_case {
    std::vector<std::string> present;
    std::string used;
  };
  // The cases fix the order of choice: doom.wad in any case comes before doom1.wad, even when just
  // the latter is in lower case, and among spellings of one name the lower-case one wins.
  const wad_case cases[] = {
      {{"doom.wad", "doom1.wad"}, "doom.wad"},
      {{"doom1.wad"}, "doom1.wad"},
      {{"DOOM.WAD"}, "DOOM.WAD"},
      {{"Doom1.Wad"}, "Doom1.Wad"},
      {{"doom1.wad", "DOOM.WAD"}, "DOOM.WAD"},
      {{"DOOM.WAD", "doom.wad"}, "doom.wad"},
  };
  for (const wad_case& c : cases) {
    scratch_dir dir("which_wad");
    for (const std::string& name : c.present) {
      // Each file's PIC has a different width, which the verbose report shows.
      const int width = name == c.used ? 4 : 1;
      wadtools::WriteFileBytes(
          dir / name,
          game_wad({{"PIC", picture_lump({std::vector<int>(width, 1)}, 1, 1)}}).Build());
    }
    const run_result result = run_quillon(dir.path(), {"pic", "-v"});
    EXPECT_EQ(result.status, 0) << c.used;
    // The first 12 characters end with the semicolon after the height, so the comparison leaves
    // out the insertion point and allocation. Choosing the wrong file would give "size: 1 x 1;".
    EXPECT_EQ(result.out.substr(0, 12), "size: 4 x 1;") << c.used;
  }
}

TEST(cli_run, a_wad_that_is_a_directory_is_passed_over_for_doom1) {
  scratch_dir dir("dir_wad");
  // A directory has the preferred name, so a test for mere existence would choose it and never
  // reach doom1.wad.
  std::filesystem::create_directory(dir / "doom.wad");
  wadtools::WriteFileBytes(dir / "doom1.wad", game_wad().Build());
  EXPECT_EQ(run_quillon(dir.path(), {"help1", "-v"}).out,
            "size: 2 x 3; insert point: 1,3; allocation: 30\n");
}

// Both members hold the complete WAD file, so callers can compare the directory and the other
// lumps too, not just the picture.
struct stored {
  Bytes before;
  Bytes after;
  run_result result;
};

// Replaces the lump PIC, first set to old_lump, with the given picture file in one run. The exit
// status is not checked here; callers must look at result before they trust after. The WAD is read
// back before dir goes out of scope, so the result does not depend on the directory.
stored store(const Bytes& old_lump, const Bytes& ppm, std::vector<std::string> extra_args = {}) {
  scratch_dir dir("store");
  stored s;
  s.before = game_wad({{"PIC", old_lump}}).Build();
  wadtools::WriteFileBytes(dir / "doom.wad", s.before);
  wadtools::WriteFileBytes(dir / "in.ppm", ppm);
  std::vector<std::string> args{"pic", "-s", "in.ppm"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  s.result = run_quillon(dir.path(), args);
  s.after = wadtools::ReadFileBytes(dir / "doom.wad");
  return s;
}

TEST(cli_run, a_picture_that_fits_is_written_in_place_and_the_entry_is_kept) {
  const Bytes old_lump = picture_lump({{1, 2, 3, 4}, {5, 6, 7, 8}}, 2, 2);  // 8 + 16 + 4 * 7
  // The first picture needs 8 + 8 + 7 + 6 = 29 of the 52 bytes; the second needs all 52, the limit
  // at which a lump still fits.
  for (const rows_t& rows : {rows_t{{9, -1}, {9, 9}}, rows_t{{1, 2, 3, 4}, {5, 6, 7, 8}}}) {
    const stored s = store(old_lump, ppm_of(rows), {"-v"});
    ASSERT_EQ(s.result.status, 0) << s.result.err;
    // The 2 x 2 picture differs in size from the old one and gets the default point, 2 / 2 = 1 and
    // the height 2. The 4 x 2 picture has the old size, and the point it keeps, 2,2, is the same
    // as its default.
    const Bytes lump = picture_lump(rows, static_cast<std::int16_t>(rows[0].size() / 2), 2);
    EXPECT_EQ(s.result.out, "size: " + std::to_string(rows[0].size()) + " x 2; insert point: " +
                                std::to_string(rows[0].size() / 2) + ",2; allocation: 52\n");
    // Starting from the old WAD means that the bytes after a shorter lump must stay as they were,
    // and that the directory must still say 52, the allocation reported above.
    Bytes expected = s.before;
    std::copy(lump.begin(), lump.end(), expected.begin() + place_of(s.before, "PIC").offset);
    EXPECT_EQ(s.after, expected);
  }
}

TEST(cli_run, a_larger_picture_is_appended_and_only_its_entry_changes) {
  // As a lump this takes 8 + 12 + 8 + 11 + 8 = 47 bytes; the middle column costs 11 because its
  // gap makes two posts. The 2 x 3 picture it replaces has 30, so it cannot be written in place.
  const rows_t rows{{1, 2, 3}, {4, -1, 6}, {7, 8, 9}};
  const stored s = store(two_by_three_lump(), ppm_of(rows, "# 2 2\n"));
  ASSERT_EQ(s.result.status, 0) << s.result.err;
  const Bytes lump = picture_lump(rows, 2, 2);
  Bytes expected = s.before;
  const std::size_t at = entry_at(expected, "PIC");
  // The new lump starts exactly at the old end of the file, without padding. The old lump's bytes
  // and the directory stay where they are; just the offset and size in this entry change.
  wadtools::PutLe32(expected, at, static_cast<std::uint32_t>(s.before.size()));
  wadtools::PutLe32(expected, at + 4, static_cast<std::uint32_t>(lump.size()));
  expected.insert(expected.end(), lump.begin(), lump.end());
  EXPECT_EQ(s.after, expected);
}

TEST(cli_run, store_then_extract_in_one_run_extracts_the_new_picture) {
  scratch_dir dir("store_extract");
  wadtools::WriteFileBytes(dir / "doom.wad", game_wad({{"PIC", two_by_three_lump()}}).Build());
  const rows_t rows{{10, 11, 12, 13}, {14, -1, -1, 15}};
  wadtools::WriteFileBytes(dir / "in.ppm", ppm_of(rows, "# -3 4\n"));
  // -e stands before -s on purpose of the check: storing must come first whatever the order of the
  // options, or out.ppm would show the old 2 x 3 picture.
  const run_result result = run_quillon(dir.path(), {"-e", "out.ppm", "pic", "-s", "in.ppm"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "out.ppm"), expected_ppm(rows, -3, 4));
}

TEST(cli_run, extracted_pictures_store_back_to_the_same_bytes) {
  const std::pair<const char*, Bytes> pictures[] = {
      {"full_screen", picture_lump(full_screen(), 160, 0)},
      {"sprite", picture_lump(sprite(), -12, 190)},
      {"empty", picture_lump(all_transparent(17, 9), 8, 9)},
      {"two_by_three", two_by_three_lump()},
  };
  for (const auto& [label, lump] : pictures) {
    scratch_dir dir(label);
    const Bytes wad = game_wad({{"PIC", lump}}).Build();
    wadtools::WriteFileBytes(dir / "doom.wad", wad);
    ASSERT_EQ(run_quillon(dir.path(), {"pic", "-e", "p.ppm"}).status, 0) << label;
    const run_result back = run_quillon(dir.path(), {"pic", "-s", "p.ppm"});
    EXPECT_EQ(back.status, 0) << label << back.err;
    // Equal files also show that the lump went back in place, since appending it would have made
    // the WAD longer.
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), wad) << label;
  }
}

TEST(cli_run, insertion_point_comes_from_the_option_the_comment_or_the_default) {
  struct point_case {
    std::string comment;
    std::vector<std::string> args;
    int width, height;
    std::int16_t left, top;
  };
  // The default is half the width, rounded down, and the full height: 33 x 20 gives 16,20. A 320 x
  // 200 picture gets 160,0 instead. In -i, 320 as the left value and 200 as the top value mean 0,
  // while -i as a whole goes before the comment. None of these pictures has the 2 x 3 size of the
  // one it replaces, so the old point is never kept here.
  const point_case cases[] = {
      {"", {}, 33, 20, 16, 20},
      {"", {}, 320, 200, 160, 0},
      // Values from the comment are taken as they stand: 0, 320 and 200 included.
      {"# 0 0\n", {}, 5, 4, 0, 0},
      {"# 0 -1\n", {}, 5, 4, 0, -1},
      {"# 7 0\n", {}, 5, 4, 7, 0},
      {"# 7 -2\n", {}, 5, 4, 7, -2},
      {"# 320 200\n", {}, 5, 4, 320, 200},
      {"# Created by GIMP version 2.10.34 PNM plug-in\n", {}, 5, 4, 2, 4},
      {"# 7 -2\n", {"-i", "5,7"}, 5, 4, 5, 7},
      {"# 0 0\n", {"-i", "320,200"}, 5, 4, 0, 0},
      {"", {"-i", "-5,10"}, 5, 4, -5, 10},
      {"", {"-i", "320,200"}, 5, 4, 0, 0},
      {"", {"-i", "320,3"}, 5, 4, 0, 3},
  };
  for (const point_case& c : cases) {
    const rows_t rows(static_cast<std::size_t>(c.height), std::vector<int>(c.width, 3));
    const stored s = store(two_by_three_lump(), ppm_of(rows, c.comment), c.args);
    ASSERT_EQ(s.result.status, 0) << s.result.err;
    const Bytes lump = lump_of(s.after, "PIC");
    // The header stores the point as 16-bit words at bytes 4 and 6; without the cast to a signed
    // type, -5 would read as 65531.
    EXPECT_EQ(static_cast<std::int16_t>(wadtools::GetLe16(lump, 4)), c.left) << c.comment;
    EXPECT_EQ(static_cast<std::int16_t>(wadtools::GetLe16(lump, 6)), c.top) << c.comment;
  }
}

// Paint programs drop the PPM's comment and the PNG's grAb chunk: a file without an insertion
// point, stored without -i, keeps the point of the picture it replaces when the size is the
// same; the file's own point or -i still come first, and another size gets the default.
TEST(cli_run, a_file_without_insertion_point_keeps_the_replaced_pictures_point) {
  const rows_t old_rows{{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}};
  // The point is far from the default for 5 x 3, which is 2,3, so a kept point cannot be mistaken
  // for a default one.
  const Bytes old_lump = picture_lump(old_rows, -138, 104);
  const rows_t same_size{{20, 21, 22, 23, 24}, {-1, 25, 26, 27, 28}, {29, 30, -1, 31, 32}};
  const rows_t other_size{{20, 21, 22, 23}, {24, 25, 26, 27}, {28, 29, 30, 31}};
  png::samples rgb_image{5, 3, 3, 8, {}};
  for (const auto& row : same_size) {
    std::vector<std::uint16_t> samples;
    for (const int index : row) {
      // The image has three samples a pixel and no alpha, so transparent pixels are given as the
      // program's transparent colour.
      const quillon::rgb c = index < 0 ? quillon::transparent_color : working_color(index);
      samples.insert(samples.end(), {c.red, c.green, c.blue});
    }
    rgb_image.rows.push_back(samples);
  }
  struct point_case {
    const char* label;
    Bytes file;
    std::vector<std::string> args;
    std::int16_t left, top;
  };
  const point_case cases[] = {
      {"ppm_without_comment", ppm_of(same_size), {}, -138, 104},
      {"ppm_with_a_text_comment", ppm_of(same_size, "# Created by GIMP\n"), {}, -138, 104},
      {"png_without_grab", png::file(rgb_image, 2, false), {}, -138, 104},
      {"ppm_with_its_point", ppm_of(same_size, "# 7 -2\n"), {}, 7, -2},
      {"ppm_with_option", ppm_of(same_size), {"-i", "5,6"}, 5, 6},
      {"other_size", ppm_of(other_size), {}, 2, 3},
  };
  for (const point_case& c : cases) {
    const stored s = store(old_lump, c.file, c.args);
    ASSERT_EQ(s.result.status, 0) << c.label << s.result.err;
    const Bytes lump = lump_of(s.after, "PIC");
    EXPECT_EQ(static_cast<std::int16_t>(wadtools::GetLe16(lump, 4)), c.left) << c.label;
    EXPECT_EQ(static_cast<std::int16_t>(wadtools::GetLe16(lump, 6)), c.top) << c.label;
  }
}

// Two palette colours in one cell of the colour cache: the first one met used to decide the
// index of the other, so an unedited round trip changed pixels. Each now keeps its index.
TEST(cli_run, round_trip_keeps_palette_colours_that_share_a_cache_cell) {
  Bytes playpal = playpal_lump();
  // All components lie between 16 and 23, so the three colours agree in the upper five bits of
  // each component and differ only in the lower three.
  const quillon::rgb shared_cell[] = {{16, 16, 16}, {20, 21, 22}, {23, 23, 23}};
  for (int i = 0; i < 3; ++i) {
    // Working entries 1, 2, 3 are raw entries 254, 253, 252 through the reversing COLORMAP.
    const std::size_t raw = 3 * static_cast<std::size_t>(254 - i);
    playpal[raw] = shared_cell[i].red;
    playpal[raw + 1] = shared_cell[i].green;
    playpal[raw + 2] = shared_cell[i].blue;
  }
  const rows_t rows{{1, 2, 3, -1}, {3, 2, 1, 2}, {-1, 3, 3, 1}};
  // The WAD is put together by hand because the palette must be the changed one. Extraction and
  // storing both read it from this WAD.
  wadtools::WadBuilder builder;
  builder.Add("PLAYPAL", playpal).Add("COLORMAP", colormap_lump());
  builder.Add("HELP1", picture_lump(rows, 1, 2)).Add("F_END", {});
  const Bytes wad = builder.Build();
  for (const char* file : {"p.ppm", "p.png"}) {
    scratch_dir dir("shared_cell");
    wadtools::WriteFileBytes(dir / "doom.wad", wad);
    ASSERT_EQ(run_quillon(dir.path(), {"help1", "-e", file}).status, 0) << file;
    const run_result back = run_quillon(dir.path(), {"help1", "-s", file});
    ASSERT_EQ(back.status, 0) << file << back.err;
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), wad) << file;
  }
}

// The README's round trip: a picture at (0, 0), as the game's full-screen pictures and its
// status bar are, extracted and stored back without -i stays at (0, 0) and keeps its bytes.
TEST(cli_run, round_trip_keeps_an_insertion_point_of_zero) {
  // None of these points is the 160,0 that a 320 x 200 picture gets by default. 320 and 200 are
  // included because they mean 0 in -i but must be kept when they come from the file.
  for (const std::pair<std::int16_t, std::int16_t>& point :
       {std::pair<std::int16_t, std::int16_t>{0, 0}, {0, -1}, {320, 0}, {-3, 200}}) {
    scratch_dir dir("zero_point");
    const Bytes wad =
        game_wad({{"HELP2", picture_lump(full_screen(), point.first, point.second)}}).Build();
    wadtools::WriteFileBytes(dir / "doom.wad", wad);
    ASSERT_EQ(run_quillon(dir.path(), {"HELP2", "-e", "help2.ppm"}).status, 0);
    const run_result back = run_quillon(dir.path(), {"HELP2", "-s", "help2.ppm", "-v"});
    EXPECT_EQ(back.status, 0) << back.err;
    // Each column is one post of 200 pixels, 205 bytes with its post header, pads and end mark: 8
    // + 4 * 320 + 320 * 205 = 66888.
    EXPECT_EQ(back.out, "size: 320 x 200; insert point: " + std::to_string(point.first) + "," +
                            std::to_string(point.second) + "; allocation: 66888\n");
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), wad) << point.first << "," << point.second;
  }
}

TEST(cli_run, help_and_version_go_to_standard_output) {
  scratch_dir dir("help");
  for (const char* word : {"--help", "--version"}) {
    const run_result result = run_quillon(dir.path(), {word});
    EXPECT_EQ(result.status, 0) << word;
    EXPECT_EQ(result.err, "") << word;
    EXPECT_EQ(result.out, std::string(word) == "--help"
                              ? std::string(quillon::usage_text) + quillon::help_text
                              : "quillon " PROJECT_VERSION_TEXT "\n");
  }
  // Before a name and other options too; no WAD is needed.
  EXPECT_EQ(run_quillon(dir.path(), {"help1", "-e", "x.ppm", "--help"}).out,
            std::string(quillon::usage_text) + quillon::help_text);
  // The directory is still empty, so --help also kept the -e beside it from creating x.ppm.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{});
}

TEST(cli_run, pictures_up_to_4096_pixels_a_side_extract) {
  scratch_dir dir("wide");
  // One row is enough to reach the limit in width while the lump stays small; the height limit is
  // not exercised here.
  const rows_t rows{std::vector<int>(4096, 7)};
  wadtools::WriteFileBytes(dir / "doom.wad", game_wad({{"PIC", picture_lump(rows, 1, 1)}}).Build());
  const run_result result = run_quillon(dir.path(), {"pic", "-e", "p.ppm"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "p.ppm"), expected_ppm(rows, 1, 1));
}

TEST(cli_run, sixteen_bit_ppm_stores_like_its_eight_bit_form) {
  const rows_t rows{{1, -1, 200}, {-1, 77, 255}};
  const Bytes eight = ppm_of(rows);
  Bytes raster16;
  // The raster is the last 3 * 2 * 3 = 18 bytes, which skips the header whatever its length.
  // Doubling a byte gives the 16-bit value: 200 becomes C8 C8, or 51400, and 51400 * 255 / 65535
  // is 200 again.
  for (std::size_t i = eight.size() - 18; i < eight.size(); ++i) {
    raster16.insert(raster16.end(), {eight[i], eight[i]});  // v * 257 scales back to v
  }
  const stored a = store(two_by_three_lump(), eight);
  const stored b = store(two_by_three_lump(), ppm_file("P6 3 2 65535\n", raster16));
  ASSERT_EQ(b.result.status, 0) << b.result.err;
  EXPECT_EQ(a.after, b.after);
  // Equality of the two runs alone would also hold if both were wrong in the same way, so the lump
  // is compared with the expected indices too. The point 1,2 is the default for 3 x 2.
  EXPECT_EQ(lump_of(b.after, "PIC"), picture_lump(rows, 1, 2));
}

}  // namespace
}  // namespace qtest
