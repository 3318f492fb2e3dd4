// SPDX-License-Identifier: GPL-2.0-or-later
// Whole folders in one run of the real binary: -x writes the files that one -e run per picture
// writes, byte for byte, and refuses before writing anything when one of them exists; -b leaves
// the WAD that one -s run per file leaves: byte for byte when every lump was there, and when it
// adds lumps the same lumps, in the same order, with the same bytes, in a file that holds one
// directory of the run's own where each -s run leaves one; and it leaves the WAD byte-identical
// when any file of the folder is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "wad_reader.h"

namespace qtest {
namespace {

namespace fs = std::filesystem;
using rows_t = std::vector<std::vector<int>>;

// An IWAD with pictures of several kinds, a lower-case name, a sprite, and lumps that decode as
// pictures but are none (a flat, a map lump), which -x leaves out as -l does.
Bytes iwad() {
  const Bytes picture_like = picture_lump({{1}}, 0, 0);
  wadtools::WadBuilder builder;
  builder.Add("PLAYPAL", playpal_lump()).Add("COLORMAP", colormap_lump());
  builder.Add("TITLEPIC", picture_lump({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}, 0, 0));
  builder.Add("STBAR", picture_lump({{1, 2}, {3, -1}}, 7, -2));
  builder.Add("wimap0", picture_lump({{-1, 40, -1}, {41, -1, 42}}, 1, 1));
  builder.Add("MAP01", {}).Add("THINGS", picture_like);
  builder.Add("S_START", {}).Add("PLAYA1", picture_lump({{-1, 20, 21}, {22, 23, -1}}, -3, 50));
  builder.Add("S_END", {});
  builder.Add("F_START", {}).Add("FLAT1", picture_like).Add("F_END", {});
  return builder.Build();
}

Bytes pwad() {
  wadtools::WadBuilder builder;
  builder.Magic("PWAD").Add("STBAR", picture_lump({{9, 9}, {9, 9}}, 0, 0));
  builder.Add("S_START", {}).Add("S_END", {});
  return builder.Build();
}

const std::vector<std::string> every_picture{"PLAYA1", "STBAR", "TITLEPIC", "wimap0"};

// What an engine reads of a WAD: every entry's name and bytes, in directory order.
std::vector<std::pair<std::string, Bytes>> lumps_of(const Bytes& wad) {
  const wadtools::WadReader reader(wad);
  std::vector<std::pair<std::string, Bytes>> lumps;
  for (const wadtools::LumpInfo& lump : reader.Lumps()) {
    lumps.emplace_back(lump.name,
                       Bytes(wad.begin() + lump.offset, wad.begin() + lump.offset + lump.size));
  }
  return lumps;
}

// The store of a folder into a WAD that was `before` bytes long leaves `batch`, which reads as
// `single`, what one -s run per file leaves; behind the old end it holds the pictures the run
// wrote there and one directory, nothing else.
void expect_one_directory_more(const Bytes& batch, const Bytes& single, std::size_t before,
                               const std::string& label) {
  EXPECT_EQ(lumps_of(batch), lumps_of(single)) << label;
  const std::size_t directory = wadtools::GetLe32(batch, 8);
  const std::size_t entries = wadtools::GetLe32(batch, 4);
  std::size_t written = 0;
  const wadtools::WadReader reader(batch);
  for (const wadtools::LumpInfo& lump : reader.Lumps()) {
    if (lump.offset >= before) written += lump.size;
  }
  EXPECT_EQ(batch.size(), before + written + 16 * entries) << label;
  EXPECT_EQ(directory + 16 * entries, batch.size()) << label;
}

class folder_extract : public testing::TestWithParam<const char*> {};

TEST_P(folder_extract, writes_what_one_run_per_picture_writes) {
  const std::string extension = GetParam();
  scratch_dir dir("folder_x");
  const Bytes wad = iwad();
  wadtools::WriteFileBytes(dir / "doom2.wad", wad);
  fs::create_directory(dir / "all");
  fs::create_directory(dir / "one");
  std::vector<std::string> args{"-w", "doom2.wad", "-x", "all"};
  if (extension == ".png") args.insert(args.end(), {"-f", "png"});
  const run_result all = run_quillon(dir.path(), args);
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out + all.err, "");

  std::vector<std::string> expected;
  for (const std::string& name : every_picture) {
    expected.push_back(name + extension);
    const run_result one =
        run_quillon(dir.path(), {"-w", "doom2.wad", name, "-e", "one/" + name + extension});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "all" / (name + extension)),
              wadtools::ReadFileBytes(dir / "one" / (name + extension)))
        << name;
  }
  std::vector<std::string> written;
  for (const auto& item : fs::directory_iterator(dir / "all")) {
    written.push_back(item.path().filename().string());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, expected);

  // Named pictures only, in any case, each once.
  fs::create_directory(dir / "some");
  args = {"-w", "doom2.wad", "-X", "some", "titlepic", "PLAYA1", "TitlePic"};
  if (extension == ".png") args.insert(args.end(), {"-F", "PNG"});
  const run_result some = run_quillon(dir.path(), args);
  ASSERT_EQ(some.status, 0) << some.err;
  for (const std::string name : {"TITLEPIC", "PLAYA1"}) {
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "some" / (name + extension)),
              wadtools::ReadFileBytes(dir / "one" / (name + extension)));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "some"), fs::directory_iterator()), 2);
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom2.wad"), wad);
}

INSTANTIATE_TEST_SUITE_P(formats, folder_extract, testing::Values(".ppm", ".png"));

// Every refusal comes before the first file is written: the folder is as it was.
TEST(folder_extract_refusal, writes_nothing_when_a_file_exists_or_a_name_is_missing) {
  scratch_dir dir("folder_x_refused");
  wadtools::WriteFileBytes(dir / "doom2.wad", iwad());
  fs::create_directory(dir / "out");
  const Bytes kept{'k', 'e', 'p', 't'};
  wadtools::WriteFileBytes(dir / "out" / "TITLEPIC.ppm", kept);

  struct refusal {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::vector<refusal> cases{
      {{"-x", "out"}, 5, "File out/TITLEPIC.ppm exists, will not overwrite\n"},
      {{"-x", "out", "STBAR", "TITLEPIC"}, 5, "File out/TITLEPIC.ppm exists, will not overwrite\n"},
      {{"-x", "out", "STBAR", "NOSUCH"}, 8, "Failed to locate: NOSUCH\n"},
      {{"-x", "out", "STBAR", "FLAT1"}, 3,
       "Lump FLAT1 of doom2.wad is not a picture: a flat\n"},
      {{"-x", "nowhere"}, 11, "Can't extract into nowhere: No such file or directory\n"},
  };
  for (const refusal& c : cases) {
    std::vector<std::string> args{"-w", "doom2.wad"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const run_result run = run_quillon(dir.path(), args);
    EXPECT_EQ(run.status, c.status) << args[3];
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "out" / "TITLEPIC.ppm"), kept);
  }
}

// The folder to store: a bigger picture for a lump the PWAD lacks, a sprite the PWAD lacks (it
// goes between the markers), a PNG of the same size into an existing lump, and a file that is
// neither, which is left alone.
void make_folder(const scratch_dir& dir, const fs::path& folder) {
  fs::create_directory(folder);
  wadtools::WriteFileBytes(folder / "titlepic.ppm",
                           ppm_of({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}, "# 2 5\n"));
  wadtools::WriteFileBytes(folder / "PLAYA1.PPM", ppm_of({{30, -1}, {31, 32}}));
  const fs::path png = dir / "stbar.png";
  if (!fs::exists(png)) {
    wadtools::WriteFileBytes(dir / "src.wad", iwad());
    const run_result made = run_quillon(dir.path(), {"-w", "src.wad", "wimap0", "-e", "stbar.png"});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  fs::copy_file(png, folder / "STBAR.png");
  wadtools::WriteFileBytes(folder / "notes.txt", Bytes{'x'});
}

TEST(folder_store, leaves_the_wad_one_run_per_file_leaves) {
  scratch_dir dir("folder_b");
  wadtools::WriteFileBytes(dir / "doom2.wad", iwad());
  make_folder(dir, dir / "pics");
  // Into the PWAD, which lacks two of the lumps; into a PWAD that does not exist yet, which the
  // store makes (an empty PWAD is 12 bytes); into the IWAD, which has them all.
  struct start {
    const char* label;
    std::optional<Bytes> wad;
    bool adds;
  };
  for (const start& c : {start{"existing PWAD", pwad(), true},
                         start{"new PWAD", std::nullopt, true}, start{"IWAD", iwad(), false}}) {
    fs::remove(dir / "batch.wad");
    fs::remove(dir / "single.wad");
    if (c.wad) {
      wadtools::WriteFileBytes(dir / "batch.wad", *c.wad);
      wadtools::WriteFileBytes(dir / "single.wad", *c.wad);
    }
    const run_result batch =
        run_quillon(dir.path(), {"-w", "batch.wad", "-p", "doom2.wad", "-b", "pics"});
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(batch.out + batch.err, "");
    // One run per file, in the order of the lumps' names.
    for (const auto& [name, file] : std::vector<std::pair<std::string, std::string>>{
             {"PLAYA1", "PLAYA1.PPM"}, {"STBAR", "STBAR.png"}, {"TITLEPIC", "titlepic.ppm"}}) {
      const run_result one = run_quillon(
          dir.path(), {"-w", "single.wad", "-p", "doom2.wad", name, "-s", "pics/" + file});
      ASSERT_EQ(one.status, 0) << one.err;
    }
    const Bytes stored = wadtools::ReadFileBytes(dir / "batch.wad");
    const Bytes single = wadtools::ReadFileBytes(dir / "single.wad");
    if (c.adds) {
      expect_one_directory_more(stored, single, c.wad ? c.wad->size() : 12, c.label);
      EXPECT_LT(stored.size(), single.size()) << c.label;
    } else {
      EXPECT_EQ(stored, single) << c.label;
    }
    EXPECT_FALSE(fs::exists(dir / "batch.wad-journal")) << c.label;
  }
}

// Each store changes what the next one finds: a sprite added between the markers moves every
// entry behind it, a picture too big for its lump or in a lump whose space another entry shares
// moves to the end of the file, and the lump added last writes the whole directory again, with
// the entries the stores before it changed. The last entry of a name is the one stored into,
// whatever its case.
TEST(folder_store, each_store_sees_what_the_stores_before_it_changed) {
  scratch_dir dir("folder_b_moves");
  wadtools::WriteFileBytes(dir / "doom2.wad", iwad());
  wadtools::WadBuilder builder;
  builder.Magic("PWAD").Add("S_START", {}).Add("S_END", {});
  builder.Add("STBAR", picture_lump({{9, 9}, {9, 9}}, 0, 0));
  builder.Add("TITLEPIC", picture_lump({{4, 4}}, 0, 0));
  builder.Add("WIMAP0", picture_lump({{5, 6}, {7, 8}}, 1, 1));
  builder.Add("titlepic", {});
  Bytes wad = builder.Build();
  // The last "titlepic" shares the bytes of WIMAP0.
  const std::size_t entries = wadtools::GetLe32(wad, 8);
  wadtools::PutLe32(wad, entries + 16 * 5, wadtools::GetLe32(wad, entries + 16 * 4));
  wadtools::PutLe32(wad, entries + 16 * 5 + 4, wadtools::GetLe32(wad, entries + 16 * 4 + 4));
  fs::create_directory(dir / "pics");
  for (const auto& [file, rows] : std::vector<std::pair<std::string, rows_t>>{
           {"PLAYA1.ppm", {{30, -1}, {31, 32}}},            // added between the markers
           {"STBAR.ppm", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},  // larger than its lump
           {"TITLEPIC.ppm", {{10, 11}, {12, 13}}},           // into the shared space
           {"WIMAP0.ppm", {{14, 15}, {16, 17}}},             // in place
           {"ZNEW.ppm", {{18}}}}) {                          // added at the end
    wadtools::WriteFileBytes(dir / "pics" / file, ppm_of(rows));
  }
  wadtools::WriteFileBytes(dir / "batch.wad", wad);
  wadtools::WriteFileBytes(dir / "single.wad", wad);
  const run_result batch =
      run_quillon(dir.path(), {"-w", "batch.wad", "-p", "doom2.wad", "-b", "pics"});
  ASSERT_EQ(batch.status, 0) << batch.err;
  for (const char* name : {"PLAYA1", "STBAR", "TITLEPIC", "WIMAP0", "ZNEW"}) {
    const run_result one =
        run_quillon(dir.path(), {"-w", "single.wad", "-p", "doom2.wad", name, "-s",
                                 "pics/" + std::string(name) + ".ppm"});
    ASSERT_EQ(one.status, 0) << name << ": " << one.err;
  }
  const Bytes stored = wadtools::ReadFileBytes(dir / "single.wad");
  // The pictures moved to the end and the two lumps added, then one directory.
  expect_one_directory_more(wadtools::ReadFileBytes(dir / "batch.wad"), stored, wad.size(),
                            "moves and adds");
  // The stores went where the comment above says.
  ASSERT_EQ(wadtools::GetLe32(stored, 4), 8u);
  const std::size_t now = wadtools::GetLe32(stored, 8);
  const auto entry = [&](std::size_t i) {
    const std::size_t at = now + 16 * i;
    return std::pair{std::string(stored.begin() + at + 8,
                                 std::find(stored.begin() + at + 8, stored.begin() + at + 16, 0)),
                     wadtools::GetLe32(stored, at)};
  };
  const std::vector<std::string> names{"S_START", "PLAYA1", "S_END", "STBAR",
                                       "TITLEPIC", "WIMAP0", "titlepic", "ZNEW"};
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(entry(i).first, names[i]);
  EXPECT_GE(entry(3).second, wad.size());                              // STBAR moved
  EXPECT_EQ(entry(4).second, wadtools::GetLe32(wad, entries + 16 * 3));  // TITLEPIC untouched
  EXPECT_EQ(entry(5).second, wadtools::GetLe32(wad, entries + 16 * 4));  // WIMAP0 in place
  EXPECT_GE(entry(6).second, wad.size());                              // titlepic moved
}

TEST(folder_store, stores_nothing_when_any_file_is_refused) {
  scratch_dir dir("folder_b_refused");
  wadtools::WriteFileBytes(dir / "doom2.wad", iwad());
  const Bytes wad = pwad();
  struct damage {
    std::string label;
    std::string file;
    Bytes bytes;
    int status;
    std::string err_start;
    bool before_the_wad = true;  // refused before the WAD is opened
  };
  const std::vector<damage> cases{
      {"cut PPM", "WIMAP0.ppm", ppm_file("P6\n2 2\n255\n", Bytes(5, 1)), 6,
       "Nothing stored: pics/WIMAP0.ppm: "},
      {"not an image", "WIMAP0.png", Bytes{'n', 'o', 'p', 'e'}, 6,
       "Nothing stored: pics/WIMAP0.png: "},
      {"too wide", "WIMAP0.ppm", ppm_file("P6\n321 1\n255\n", Bytes(963, 1)), 6,
       "Nothing stored: pics/WIMAP0.ppm: "},
      {"long name", "TOOLONGNAME.ppm", ppm_of({{1}}), 2,
       "pics/TOOLONGNAME.ppm: NAME must have 1 to 8 characters\n"},
      {"two files for a lump", "Stbar.ppm", ppm_of({{1}}), 2, "pics/STBAR.png and pics/Stbar.ppm"},
      // Refused while storing, after PLAYA1 and STBAR were stored into the staged change.
      {"a marker for a lump", "S_START.ppm", ppm_of({{1}}), 3,
       "Nothing stored: pics/S_START.ppm: Lump S_START of mod.wad is not a picture: a marker", false},
      // A name the PWAD lacks and the IWAD has as no picture: refused before a new PWAD is made.
      {"the iwad's palette", "COLORMAP.ppm", ppm_of({{1}}), 3,
       "Nothing stored: pics/COLORMAP.ppm: Lump COLORMAP of doom2.wad is not a picture: "},
  };
  for (const damage& c : cases) {
    fs::remove_all(dir / "pics");
    make_folder(dir, dir / "pics");
    wadtools::WriteFileBytes(dir / "pics" / c.file, c.bytes);
    wadtools::WriteFileBytes(dir / "mod.wad", wad);
    const run_result run =
        run_quillon(dir.path(), {"-w", "mod.wad", "-p", "doom2.wad", "-b", "pics"});
    EXPECT_EQ(run.status, c.status) << c.label;
    EXPECT_EQ(run.err.substr(0, c.err_start.size()), c.err_start) << c.label << ": " << run.err;
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "mod.wad"), wad) << c.label;
    EXPECT_FALSE(fs::exists(dir / "mod.wad-journal")) << c.label;
    if (!c.before_the_wad) continue;
    // Into a WAD that does not exist, a refused folder makes none.
    const run_result fresh =
        run_quillon(dir.path(), {"-w", "new.wad", "-p", "doom2.wad", "-b", "pics"});
    EXPECT_EQ(fresh.status, c.status) << c.label;
    EXPECT_FALSE(fs::exists(dir / "new.wad")) << c.label;
  }
  // A folder with nothing to store.
  fs::create_directory(dir / "empty");
  wadtools::WriteFileBytes(dir / "empty" / "readme.txt", Bytes{'x'});
  const run_result empty = run_quillon(dir.path(), {"-w", "mod.wad", "-b", "empty"});
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.err, "empty holds no NAME.ppm or NAME.png\n");
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "mod.wad"), wad);
  // A marker that the sprite added before it brought into a PWAD without markers is refused as
  // the marker it is.
  fs::remove_all(dir / "pics");
  make_folder(dir, dir / "pics");
  wadtools::WriteFileBytes(dir / "pics" / "S_END.ppm", ppm_of({{1}}));
  wadtools::WadBuilder builder;
  builder.Magic("PWAD").Add("STBAR", picture_lump({{9, 9}, {9, 9}}, 0, 0));
  const Bytes unmarked = builder.Build();
  wadtools::WriteFileBytes(dir / "mod.wad", unmarked);
  const run_result marker =
      run_quillon(dir.path(), {"-w", "mod.wad", "-p", "doom2.wad", "-b", "pics"});
  EXPECT_EQ(marker.status, 3);
  EXPECT_EQ(marker.err,
            "Nothing stored: pics/S_END.ppm: Lump S_END of mod.wad is not a picture: a marker, "
            "with no data\n");
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "mod.wad"), unmarked);
  EXPECT_FALSE(fs::exists(dir / "mod.wad-journal"));
}

TEST(folder_options, refuses_what_a_folder_run_cannot_take) {
  scratch_dir dir("folder_options");
  const Bytes wad = iwad();
  wadtools::WriteFileBytes(dir / "doom2.wad", wad);
  fs::create_directory(dir / "d");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"-x", "d"}, "Options -x and -b need -w\n\n"},
      {{"-w", "doom2.wad", "-b", "d", "STBAR"},
       "Option -b stores every picture of its folder: it takes no names\n\n"},
      {{"-w", "doom2.wad", "-f", "png", "STBAR", "-e", "x.png"},
       "Option -f chooses the files of -x\n\n"},
      {{"-w", "doom2.wad", "-x", "d", "-f", "gif"}, "Unknown format gif after -f: ppm or png\n\n"},
      {{"-w", "doom2.wad", "-x", "d", "-b", "d"},
       "Options -x and -b work on a whole folder: each takes none of -s, -e, -i, -l, -v or the "
       "other\n\n"},
      {{"-w", "doom2.wad", "-b", "d", "-i", "1,1"},
       "Options -x and -b work on a whole folder: each takes none of -s, -e, -i, -l, -v or the "
       "other\n\n"},
      {{"-w", "doom2.wad", "-x", "d", "-l"},
       "Options -x and -b work on a whole folder: each takes none of -s, -e, -i, -l, -v or the "
       "other\n\n"},
  };
  for (const auto& [args, message] : cases) {
    const run_result run = run_quillon(dir.path(), args);
    EXPECT_EQ(run.status, 1) << message;
    EXPECT_EQ(run.err.substr(0, message.size()), message);
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom2.wad"), wad);
    EXPECT_TRUE(fs::is_empty(dir / "d"));
  }
}

}  // namespace
}  // namespace qtest
