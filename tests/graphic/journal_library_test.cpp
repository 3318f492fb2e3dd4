// SPDX-License-Identifier: GPL-2.0-or-later
// zlib, which gives the journal its checksum, is loaded only when a run writes or finds a
// journal. Shown with a zlib that cannot be loaded (an empty libz.so.1 found first through
// LD_LIBRARY_PATH): a run that changes nothing and finds no journal works as always (a PNG
// needs zlib for libpng, a PPM does not); a store fails before it touches the WAD; a journal
// that cannot be checked is kept, and so is the WAD, until a run that can load zlib rolls it
// back.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "journal_format.h"
#include "wad_edit.h"

namespace qtest {
namespace {

const std::vector<std::vector<int>> new_rows{{9, 8}, {-1, 7}};

Bytes game() { return game_wad({{"PIC", two_by_three_lump()}}).Build(); }

// The run with an unloadable zlib ahead of the system's.
struct without_zlib {
  scratch_dir library{"no_zlib"};
  run_options options;
  without_zlib() {
    wadtools::WriteFileBytes(library / "libz.so.1", Bytes{});
    options.wrapper = {"/usr/bin/env", "LD_LIBRARY_PATH=" + library.path().string()};
  }
};

TEST(journal_library, a_run_that_writes_no_journal_never_loads_zlib) {
  const without_zlib no_zlib;
  const std::vector<std::string> runs[] = {{"pic"}, {"pic", "-v"}, {"pic", "-e", "h.ppm", "-v"}};
  for (const auto& args : runs) {
    scratch_dir dir("no_zlib_extract");
    scratch_dir reference("zlib_extract");
    wadtools::WriteFileBytes(dir / "doom.wad", game());
    wadtools::WriteFileBytes(reference / "doom.wad", game());
    const run_result result = run_quillon(dir.path(), args, no_zlib.options);
    const run_result expected = run_quillon(reference.path(), args);
    ASSERT_EQ(expected.status, 0) << expected.err;
    EXPECT_EQ(result.status, 0) << args.size() << result.err;
    EXPECT_EQ(result.out, expected.out) << args.size();
    EXPECT_EQ(dir.Names(), reference.Names()) << args.size();
    if (args.size() > 2) {
      EXPECT_EQ(wadtools::ReadFileBytes(dir / "h.ppm"),
                wadtools::ReadFileBytes(reference / "h.ppm"));
    }
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), game()) << args.size();
  }
}

TEST(journal_library, a_store_without_zlib_leaves_the_wad_as_it_was) {
  const without_zlib no_zlib;
  scratch_dir dir("no_zlib_store");
  wadtools::WriteFileBytes(dir / "doom.wad", game());
  wadtools::WriteFileBytes(dir / "in.ppm", ppm_of(new_rows, "# 1 1\n"));
  const run_result result = run_quillon(dir.path(), {"pic", "-s", "in.ppm"}, no_zlib.options);
  EXPECT_EQ(result.status, 12);
  EXPECT_EQ(result.err,
            "Failed to store PIC: writing the journal: Can not access a needed shared library; "
            "the WAD is unchanged\n");
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), game());
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"doom.wad", "in.ppm"}));
}

TEST(journal_library, a_journal_that_cannot_be_checked_is_kept_with_the_wad) {
  const without_zlib no_zlib;
  scratch_dir dir("no_zlib_journal");
  const Bytes before = game();
  const std::size_t at = entry_at(before, "PIC");
  Bytes torn = before;
  wadtools::PutLe32(torn, at + 4, 60);
  wadtools::WriteFileBytes(dir / "doom.wad", torn);
  const Bytes journal =
      wad_journal::encode_journal({before.size(),
                                   {{at + 4, Bytes(before.begin() + static_cast<long>(at) + 4,
                                                   before.begin() + static_cast<long>(at) + 8)}}});
  wadtools::WriteFileBytes(dir / "doom.wad-journal", journal);

  const run_result result = run_quillon(dir.path(), {"pic", "-e", "h.ppm"}, no_zlib.options);
  EXPECT_EQ(result.status, 12);
  EXPECT_EQ(result.err,
            "Failed to roll back doom.wad from doom.wad-journal: reading the journal: Can not "
            "access a needed shared library\n");
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), torn);
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad-journal"), journal);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"doom.wad", "doom.wad-journal"}));

  const run_result next = run_quillon(dir.path(), {"pic"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.err, "Rolled back an unfinished change to doom.wad from doom.wad-journal\n");
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), before);
}

}  // namespace
}  // namespace qtest
