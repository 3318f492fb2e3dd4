// SPDX-License-Identifier: GPL-2.0-or-later
// Runs of the real binary on a WAD named with -w: the listing, lumps by name (the last of a
// name winning), PLAYPAL and COLORMAP by name or from -p's IWAD, read-only opens, stores into a
// lump, new lumps and new PWADs, byte for byte.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "journal_format.h"
#include "options.h"
#include "picture.h"
#include "wad_edit.h"

namespace qtest {
namespace {

const rows_t title_rows{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
const rows_t sprite_rows{{-1, 20, 21}, {22, 23, -1}};

// A lump that decodes as a picture but is never one by its name or place (a map lump, a flat).
const Bytes picture_like = picture_lump({{1}}, 0, 0);

// An IWAD as the engines read it: the palette, pictures before any HELP1, a sprite between the
// markers, a flat that happens to decode as a picture, a map, a sound.
Bytes iwad() {
  wadtools::WadBuilder builder;
  builder.Add("PLAYPAL", playpal_lump()).Add("COLORMAP", colormap_lump());
  builder.Add("TITLEPIC", picture_lump(title_rows, 0, 0));
  builder.Add("DSPISTOL", Bytes{3, 0, 0x11, 0x2B, 4, 0, 0, 0, 0x80, 0x80, 0x80, 0x80});
  builder.Add("MAP01", {}).Add("THINGS", picture_like).Add("LINEDEFS", picture_like);
  builder.Add("S_START", {}).Add("PLAYA1", picture_lump(sprite_rows, -3, 50)).Add("S_END", {});
  builder.Add("F_START", {}).Add("FLAT1", picture_like).Add("F_END", {});
  return builder.Build();
}

// A PWAD without a palette, as most are.
Bytes pwad(const std::vector<std::pair<std::string, Bytes>>& lumps) {
  wadtools::WadBuilder builder;
  builder.Magic("PWAD");
  for (const auto& [name, data] : lumps) builder.Add(name, data);
  return builder.Build();
}

struct entry {
  std::string name;
  std::uint32_t offset, size;
  bool operator==(const entry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const entry& e) {
  return os << e.name << "@" << e.offset << "+" << e.size;
}

std::vector<entry> directory_of(const Bytes& wad) {
  std::vector<entry> entries;
  const std::uint32_t count = wadtools::GetLe32(wad, 4), at = wadtools::GetLe32(wad, 8);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = at + 16 * std::size_t{i};
    std::string name(wad.begin() + static_cast<std::ptrdiff_t>(e + 8),
                     wad.begin() + static_cast<std::ptrdiff_t>(e + 16));
    name.erase(name.find_last_not_of('\0') + 1);
    entries.push_back({name, wadtools::GetLe32(wad, e), wadtools::GetLe32(wad, e + 4)});
  }
  return entries;
}

Bytes data_of(const Bytes& wad, const entry& e) {
  return Bytes(wad.begin() + e.offset, wad.begin() + e.offset + e.size);
}

// The last entry of the name.
entry last_named(const Bytes& wad, const std::string& name) {
  const std::vector<entry> entries = directory_of(wad);
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->name == name) return *it;
  }
  ADD_FAILURE() << "no entry " << name;
  return {};
}

std::string line(const std::string& name, const Bytes& lump) {
  std::string text = name;
  for (std::size_t field = 0; field < 4; ++field) {
    text += "\t" + std::to_string(static_cast<std::int16_t>(wadtools::GetLe16(lump, 2 * field)));
  }
  return text + "\t" + std::to_string(lump.size()) + "\n";
}

TEST(named_wad, lists_the_pictures_each_name_gives) {
  scratch_dir dir("list");
  const Bytes title_again = picture_lump({{7, 7}}, 1, 1);
  wadtools::WadBuilder builder;
  builder.Magic("PWAD").Add("TITLEPIC", picture_lump(title_rows, 0, 0)).Add("M_DOOM", {1, 2});
  builder.Add("PLAYPAL", playpal_lump()).Add("TitlePic", title_again);
  builder.Add("FF_START", {}).Add("FLAT2", picture_like).Add("FF_END", {});
  builder.Add("SEGS", picture_like).Add("STBAR", picture_lump({{1, 2}, {3, -1}}, 0, 0));
  const Bytes wad = builder.Build();
  wadtools::WriteFileBytes(dir / "mod.wad", wad);
  wadtools::WriteFileBytes(dir / "doom2.wad", iwad());

  // The later TitlePic hides the first TITLEPIC; M_DOOM is too short, PLAYPAL no picture.
  const run_result listed = run_quillon(dir.path(), {"-w", "mod.wad", "-l"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.err, "");
  EXPECT_EQ(listed.out,
            line("TitlePic", title_again) + line("STBAR", picture_lump({{1, 2}, {3, -1}}, 0, 0)));

  const run_result game = run_quillon(dir.path(), {"-L", "-W", "doom2.wad"});
  EXPECT_EQ(game.status, 0) << game.err;
  EXPECT_EQ(game.out, line("TITLEPIC", picture_lump(title_rows, 0, 0)) +
                          line("PLAYA1", picture_lump(sprite_rows, -3, 50)));
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "mod.wad"), wad);
}

// Without -w the listing covers what the run can store and extract: HELP1 to F_END of
// doom.wad, the first of a name winning as find_lump finds it.
TEST(named_wad, lists_help1_to_f_end_of_doom_wad_without_w) {
  scratch_dir dir("list_game");
  const Bytes second = picture_lump({{1, 2, 3}}, 5, 6);
  const Bytes wad = game_wad({{"PIC", picture_lump({{4}}, 0, 0)}, {"PIC", second}}).Build();
  wadtools::WriteFileBytes(dir / "doom.wad", wad);
  const run_result listed = run_quillon(dir.path(), {"-l"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out,
            line("HELP1", two_by_three_lump()) + line("PIC", picture_lump({{4}}, 0, 0)));
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), wad);
}

TEST(named_wad, extracts_the_last_of_a_name_with_the_palette_it_finds) {
  scratch_dir dir("extract");
  // A PWAD's own PLAYPAL comes before the IWAD's: all grey here, so that its colours show.
  Bytes grey = playpal_lump();
  for (std::size_t i = 0; i < 768; ++i) grey[i] = static_cast<std::uint8_t>(i / 3);
  const rows_t rows{{1, -1}};
  wadtools::WriteFileBytes(dir / "doom2.wad", iwad());
  wadtools::WriteFileBytes(dir / "own.wad", pwad({{"PIC", picture_lump({{9}}, 0, 0)},
                                                  {"PIC", picture_lump(rows, 4, 5)},
                                                  {"PLAYPAL", grey},
                                                  {"COLORMAP", colormap_lump()}}));
  wadtools::WriteFileBytes(dir / "bare.wad", pwad({{"PIC", picture_lump(rows, 4, 5)}}));
  const auto ppm = [](quillon::rgb c) {
    return ppm_file("P6\n# 4 5\n2 1 255\n", {c.red, c.green, c.blue, 0, 255, 255});
  };
  ASSERT_EQ(
      run_quillon(dir.path(), {"-w", "own.wad", "-p", "doom2.wad", "pic", "-e", "a.ppm"}).status,
      0);
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "a.ppm"), ppm({254, 254, 254}));  // raw 254 is grey
  const run_result bare =
      run_quillon(dir.path(), {"-w", "bare.wad", "-p", "doom2.wad", "pic", "-e", "b.ppm", "-v"});
  ASSERT_EQ(bare.status, 0) << bare.err;
  EXPECT_EQ(bare.out, "size: 2 x 1; insert point: 4,5; allocation: " +
                          std::to_string(picture_lump(rows, 4, 5).size()) + "\n");
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "b.ppm"), ppm(working_color(1)));
}

// A run that only reads opens the WAD and the IWAD read-only; a store needs to write.
TEST(named_wad, reads_write_protected_wads_and_refuses_to_store_into_them) {
  scratch_dir dir("read_only");
  const Bytes mod = pwad({{"PLAYA1", picture_lump(sprite_rows, -3, 50)}});
  wadtools::WriteFileBytes(dir / "mod.wad", mod);
  wadtools::WriteFileBytes(dir / "doom2.wad", iwad());
  wadtools::WriteFileBytes(dir / "in.ppm", ppm_of(sprite_rows));
  for (const char* name : {"mod.wad", "doom2.wad"}) {
    std::filesystem::permissions(
        dir / name, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  }
  const std::vector<std::string> wad{"-w", "mod.wad", "-p", "doom2.wad", "playa1"};
  std::vector<std::string> args = wad;
  args.insert(args.end(), {"-e", "out.png", "-v"});
  EXPECT_EQ(run_quillon(dir.path(), args).status, 0);
  EXPECT_EQ(run_quillon(dir.path(), {"-w", "doom2.wad", "-l"}).status, 0);
  args = wad;
  args.insert(args.end(), {"-s", "in.ppm"});
  const run_result store = run_quillon(dir.path(), args);
  EXPECT_EQ(store.status, 3);
  EXPECT_EQ(store.err, "Can't open the WAD mod.wad for writing: Permission denied\n");
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "mod.wad"), mod);
}

struct store_run {
  Bytes before, after;
  run_result result;
};

store_run store_into(const Bytes& wad, const Bytes& file, const std::vector<std::string>& args) {
  scratch_dir dir("store");
  store_run run;
  run.before = wad;
  if (!wad.empty()) wadtools::WriteFileBytes(dir / "mod.wad", wad);
  wadtools::WriteFileBytes(dir / "doom2.wad", iwad());
  wadtools::WriteFileBytes(dir / "in.ppm", file);
  std::vector<std::string> words{"-w", "mod.wad", "-p", "doom2.wad", "-s", "in.ppm"};
  words.insert(words.end(), args.begin(), args.end());
  run.result = run_quillon(dir.path(), words);
  if (std::filesystem::exists(dir / "mod.wad"))
    run.after = wadtools::ReadFileBytes(dir / "mod.wad");
  return run;
}

// The PWAD grows by the picture and the new directory behind it; the header, rewritten last,
// points there; everything before the old end stays as it was, the old directory too.
void expect_added(const store_run& run, const std::vector<entry>& directory, const Bytes& lump) {
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const std::size_t old_length = run.before.empty() ? 12 : run.before.size();
  ASSERT_EQ(run.after.size(), old_length + lump.size() + 16 * directory.size());
  if (!run.before.empty()) {
    EXPECT_TRUE(std::equal(run.before.begin() + 12, run.before.end(), run.after.begin() + 12));
  }
  EXPECT_EQ(Bytes(run.after.begin(), run.after.begin() + 4), (Bytes{'P', 'W', 'A', 'D'}));
  EXPECT_EQ(wadtools::GetLe32(run.after, 8), old_length + lump.size());
  EXPECT_EQ(directory_of(run.after), directory);
  EXPECT_EQ(Bytes(run.after.begin() + static_cast<std::ptrdiff_t>(old_length),
                  run.after.begin() + static_cast<std::ptrdiff_t>(old_length + lump.size())),
            lump);
}

TEST(named_wad, store_makes_a_new_pwad_with_the_iwads_insertion_point) {
  // Same size as the IWAD's TITLEPIC: its point (0, 0); another size: the default.
  const rows_t edited{{12, 11, 10, 9}, {8, 7, 6, -1}, {4, 3, 2, 1}};
  const store_run same = store_into({}, ppm_of(edited), {"titlepic"});
  const Bytes lump = picture_lump(edited, 0, 0);
  expect_added(same, {{"TITLEPIC", 12, static_cast<std::uint32_t>(lump.size())}}, lump);

  const rows_t wider{{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {1, 2, 3, 4, 5}};
  const store_run other = store_into({}, ppm_of(wider), {"titlepic"});
  const Bytes wide_lump = picture_lump(wider, 2, 3);
  expect_added(other, {{"TITLEPIC", 12, static_cast<std::uint32_t>(wide_lump.size())}}, wide_lump);

  // A name the IWAD lacks: the default; -v and -e see the new lump.
  const store_run unknown = store_into({}, ppm_of(edited), {"newpic", "-v"});
  const Bytes default_lump = picture_lump(edited, 2, 3);
  expect_added(unknown, {{"NEWPIC", 12, static_cast<std::uint32_t>(default_lump.size())}},
               default_lump);
  EXPECT_EQ(unknown.result.out, "size: 4 x 3; insert point: 2,3; allocation: " +
                                    std::to_string(default_lump.size()) + "\n");
}

TEST(named_wad, a_new_lump_goes_at_the_end_and_a_sprite_between_its_markers) {
  const Bytes other = picture_lump({{5}}, 0, 1);
  const Bytes sprite = picture_lump(sprite_rows, -3, 50);  // the IWAD's point, same size
  const Bytes file = ppm_of(sprite_rows);
  struct placement_case {
    const char* label;
    Bytes wad;
    std::string name;
    std::vector<std::string> names_after;  // the new directory's names
  };
  const placement_case cases[] = {
      {"other_lump", pwad({{"OTHER", other}}), "titlepic", {"OTHER", "TITLEPIC"}},
      {"sprite_without_markers",
       pwad({{"OTHER", other}}),
       "playa1",
       {"OTHER", "S_START", "PLAYA1", "S_END"}},
      {"sprite_before_the_end_marker",
       pwad({{"S_START", {}}, {"TROOA1", other}, {"S_END", {}}, {"OTHER", other}}),
       "playa1",
       {"S_START", "TROOA1", "PLAYA1", "S_END", "OTHER"}},
      {"sprite_between_ss_markers",
       pwad({{"SS_START", {}}, {"TROOA1", other}, {"SS_END", {}}}),
       "playa1",
       {"SS_START", "TROOA1", "PLAYA1", "SS_END"}},
      {"an_end_marker_alone_is_none",
       pwad({{"S_END", {}}, {"OTHER", other}}),
       "playa1",
       {"S_END", "OTHER", "S_START", "PLAYA1", "S_END"}},
  };
  for (const placement_case& c : cases) {
    const Bytes& picture = c.name == "playa1" ? sprite : picture_lump(sprite_rows, 1, 2);
    const store_run run = store_into(c.wad, file, {c.name});
    ASSERT_EQ(run.result.status, 0) << c.label << run.result.err;
    std::vector<std::string> names;
    for (const entry& e : directory_of(run.after)) names.push_back(e.name);
    EXPECT_EQ(names, c.names_after) << c.label;
    EXPECT_EQ(data_of(run.after, last_named(run.after, quillon::upper_case(c.name))), picture)
        << c.label;
    // Every old entry keeps its data where it was.
    for (const entry& e : directory_of(c.wad)) {
      EXPECT_EQ(data_of(run.after, last_named(run.after, e.name)).size(), e.size) << c.label;
    }
    EXPECT_TRUE(std::equal(c.wad.begin() + 12, c.wad.end(), run.after.begin() + 12)) << c.label;
  }
}

// A name that -p's IWAD has as no picture is no picture in the game either: a picture of that
// name in the PWAD would take the palette's, the marker's, the map lump's or the sound's place.
// The store is refused, the PWAD left as it was, and no new PWAD made.
TEST(named_wad, a_name_the_iwad_has_as_no_picture_is_not_added) {
  const std::pair<const char*, const char*> cases[] = {
      {"playpal", "PLAYPAL of doom2.wad is not a picture: 1536 bytes that do not decode as a picture"},
      {"dspistol", "DSPISTOL of doom2.wad is not a picture: 12 bytes that do not decode as a picture"},
      {"S_END", "S_END of doom2.wad is not a picture: a marker, with no data"},
      {"THINGS", "THINGS of doom2.wad is not a picture: a map lump"},
      {"FLAT1", "FLAT1 of doom2.wad is not a picture: a flat"},
  };
  const Bytes existing = pwad({{"OTHER", picture_lump({{5}}, 0, 1)}});
  for (const auto& [name, why] : cases) {
    for (const Bytes& wad : {Bytes{}, existing}) {
      const store_run run = store_into(wad, ppm_of(sprite_rows), {name});
      EXPECT_EQ(run.result.status, 3) << name;
      EXPECT_EQ(run.result.err, std::string("Lump ") + why + "\n") << name;
      EXPECT_EQ(run.after, wad) << name;  // a new PWAD is not made: nothing read back
    }
  }
}

TEST(named_wad, store_into_a_lump_of_the_pwad_keeps_its_directory) {
  // The PWAD's second PLAYA1 wins; it is replaced in place and keeps its insertion point.
  const Bytes first = picture_lump({{1, 1, 1}, {1, 1, 1}}, 7, 7);
  const Bytes second = picture_lump({{2, 2, 2}, {2, 2, 2}}, 9, -9);
  const Bytes wad = pwad({{"PLAYA1", first}, {"playa1", second}});
  const store_run run = store_into(wad, ppm_of(sprite_rows), {"playa1"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  Bytes expected = wad;
  const Bytes lump = picture_lump(sprite_rows, 9, -9);
  ASSERT_LE(lump.size(), second.size());
  std::copy(lump.begin(), lump.end(),
            expected.begin() + static_cast<std::ptrdiff_t>(12 + first.size()));
  EXPECT_EQ(run.after, expected);
}

// A failing write (here the file-size limit) leaves the PWAD byte for byte as it was, and no
// journal behind it.
TEST(named_wad, a_failed_add_leaves_the_pwad_as_it_was) {
  scratch_dir dir("failed_add");
  // Large enough for the limit to leave room for the message on standard error, a file too.
  const Bytes mod = pwad({{"OTHER", picture_lump({std::vector<int>(200, 1)}, 1, 1)}});
  wadtools::WriteFileBytes(dir / "mod.wad", mod);
  wadtools::WriteFileBytes(dir / "doom2.wad", iwad());
  wadtools::WriteFileBytes(dir / "in.ppm", ppm_of(sprite_rows));
  run_options limit;
  limit.file_size_limit = mod.size() + 10;
  const run_result run = run_quillon(
      dir.path(), {"-w", "mod.wad", "-p", "doom2.wad", "playa1", "-s", "in.ppm"}, limit);
  EXPECT_EQ(run.status, 12);
  EXPECT_EQ(run.err,
            "Failed to store PLAYA1: writing the WAD: File too large; the WAD is unchanged\n");
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "mod.wad"), mod);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"doom2.wad", "in.ppm", "mod.wad"}));
}

// An add cut off after the picture and the new directory were written, before the journal went:
// the next store rolls the PWAD back, says so, and then adds its own lump to the old PWAD.
TEST(named_wad, a_journal_left_by_an_interrupted_add_is_rolled_back_first) {
  scratch_dir dir("interrupted_add");
  const Bytes mod = pwad({{"OTHER", picture_lump(title_rows, 1, 1)}});
  Bytes torn = mod;
  torn.insert(torn.end(), 100, 0xAB);  // written behind the old end
  wadtools::PutLe32(torn, 4, 7);       // and the new header, half of it
  wadtools::WriteFileBytes(dir / "mod.wad", torn);
  wad_journal::journal_contents journal;
  journal.old_length = mod.size();
  journal.ranges.push_back({0, Bytes(mod.begin(), mod.begin() + 12)});
  wadtools::WriteFileBytes(dir / "mod.wad-journal", wad_journal::encode_journal(journal));
  wadtools::WriteFileBytes(dir / "doom2.wad", iwad());
  wadtools::WriteFileBytes(dir / "in.ppm", ppm_of(sprite_rows));

  const run_result run =
      run_quillon(dir.path(), {"-w", "mod.wad", "-p", "doom2.wad", "playa1", "-s", "in.ppm"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "Rolled back an unfinished change to mod.wad from mod.wad-journal\n");
  const Bytes after = wadtools::ReadFileBytes(dir / "mod.wad");
  const Bytes sprite = picture_lump(sprite_rows, -3, 50);
  ASSERT_EQ(after.size(), mod.size() + sprite.size() + 4 * 16);
  EXPECT_TRUE(std::equal(mod.begin() + 12, mod.end(), after.begin() + 12));
  std::vector<std::string> names;
  for (const entry& e : directory_of(after)) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"OTHER", "S_START", "PLAYA1", "S_END"}));
  EXPECT_FALSE(std::filesystem::exists(dir / "mod.wad-journal"));
}

}  // namespace
}  // namespace qtest
